// The message boxes as the system's own.
#include "platform/window/message_box.h"

#include <cstdio>

#include "platform/window/native_win32.h"

namespace tarvo::platform {

bool askYesNo(const char* text, const char* caption) {
    return MessageBoxA(nullptr, text, caption, MB_YESNO | MB_ICONQUESTION | MB_SETFOREGROUND) ==
           IDYES;
}

void showMessage(const char* text, const char* caption) {
    if (!caption) caption = "Error";
    std::fprintf(stderr, "%s: %s\n", caption, text);
    MessageBoxA(nullptr, text, caption, MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
}

} // namespace tarvo::platform
