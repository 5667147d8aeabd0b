// What every desktop backend (SDL2, Win32) shares: the calls of desktop OpenGL 3.3 core
// outside the WebGL 2 subset, and a context that is never lost.
#include "platform/gfx/backend.h"

#include "platform/gfx/gl.h"

namespace tarvo::gfx::backend {

const char* shaderPrologue() {
    return "#version 330 core\nprecision highp float;\n";
}

bool contextLost(const Context&) {
    return false;
}

std::uint32_t contextGeneration(const Context&) {
    return 0;
}

void clearDepth(float depth) {
    glClearDepth(depth);
}

void readPixels(int width, int height, std::uint32_t* out) {
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    // The packed type puts alpha in the top byte and blue in the bottom: 0xAARRGGBB words
    // in the host's own byte order, with nothing to convert.
    glReadPixels(0, 0, width, height, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, out);
}

} // namespace tarvo::gfx::backend
