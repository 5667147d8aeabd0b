// The message boxes as the system's own.
#include "platform/window/message_box.h"

#include <cstdio>

#include "platform/window/native_win32.h"

namespace tarvo::platform {

namespace {

// A Yes/No box has no Cancel button, so the system ignores Esc in it. This filter sees
// the box's keys before its dialog does and turns Esc into a press of No.
LRESULT CALLBACK escapeAnswersNo(int code, WPARAM wParam, LPARAM lParam) {
    const auto* msg = reinterpret_cast<const MSG*>(lParam);
    if (code == MSGF_DIALOGBOX && msg->message == WM_KEYDOWN && msg->wParam == VK_ESCAPE) {
        HWND box = GetAncestor(msg->hwnd, GA_ROOT);
        SendMessageA(box, WM_COMMAND, MAKEWPARAM(IDNO, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(box, IDNO)));
        return TRUE; // handled: the dialog never sees this Esc
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

} // namespace

bool askYesNo(const char* text, const char* caption) {
    // Only this thread's dialog messages, only while the question is up.
    HHOOK filter = SetWindowsHookExA(WH_MSGFILTER, escapeAnswersNo, nullptr, GetCurrentThreadId());
    const int answer =
        MessageBoxA(nullptr, text, caption, MB_YESNO | MB_ICONQUESTION | MB_SETFOREGROUND);
    if (filter) UnhookWindowsHookEx(filter);
    return answer == IDYES;
}

void showMessage(const char* text, const char* caption) {
    if (!caption) caption = "Error";
    std::fprintf(stderr, "%s: %s\n", caption, text);
    MessageBoxA(nullptr, text, caption, MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
}

} // namespace tarvo::platform
