#include "platform/gfx/window_copy.h"

#include "platform/gfx/device.h"
#include "platform/gfx/gl.h"

#include <cstdio>

namespace tarvo::gfx {

namespace {

// Corners from the vertex number: no vertex buffer. The window's row 0 is its bottom,
// the back buffer's its top.
constexpr const char* vertexSource = R"(#version 330 core
out vec2 uv;
void main() {
    vec2 corner = vec2(gl_VertexID & 1, gl_VertexID >> 1);
    uv = vec2(corner.x, 1.0 - corner.y);
    gl_Position = vec4(2.0 * corner - 1.0, 0.0, 1.0);
}
)";

constexpr const char* pixelSource = R"(#version 330 core
uniform sampler2D backBuffer;
in vec2 uv;
out vec4 colour;
void main() { colour = texture(backBuffer, uv); }
)";

unsigned compileStage(unsigned type, const char* source) {
    const unsigned shader = glCreateShader(type);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    return shader;
}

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
    const unsigned vs = compileStage(GL_VERTEX_SHADER, vertexSource);
    const unsigned ps = compileStage(GL_FRAGMENT_SHADER, pixelSource);
    program_ = glCreateProgram();
    glAttachShader(program_, vs);
    glAttachShader(program_, ps);
    glLinkProgram(program_);
    glDeleteShader(vs);
    glDeleteShader(ps);
    GLint ok = GL_FALSE;
    glGetProgramiv(program_, GL_LINK_STATUS, &ok);
    if (!ok) {
        char info[1024] = {};
        glGetProgramInfoLog(program_, sizeof info, nullptr, info);
        std::fprintf(stderr, "gfx: the window copy did not link: %s\n", info);
    }
    glUseProgram(program_);
    glUniform1i(glGetUniformLocation(program_, "backBuffer"), 0);
    nearest_ = makeSampler(GL_NEAREST);
    linear_ = makeSampler(GL_LINEAR);
    device_.countObject(3);
}

WindowCopy::~WindowCopy() {
    glDeleteSamplers(1, &linear_);
    glDeleteSamplers(1, &nearest_);
    glDeleteProgram(program_);
    device_.countObject(-3);
}

void WindowCopy::draw(unsigned texture, int width, int height, int windowWidth, int windowHeight) {
    // At the same size every window pixel centre falls on a texel centre: nearest
    // sampling copies each pixel unchanged.
    const bool sameSize = width == windowWidth && height == windowHeight;
    glViewport(0, 0, windowWidth, windowHeight);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture);
    glBindSampler(0, sameSize ? nearest_ : linear_);
    glUseProgram(program_);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
}

} // namespace tarvo::gfx
