// The web graphics backend: a WebGL 2 context on the page's canvas (emscripten builds).
//
// WebGL can take the context away (the GPU process restarts, the system reclaims it,
// or WEBGL_lose_context asks for it). The lost event is accepted so that the browser
// restores the context later; while it is gone the device reports itself lost, and
// each restore counts one generation, after which the device and the shell make every
// GL object anew through the reset path.
#include "platform/gfx/backend.h"

#include <emscripten/html5.h>

#include "platform/gfx/gl.h"
#include "platform/window/native_web.h"
#include "platform/window/window.h"

namespace tarvo::gfx::backend {

struct Context {
    const char* canvas = nullptr;
    EMSCRIPTEN_WEBGL_CONTEXT_HANDLE gl = 0;
    bool lost = false;
    std::uint32_t generation = 0;
};

namespace {

EM_BOOL onContextLost(int, const void*, void* user) {
    static_cast<Context*>(user)->lost = true;
    return EM_TRUE; // prevents the default, which would forbid the restore
}

EM_BOOL onContextRestored(int, const void*, void* user) {
    auto* context = static_cast<Context*>(user);
    context->lost = false;
    ++context->generation;
    emscripten_webgl_make_context_current(context->gl);
    return EM_TRUE;
}

} // namespace

Context* createContext(const ContextDesc& desc, std::string& error) {
    if (!desc.window) {
        error = "the page draws only on its canvas";
        return nullptr;
    }
    auto* context = new Context{desc.window->native().canvas};
    EmscriptenWebGLContextAttributes attributes;
    emscripten_webgl_init_context_attributes(&attributes);
    attributes.majorVersion = 2;
    attributes.minorVersion = 0;
    attributes.alpha = EM_FALSE; // the back buffer is X8R8G8B8
    // The device draws into its own back buffer and depth surface; the canvas only takes
    // the window copy, which tests no depth. Without a depth buffer of its own the
    // browser has none to clear after every frame (about 2 ms of CPU a frame on Mesa).
    attributes.depth = EM_FALSE;
    attributes.stencil = EM_FALSE;
    attributes.antialias = EM_FALSE;
    attributes.premultipliedAlpha = EM_FALSE;
    attributes.preserveDrawingBuffer = EM_FALSE;
    context->gl = emscripten_webgl_create_context(context->canvas, &attributes);
    if (context->gl <= 0) {
        error = "this browser offers no WebGL 2 context on the canvas";
        delete context;
        return nullptr;
    }
    emscripten_webgl_make_context_current(context->gl);
    emscripten_set_webglcontextlost_callback(context->canvas, context, EM_FALSE, &onContextLost);
    emscripten_set_webglcontextrestored_callback(context->canvas, context, EM_FALSE,
                                                 &onContextRestored);
    return context;
}

void destroyContext(Context* context) {
    if (!context) return;
    emscripten_set_webglcontextlost_callback(context->canvas, nullptr, EM_FALSE, nullptr);
    emscripten_set_webglcontextrestored_callback(context->canvas, nullptr, EM_FALSE, nullptr);
    emscripten_webgl_destroy_context(context->gl);
    delete context;
}

// The browser presents the canvas after each animation frame, in step with the display.
void setSwapInterval(Context&, int) {}
void swapBuffers(Context&) {}

void drawableSize(const Context& context, int& width, int& height) {
    emscripten_get_canvas_element_size(context.canvas, &width, &height);
}

bool surfaceHidden(const Context& context) {
    EmscriptenVisibilityChangeEvent visibility;
    const bool hidden =
        emscripten_get_visibility_status(&visibility) == EMSCRIPTEN_RESULT_SUCCESS &&
        visibility.hidden;
    return context.lost || hidden;
}

const char* shaderPrologue() {
    return "#version 300 es\nprecision highp float;\nprecision highp sampler2D;\n";
}

bool contextLost(const Context& context) {
    return context.lost;
}

std::uint32_t contextGeneration(const Context& context) {
    return context.generation;
}

void clearDepth(float depth) {
    glClearDepthf(depth);
}

void readPixels(int width, int height, std::uint32_t* out) {
    // WebGL 2 reads RGBA bytes; each becomes a 0xAARRGGBB word.
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, out);
    auto* bytes = reinterpret_cast<const std::uint8_t*>(out);
    const std::size_t count = static_cast<std::size_t>(width) * height;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t* p = bytes + 4 * i;
        out[i] =
            std::uint32_t(p[3]) << 24 | std::uint32_t(p[0]) << 16 | std::uint32_t(p[1]) << 8 | p[2];
    }
}

} // namespace tarvo::gfx::backend
