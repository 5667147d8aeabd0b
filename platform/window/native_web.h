#pragma once
// The page's side of a platform::Window, for the web backends in platform/ only: the
// canvas the show draws on, by its CSS selector, and the key presses the page has
// turned into messages.
#include <deque>

#include "platform/window/window.h"

namespace tarvo::platform {

struct NativeWindow {
    const char* canvas = "#canvas";
    std::deque<Message> events;
};

} // namespace tarvo::platform
