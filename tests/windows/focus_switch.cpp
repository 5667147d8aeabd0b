// focus-switch: takes the foreground from the demo's window for a while and gives it
// back, as Alt-Tab to another program and back does. For the tests under Wine.
//   focus-switch MILLISECONDS
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstdio>
#include <cstdlib>

namespace {

// Dispatches this program's messages for `milliseconds`.
void pump(DWORD milliseconds) {
    const DWORD start = GetTickCount();
    while (GetTickCount() - start < milliseconds) {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
        Sleep(10);
    }
}

} // namespace

int main(int argc, char** argv) {
    const DWORD away = argc > 1 ? static_cast<DWORD>(std::atoi(argv[1])) : 2000;
    HWND demo = FindWindowA("TarvoEngine", "Tarvo Engine");
    if (!demo) {
        std::fputs("focus-switch: the demo's window is not there\n", stderr);
        return 1;
    }
    HWND other =
        CreateWindowExA(WS_EX_TOPMOST, "STATIC", "another program", WS_POPUP | WS_VISIBLE, 0, 0,
                        320, 200, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    SetForegroundWindow(other);
    pump(away);
    const bool wasAway = IsIconic(demo) || GetForegroundWindow() != demo;
    DestroyWindow(other);
    ShowWindow(demo, SW_RESTORE);
    SetForegroundWindow(demo);
    pump(200);
    std::printf("away %s, back %s\n", wasAway ? "yes" : "no",
                GetForegroundWindow() == demo && !IsIconic(demo) ? "yes" : "no");
    return 0;
}
