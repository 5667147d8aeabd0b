#pragma once
// The SDL side of a platform::Window, for the SDL backends in platform/ only.
#include <SDL.h>

namespace tarvo::platform {

struct NativeWindow {
    SDL_Window* window = nullptr;
};

} // namespace tarvo::platform
