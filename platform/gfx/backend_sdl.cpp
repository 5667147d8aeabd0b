// The desktop and headless graphics backend: an OpenGL 3.3 core context made by SDL2 on
// the demo's window or on a hidden window of its own.
#include "platform/gfx/backend.h"

#include <SDL.h>

#include "platform/gfx/gl.h"
#include "platform/window/native_sdl.h"
#include "platform/window/window.h"

namespace tarvo::gfx::backend {

// Holds what destroyContext releases. ownsWindow is set only for the hidden window made here, so
// the demo's own window is never destroyed with the context.
struct Context {
    SDL_Window* window = nullptr;
    SDL_GLContext gl = nullptr;
    bool ownsWindow = false;
};

namespace {

// A double-buffered RGB picture with a 16-bit depth buffer, as the demo's window has.
void requestCoreProfile() {
    // Only the hidden-window path sets these attributes, and it does so before SDL_CreateWindow
    // because SDL applies them when the window and its context are made. The demo's window is used
    // as it was created.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 16);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
}

} // namespace

Context* createContext(const ContextDesc& desc, std::string& error) {
    // The Context is built on the stack and copied to the heap only once everything has succeeded,
    // so each failure path returns with nothing allocated.
    Context c;
    if (desc.window) {
        c.window = desc.window->native().window;
    } else {
        requestCoreProfile();
        c.window = SDL_CreateWindow("tarvo", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                                    desc.width ? desc.width : 1280, desc.height ? desc.height : 720,
                                    SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (!c.window) {
            error = std::string("cannot create a window: ") + SDL_GetError();
            return nullptr;
        }
        c.ownsWindow = true;
    }
    c.gl = SDL_GL_CreateContext(c.window);
    if (!c.gl) {
        error = std::string("cannot create an OpenGL 3.3 core context: ") + SDL_GetError();
        // The window is destroyed only if it was made above; a failure never destroys the demo's
        // window.
        if (c.ownsWindow) SDL_DestroyWindow(c.window);
        return nullptr;
    }
    SDL_GL_MakeCurrent(c.window, c.gl);
    // The driver may hand back an older context than was asked for, so the version is checked.
    // Example: 3.2 gives 32 and fails, 4.1 gives 41 and passes; if the query is not understood,
    // major stays 0 and the check fails.
    GLint major = 0, minor = 0;
    glGetIntegerv(GL_MAJOR_VERSION, &major);
    glGetIntegerv(GL_MINOR_VERSION, &minor);
    if (major * 10 + minor < 33) {
        error = "OpenGL 3.3 is needed, the driver offers " + std::to_string(major) + "." +
                std::to_string(minor);
        SDL_GL_DeleteContext(c.gl);
        if (c.ownsWindow) SDL_DestroyWindow(c.window);
        return nullptr;
    }
    return new Context(c);
}

void destroyContext(Context* context) {
    if (!context) return;
    SDL_GL_DeleteContext(context->gl);
    if (context->ownsWindow) SDL_DestroyWindow(context->window);
    delete context;
}

// SDL sets the interval on the current context, so the Context argument is not needed.
void setSwapInterval(Context&, int interval) {
    SDL_GL_SetSwapInterval(interval);
}

void swapBuffers(Context& context) {
    SDL_GL_SwapWindow(context.window);
}

void drawableSize(const Context& context, int& width, int& height) {
    SDL_GL_GetDrawableSize(context.window, &width, &height);
}

bool surfaceHidden(const Context& context) {
    // A minimised window, or one without input focus, counts as hidden.
    const Uint32 flags = SDL_GetWindowFlags(context.window);
    return (flags & SDL_WINDOW_MINIMIZED) || !(flags & SDL_WINDOW_INPUT_FOCUS);
}

} // namespace tarvo::gfx::backend
