#pragma once
// The graphics backend: what the device needs from beneath OpenGL. The device itself
// (device.cpp and its siblings) speaks only the calls that OpenGL 3.3 core, OpenGL ES 3.0
// and WebGL 2 share; everything else goes through this interface.
//
// Backends are sibling files, one linked into tarvo_gfx (platform/gfx/CMakeLists.txt):
//   backend_sdl.cpp   desktop and headless: an SDL2 window (or a hidden one of its own)
//                     with an OpenGL 3.3 core context
//   backend_win32.cpp Windows: a WGL 3.3 core context on the demo's window or a hidden one
//   backend_web.cpp   the page (emscripten): a WebGL 2 context on the canvas
// with backend_desktop_gl.cpp beside the SDL2 and Win32 ones for what desktop GL shares.
//
// A new backend provides, for an opaque Context of its own:
//   - createContext: a current GL context on the demo's window (desc.window) or, with
//     no window, on a hidden surface of desc.width x desc.height that it owns; the
//     context's default framebuffer is RGB(A) 8-bit (the device never tests depth
//     there: its back buffer and depth surface are its own). Null and a
//     reason in `error` when it cannot; nothing is left behind then.
//   - destroyContext: the context and any surface it made itself; null is ignored.
//   - setSwapInterval, swapBuffers, drawableSize: presentation on the default
//     framebuffer (drawableSize in pixels, which may differ from the window's size).
//   - surfaceHidden: true while the surface cannot be seen (minimised, without input
//     focus; on the web a hidden page or a lost context). A full-screen device reports
//     itself lost then.
//   - clearDepth and readPixels: the two calls whose form differs between desktop GL
//     and GLES / WebGL 2 (glClearDepth versus glClearDepthf; BGRA read-back versus RGBA
//     with a swizzle).
//   - shaderPrologue: the version line (and default precision) put before every GLSL
//     source; the sources themselves are written in the common subset.
//   - contextLost and contextGeneration: a context that the browser can take away (WebGL)
//     reports it while it is gone and counts each restore; every GL object is dead after
//     a restore, so the device makes its own again on the next reset. A desktop context
//     is never lost: false and 0.
// All functions run on the thread that made the context.
// Beside this file a new platform also brings its window (platform/window: the window
// keeps its own handle in an opaque NativeWindow, the SDL one in native_sdl.h) and the
// GL header for the device's sources (platform/gfx/gl.h).
#include <cstdint>
#include <string>

namespace tarvo::platform {
class Window;
}

namespace tarvo::gfx::backend {

struct Context; // defined by the backend

struct ContextDesc {
    // The window whose surface the context draws on; null: a hidden surface of the
    // backend's own (tests, off-screen rendering).
    const platform::Window* window = nullptr;
    int width = 0, height = 0; // of the hidden surface; 0 means 1280x720
};

Context* createContext(const ContextDesc& desc, std::string& error);
void destroyContext(Context* context);

void setSwapInterval(Context& context, int interval);
void swapBuffers(Context& context);
void drawableSize(const Context& context, int& width, int& height);
bool surfaceHidden(const Context& context);

bool contextLost(const Context& context);
std::uint32_t contextGeneration(const Context& context);

// Sets the depth clear value (0..1) for the next clear.
void clearDepth(float depth);
// "#version 330 core" or "#version 300 es", then "precision highp float;", each with a
// newline.
const char* shaderPrologue();

// Reads width x height pixels of the bound read framebuffer, row 0 at the bottom as GL
// stores it, into `out` as 0xAARRGGBB words in the host's byte order.
void readPixels(int width, int height, std::uint32_t* out);

} // namespace tarvo::gfx::backend
