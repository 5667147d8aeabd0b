#pragma once
// The Win32 side of a platform::Window, for the Win32 backends in platform/ only: the
// window's handle and the messages its window procedure turned into the demo's.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <deque>

#include "platform/window/window.h"

namespace tarvo::platform {

struct NativeWindow {
    HWND window = nullptr;
    std::deque<Message> events;
    // Full screen: the display runs in the window's 1280x720 mode while the window is
    // active, and in the desktop's mode while it is not (Alt-Tab) and after it is gone.
    bool fullScreen = false;
    int width = 0, height = 0;
    bool displayChanged = false;
    HICON icon = nullptr;
};

} // namespace tarvo::platform
