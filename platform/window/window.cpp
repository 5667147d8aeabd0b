#include "platform/window/window.h"

#include "platform/window/native_sdl.h"

namespace tarvo::platform {

namespace {

// Virtual key codes for the keys that have one below 256; 0 for the rest.
std::uint32_t virtualKey(SDL_Keycode key) {
    if (key >= SDLK_a && key <= SDLK_z) return static_cast<std::uint32_t>('A' + (key - SDLK_a));
    if (key >= SDLK_0 && key <= SDLK_9) return static_cast<std::uint32_t>(key);
    if (key >= SDLK_F1 && key <= SDLK_F12) return 0x70 + static_cast<std::uint32_t>(key - SDLK_F1);
    struct Entry {
        SDL_Keycode key;
        std::uint32_t code;
    };
    static constexpr Entry table[] = {
        {SDLK_ESCAPE, kKeyEscape}, {SDLK_RETURN, 0x0D}, {SDLK_SPACE, 0x20},  {SDLK_TAB, 0x09},
        {SDLK_BACKSPACE, 0x08},    {SDLK_LEFT, 0x25},   {SDLK_UP, 0x26},     {SDLK_RIGHT, 0x27},
        {SDLK_DOWN, 0x28},         {SDLK_LSHIFT, 0x10}, {SDLK_RSHIFT, 0x10}, {SDLK_LCTRL, 0x11},
        {SDLK_RCTRL, 0x11},        {SDLK_LALT, 0x12},   {SDLK_RALT, 0x12},   {SDLK_DELETE, 0x2E},
    };
    for (const Entry& e : table)
        if (e.key == key) return e.code;
    return 0;
}

// The message a system event stands for.
Message translate(const SDL_Event& event) {
    switch (event.type) {
    case SDL_QUIT: // also raised by SIGINT and SIGTERM: end the demo the normal way
        return {MessageType::Close, 0, 0};
    case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_CLOSE) return {MessageType::Close, 0, 0};
        break;
    case SDL_KEYDOWN:
        return {MessageType::KeyDown, virtualKey(event.key.keysym.sym), 0};
    default:
        break;
    }
    return {MessageType::Other, event.type, 0};
}

} // namespace

bool openDisplay(DisplayKind kind, std::string& error) {
    const bool requireVisible = kind == DisplayKind::Visible;
    // The screen saver and monitor power-off stay off while the demo runs.
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "0");
    if (kind == DisplayKind::Offscreen) SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
    // Without a Wayland session, probing Wayland only prints noise before failing.
    if (requireVisible && !SDL_getenv("SDL_VIDEODRIVER") && !SDL_getenv("WAYLAND_DISPLAY"))
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11,kmsdrm");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        error = SDL_GetError();
        return false;
    }
    const std::string driver = SDL_GetCurrentVideoDriver();
    if (requireVisible && (driver == "offscreen" || driver == "dummy")) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        error = "only SDL's \"" + driver + "\" video driver is available";
        return false;
    }
    SDL_DisableScreenSaver();
    return true;
}

void closeDisplay() {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

ScreenMetrics screenMetrics() {
    ScreenMetrics m;
    SDL_DisplayMode mode;
    if (SDL_GetDesktopDisplayMode(0, &mode) == 0) {
        m.screenWidth = mode.w;
        m.screenHeight = mode.h;
    }
    return m;
}

void showCursor(bool visible) {
    SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE);
}

std::unique_ptr<Window> Window::create(const WindowDesc& desc, std::string& error) {
    const WindowShape& shape = desc.shape;
    const char* title = desc.title;
    const std::span<const unsigned char> icon = desc.icon;
    const bool hidden = desc.hidden;
    // The window is the surface of the graphics device: an OpenGL 3.3 core context with
    // a double-buffered RGB picture and a 16-bit depth buffer.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 16);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);

    Uint32 flags = SDL_WINDOW_OPENGL | (hidden ? SDL_WINDOW_HIDDEN : SDL_WINDOW_SHOWN);
    if (shape.fullScreen) flags |= SDL_WINDOW_FULLSCREEN | SDL_WINDOW_ALWAYS_ON_TOP;
    // Never resizable, so never maximisable either.
    SDL_Window* w =
        SDL_CreateWindow(title, shape.x, shape.y, shape.clientWidth, shape.clientHeight, flags);
    if (!w) {
        error = SDL_GetError();
        return nullptr;
    }
    if (shape.fullScreen) {
        // Switch the display to a 1280x720 mode, the closest the adapter has.
        SDL_DisplayMode want = {0, shape.clientWidth, shape.clientHeight, 0, nullptr};
        SDL_DisplayMode mode;
        if (SDL_GetClosestDisplayMode(SDL_GetWindowDisplayIndex(w), &want, &mode))
            SDL_SetWindowDisplayMode(w, &mode);
    }
    if (!icon.empty()) {
        if (SDL_Surface* s = SDL_LoadBMP_RW(SDL_RWFromConstMem(icon.data(), int(icon.size())), 1)) {
            SDL_SetWindowIcon(w, s);
            SDL_FreeSurface(s);
        }
    }
    return std::unique_ptr<Window>(
        new Window(std::make_unique<NativeWindow>(NativeWindow{w}), shape.fullScreen));
}

Window::Window(std::unique_ptr<NativeWindow> native, bool fullScreen)
    : native_(std::move(native)), fullScreen_(fullScreen) {}

Window::~Window() {
    SDL_DestroyWindow(native_->window);
}

bool Window::peekMessage(Message& message) {
    if (!posted_.empty()) {
        message = posted_.front();
        posted_.pop_front();
        return true;
    }
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        Message m = translate(event);
        // Events for other windows (there are none) and unknown ones are not messages
        // the demo ever sees; dropping them keeps the loop from dispatching noise.
        if (m.type == MessageType::Other) continue;
        message = m;
        return true;
    }
    return false;
}

std::int64_t Window::defaultProcedure(const Message&) {
    return 0;
}

void Window::setForeground() {
    SDL_RaiseWindow(native_->window);
}

void Window::show() {
    SDL_ShowWindow(native_->window);
}

} // namespace tarvo::platform
