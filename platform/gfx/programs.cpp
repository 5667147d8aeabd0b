#include <cstdio>

#include "platform/gfx/backend.h"
#include "platform/gfx/device.h"
#include "platform/gfx/gl.h"
#include "platform/gfx/shader.h"

namespace tarvo::gfx {

namespace {

constexpr const char* kVertexPreamble = R"(#define TARVO_VERTEX 1
layout(location = 0) in vec3 inPosition;
layout(location = 1) in vec3 inNormal;
layout(location = 2) in vec2 inTexCoord0;
layout(location = 3) in vec3 inTangent;
layout(location = 4) in vec3 inBinormal;
layout(location = 5) in vec4 inColor;
out vec4 vTexCoord0;
out vec4 vTexCoord1;
out vec4 vTexCoord2;
out vec4 vTexCoord3;
out vec4 vColor;
vec4 tarvoPosition;
)";

// Depth 0..1 to -1..1 and y flipped so that row 0 of every target is its top.
constexpr const char* kVertexEpilogue = R"(
    gl_Position = vec4(tarvoPosition.x, -tarvoPosition.y,
                       2.0 * tarvoPosition.z - tarvoPosition.w, tarvoPosition.w);
)";

constexpr const char* kPixelPreamble = R"(#define TARVO_PIXEL 1
in vec4 vTexCoord0;
in vec4 vTexCoord1;
in vec4 vTexCoord2;
in vec4 vTexCoord3;
in vec4 vColor;
out vec4 tarvoFragColor;
)";

// Fixed-function vertex processing: the device's world * view * projection; without
// lighting the vertex colour (white when the layout has none), with lighting the
// material's emissive plus ambient colour (the demo enables no light).
constexpr const char* kFixedVertexBody = R"(
uniform mat4 tarvoWorldViewProj;
uniform vec4 tarvoLitColour;
uniform float tarvoLighting;
void tarvoFixedVS() {
    tarvoPosition = tarvoWorldViewProj * vec4(inPosition, 1.0);
    vTexCoord0 = vec4(inTexCoord0, 0.0, 1.0);
    vColor = mix(inColor, tarvoLitColour, tarvoLighting);
}
)";

// Texture stage 0 modulated by the vertex colour.
constexpr const char* kFixedPixelBody = R"(
uniform sampler2D tarvoStage0;
uniform float tarvoHasTexture;
vec4 tarvoFixedPS() {
    vec4 t = mix(vec4(1.0), texture(tarvoStage0, vTexCoord0.xy), tarvoHasTexture);
    return t * vColor;
}
)";

} // namespace

std::unique_ptr<Shader> Shader::compile(Device& device, ShaderStage stage, std::string_view body,
                                        std::string_view entry, std::string& log) {
    std::string source(backend::shaderPrologue());
    source += stage == ShaderStage::Vertex ? kVertexPreamble : kPixelPreamble;
    source += "#line 1\n";
    source += body;
    source += "\nvoid main() {\n";
    if (stage == ShaderStage::Vertex) {
        source += "    vTexCoord0 = vec4(0.0); vTexCoord1 = vec4(0.0); vTexCoord2 = vec4(0.0);\n"
                  "    vTexCoord3 = vec4(0.0); vColor = vec4(1.0); tarvoPosition = vec4(0.0);\n";
        source += "    " + std::string(entry) + "();\n";
        source += kVertexEpilogue;
    } else {
        source += "    tarvoFragColor = " + std::string(entry) + "();\n";
    }
    source += "}\n";

    const unsigned name =
        glCreateShader(stage == ShaderStage::Vertex ? GL_VERTEX_SHADER : GL_FRAGMENT_SHADER);
    const char* text = source.c_str();
    glShaderSource(name, 1, &text, nullptr);
    glCompileShader(name);
    GLint ok = GL_FALSE;
    glGetShaderiv(name, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        GLint length = 0;
        glGetShaderiv(name, GL_INFO_LOG_LENGTH, &length);
        std::string info(static_cast<std::size_t>(length > 0 ? length : 1), '\0');
        glGetShaderInfoLog(name, length, nullptr, info.data());
        info.resize(info.find('\0') == std::string::npos ? info.size() : info.find('\0'));
        log += std::string(entry) + ": " + info;
        glDeleteShader(name);
        return nullptr;
    }
    device.countObject(1);
    return std::unique_ptr<Shader>(new Shader(device, stage, name, device.nextId()));
}

Shader::~Shader() {
    device_.forgetShader(this);
    glDeleteShader(name_);
    device_.countObject(-1);
}

ProgramCache::ProgramCache(Device& device) : device_(device) {
    std::string log;
    fixedVertex_ =
        Shader::compile(device, ShaderStage::Vertex, kFixedVertexBody, "tarvoFixedVS", log);
    fixedPixel_ = Shader::compile(device, ShaderStage::Pixel, kFixedPixelBody, "tarvoFixedPS", log);
    if (!log.empty()) std::fprintf(stderr, "gfx: fixed-function stage: %s\n", log.c_str());
}

ProgramCache::~ProgramCache() {
    clear();
    fixedVertex_.reset();
    fixedPixel_.reset();
}

void ProgramCache::clear() {
    for (auto& [key, entry] : programs_) {
        glDeleteProgram(entry.program);
        device_.countObject(-1);
    }
    programs_.clear();
}

unsigned ProgramCache::get(Shader* vertex, Shader* pixel) {
    Shader* vs = vertex ? vertex : fixedVertex_.get();
    Shader* ps = pixel ? pixel : fixedPixel_.get();
    if (!vs || !ps) return 0;
    const auto key = std::make_pair(vs->id(), ps->id());
    if (auto it = programs_.find(key); it != programs_.end()) return it->second.program;

    const unsigned program = glCreateProgram();
    glAttachShader(program, vs->glName());
    glAttachShader(program, ps->glName());
    glLinkProgram(program);
    glDetachShader(program, vs->glName());
    glDetachShader(program, ps->glName());
    GLint ok = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (!ok) {
        char info[2048] = {};
        glGetProgramInfoLog(program, sizeof info, nullptr, info);
        std::fprintf(stderr, "gfx: link failed: %s\n", info);
        glDeleteProgram(program);
        return 0;
    }
    device_.countObject(1);
    device_.forgetGlState();
    glUseProgram(program);
    if (const int loc = glGetUniformLocation(program, "tarvoStage0"); loc >= 0) glUniform1i(loc, 0);
    programs_.emplace(key, Entry{program, vs->id(), ps->id(), {}});
    return program;
}

void ProgramCache::forget(const Shader* shader) {
    for (auto it = programs_.begin(); it != programs_.end();) {
        if (it->second.vertexId == shader->id() || it->second.pixelId == shader->id()) {
            glDeleteProgram(it->second.program);
            device_.countObject(-1);
            it = programs_.erase(it);
        } else {
            ++it;
        }
    }
}

int ProgramCache::location(unsigned program, const char* name) {
    for (auto& [key, entry] : programs_) {
        if (entry.program != program) continue;
        if (auto it = entry.locations.find(name); it != entry.locations.end()) return it->second;
        const int loc = glGetUniformLocation(program, name);
        entry.locations.emplace(name, loc);
        return loc;
    }
    return -1;
}

} // namespace tarvo::gfx
