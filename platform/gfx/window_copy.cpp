#include "platform/gfx/window_copy.h"

#include "platform/gfx/device.h"
#include "platform/gfx/gl.h"
#include "platform/gfx/shader.h"

#include <cstdio>
#include <string>

namespace tarvo::gfx {

namespace {

// Corners from the vertex number, no vertex buffer. The shared vertex epilogue flips y,
// so the window's top row samples the back buffer's row 0, as every target does.
constexpr const char* kVertexBody = R"(
void windowCopyVS() {
    vec2 corner = vec2(gl_VertexID & 1, gl_VertexID >> 1);
    tarvoPosition = vec4(2.0 * corner - 1.0, 0.5, 1.0);
    vTexCoord0 = vec4(corner, 0.0, 1.0);
}
)";

constexpr const char* kPixelBody = R"(
uniform sampler2D backBuffer;
vec4 windowCopyPS() { return texture(backBuffer, vTexCoord0.xy); }
)";

unsigned makeSampler(int filter) {
    unsigned sampler = 0;
    glGenSamplers(1, &sampler);
    glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, filter);
    glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, filter);
    glSamplerParameteri(sampler, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glSamplerParameteri(sampler, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    return sampler;
}

} // namespace

WindowCopy::WindowCopy(Device& device) : device_(device) {
    std::string log;
    vertex_ = Shader::compile(device, ShaderStage::Vertex, kVertexBody, "windowCopyVS", log);
    pixel_ = Shader::compile(device, ShaderStage::Pixel, kPixelBody, "windowCopyPS", log);
    if (!log.empty()) std::fprintf(stderr, "gfx: the window copy: %s\n", log.c_str());
    nearest_ = makeSampler(GL_NEAREST);
    linear_ = makeSampler(GL_LINEAR);
    glGenVertexArrays(1, &vertexArray_);
    device_.countObject(3);
}

WindowCopy::~WindowCopy() {
    glDeleteVertexArrays(1, &vertexArray_);
    glDeleteSamplers(1, &linear_);
    glDeleteSamplers(1, &nearest_);
    device_.countObject(-3);
}

void WindowCopy::draw(unsigned texture, int width, int height, int windowWidth, int windowHeight) {
    // At the same size every window pixel centre falls on a texel centre: nearest
    // sampling copies each pixel unchanged. The sampler uniform keeps unit 0.
    const bool sameSize = width == windowWidth && height == windowHeight;
    glViewport(0, 0, windowWidth, windowHeight);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture);
    glBindSampler(0, sameSize ? nearest_ : linear_);
    glUseProgram(device_.programFor(vertex_.get(), pixel_.get()));
    // A vertex array of its own with no array enabled: the device's keeps the arrays of
    // its last draw enabled, their buffer may be gone (each full-screen pass deletes its
    // own), and WebGL refuses any draw with such an array enabled, used or not.
    glBindVertexArray(vertexArray_);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
}

} // namespace tarvo::gfx
