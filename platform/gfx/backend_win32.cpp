// The Windows graphics backend: an OpenGL 3.3 core context made through WGL on the
// demo's window or on a hidden window of its own, its entry points loaded by glad.
#include "platform/gfx/backend.h"

#include "platform/gfx/gl.h"
#include "platform/window/native_win32.h"
#include "platform/window/window.h"

#include <glad/wgl.h>

namespace tarvo::gfx::backend {

// dc comes from GetDC on window and is returned by release. ownsWindow marks a hidden window that
// release destroys.
struct Context {
    HWND window = nullptr;
    HDC dc = nullptr;
    HGLRC gl = nullptr;
    bool ownsWindow = false;
};

namespace {

constexpr const char* kHiddenClassName = "TarvoEngineSurface";

// The static lambda registers the class once per process. If registration fails, every later call
// returns null. CS_OWNDC gives each window a private device context, so the DC on which the pixel
// format is set stays the same. WS_POPUP without WS_VISIBLE keeps the window unseen.
HWND createHiddenWindow(int width, int height) {
    static const bool registered = [] {
        WNDCLASSEXA c{};
        c.cbSize = sizeof c;
        c.style = CS_OWNDC;
        c.lpfnWndProc = DefWindowProcA;
        c.hInstance = GetModuleHandleA(nullptr);
        c.lpszClassName = kHiddenClassName;
        return RegisterClassExA(&c) != 0;
    }();
    if (!registered) return nullptr;
    return CreateWindowExA(0, kHiddenClassName, "tarvo", WS_POPUP, 0, 0, width, height, nullptr,
                           nullptr, GetModuleHandleA(nullptr), nullptr);
}

// A double-buffered RGB picture with a 16-bit depth buffer, as the demo's window has.
bool choosePixelFormat(HDC dc) {
    PIXELFORMATDESCRIPTOR pfd{};
    pfd.nSize = sizeof pfd;
    pfd.nVersion = 1;
    pfd.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
    pfd.iPixelType = PFD_TYPE_RGBA;
    pfd.cColorBits = 24;
    pfd.cDepthBits = 16;
    pfd.iLayerType = PFD_MAIN_PLANE;
    // ChoosePixelFormat returns the closest match, which may differ from the request. It returns 0
    // when nothing fits, and SetPixelFormat can fail, for example on a window whose format has
    // already been set.
    const int format = ChoosePixelFormat(dc, &pfd);
    return format != 0 && SetPixelFormat(dc, format, &pfd);
}

// The 3.3 core context: a legacy context first, only to reach wglCreateContextAttribsARB.
HGLRC createCoreContext(HDC dc, std::string& error) {
    // wglCreateContextAttribsARB is an extension whose pointer can be loaded only while some
    // context is current, hence this temporary one.
    HGLRC legacy = wglCreateContext(dc);
    if (!legacy || !wglMakeCurrent(dc, legacy)) {
        error = "cannot create an OpenGL context (error " + std::to_string(GetLastError()) + ")";
        if (legacy) wglDeleteContext(legacy);
        return nullptr;
    }
    HGLRC core = nullptr;
    if (gladLoaderLoadWGL(dc) && GLAD_WGL_ARB_create_context_profile) {
        const int attributes[] = {WGL_CONTEXT_MAJOR_VERSION_ARB,
                                  3,
                                  WGL_CONTEXT_MINOR_VERSION_ARB,
                                  3,
                                  WGL_CONTEXT_PROFILE_MASK_ARB,
                                  WGL_CONTEXT_CORE_PROFILE_BIT_ARB,
                                  0};
        core = wglCreateContextAttribsARB(dc, nullptr, attributes);
    }
    // The legacy context is unbound and deleted on both the success and the failure path. The core
    // context is left not current; createContext makes it current.
    wglMakeCurrent(nullptr, nullptr);
    wglDeleteContext(legacy);
    if (!core) error = "the driver offers no OpenGL 3.3 core context";
    return core;
}

// Each handle is checked, so release works on a Context left partly filled by any failure point.
// The order is context, then DC, then window, the reverse of creation.
void release(Context& c) {
    if (c.gl) {
        wglMakeCurrent(nullptr, nullptr);
        wglDeleteContext(c.gl);
    }
    if (c.dc) ReleaseDC(c.window, c.dc);
    if (c.ownsWindow && c.window) DestroyWindow(c.window);
}

} // namespace

Context* createContext(const ContextDesc& desc, std::string& error) {
    Context c;
    if (desc.window) {
        c.window = desc.window->native().window;
    } else {
        c.window =
            createHiddenWindow(desc.width ? desc.width : 1280, desc.height ? desc.height : 720);
        if (!c.window) {
            error = "cannot create a window (error " + std::to_string(GetLastError()) + ")";
            return nullptr;
        }
        c.ownsWindow = true;
    }
    // Every failure from here on goes through release, which also destroys a hidden window made
    // above.
    c.dc = GetDC(c.window);
    if (!c.dc || !choosePixelFormat(c.dc)) {
        error = "no RGB pixel format with a depth buffer (error " + std::to_string(GetLastError()) +
                ")";
        release(c);
        return nullptr;
    }
    c.gl = createCoreContext(c.dc, error);
    if (!c.gl || !wglMakeCurrent(c.dc, c.gl)) {
        // createCoreContext has already written error when it returns null, so this message covers
        // only a failed wglMakeCurrent.
        if (c.gl && error.empty()) error = "cannot make the OpenGL context current";
        release(c);
        return nullptr;
    }
    // gladLoaderLoadGL packs the version it found, and returns 0 on failure, which reads as 0.0
    // and fails the check. Example: 4.6 gives 46 and passes.
    const int version = gladLoaderLoadGL();
    if (GLAD_VERSION_MAJOR(version) * 10 + GLAD_VERSION_MINOR(version) < 33) {
        error = "OpenGL 3.3 is needed, the driver offers " +
                std::to_string(GLAD_VERSION_MAJOR(version)) + "." +
                std::to_string(GLAD_VERSION_MINOR(version));
        release(c);
        return nullptr;
    }
    // setSwapInterval tests GLAD_WGL_EXT_swap_control, which this load sets for the current
    // context.
    gladLoaderLoadWGL(c.dc); // again, for the swap interval of this context
    return new Context(c);
}

void destroyContext(Context* context) {
    if (!context) return;
    release(*context);
    delete context;
}

void setSwapInterval(Context&, int interval) {
    // Without the extension, the requested interval is dropped silently.
    if (GLAD_WGL_EXT_swap_control) wglSwapIntervalEXT(interval);
}

void swapBuffers(Context& context) {
    SwapBuffers(context.dc);
}

void drawableSize(const Context& context, int& width, int& height) {
    // The client rectangle is the drawable area in pixels; the window frame is excluded.
    RECT r{};
    GetClientRect(context.window, &r);
    width = r.right - r.left;
    height = r.bottom - r.top;
}

bool surfaceHidden(const Context& context) {
    // The window counts as hidden when it is minimised or another window is in the foreground.
    return IsIconic(context.window) || GetForegroundWindow() != context.window;
}

} // namespace tarvo::gfx::backend
