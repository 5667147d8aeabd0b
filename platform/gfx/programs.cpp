/*
 * Builds GLSL shaders from a body and an entry function by wrapping the body in the backend
 * prologue, a per-stage preamble and a generated main, and links them into programs cached by the
 * pair of shader ids. ProgramCache puts built-in fixed-function stages in place of a null shader,
 * keeps each program's uniform locations and last-sent values so setUniform calls GL only when a
 * value changes, and deletes every program that uses a shader the cache is told to forget.
 */
#include <cstdio>
#include <cstring>
#include <iterator>

#include "platform/gfx/backend.h"
#include "platform/gfx/device.h"
#include "platform/gfx/gl.h"
#include "platform/gfx/shader.h"

namespace tarvo::gfx {

namespace {

// Fixes attribute locations 0 to 5 for every vertex shader; bodies write tarvoPosition rather than
// gl_Position and the epilogue turns it into clip space.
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

// The entry function returns the colour that the generated main stores in tarvoFragColor.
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

// On failure appends "entry: info" to `log` instead of replacing it, so one log can gather several
// failures, and returns null with the GL shader deleted.
std::unique_ptr<Shader> Shader::compile(Device& device, ShaderStage stage, std::string_view body,
                                        std::string_view entry, std::string& log) {
    std::string source(backend::shaderPrologue());
    source += stage == ShaderStage::Vertex ? kVertexPreamble : kPixelPreamble;
    // Makes compiler line numbers count from the body's first line.
    source += "#line 1\n";
    source += body;
    source += "\nvoid main() {\n";
    if (stage == ShaderStage::Vertex) {
        // Outputs get defaults before the entry runs, so a body that writes only some varyings
        // leaves the others defined; vColor defaults to white.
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
        // At least one character is allocated; the text is cut at the first NUL because the
        // reported length includes the terminator.
        std::string info(static_cast<std::size_t>(length > 0 ? length : 1), '\0');
        glGetShaderInfoLog(name, length, nullptr, info.data());
        info.resize(info.find('\0') == std::string::npos ? info.size() : info.find('\0'));
        log += std::string(entry) + ": " + info;
        glDeleteShader(name);
        return nullptr;
    }
    device.countObject(1);
    // nextId gives each shader the id that keys the program cache, so a reused GL name cannot hit
    // a stale program.
    return std::unique_ptr<Shader>(new Shader(device, stage, name, device.nextId()));
}

// The device is told first, while the shader's id and GL name are still valid.
Shader::~Shader() {
    device_.forgetShader(this);
    glDeleteShader(name_);
    device_.countObject(-1);
}

// Failures of the built-in stages are only printed; a missing stage makes get return 0 whenever it
// is needed.
ProgramCache::ProgramCache(Device& device) : device_(device) {
    std::string log;
    fixedVertex_ =
        Shader::compile(device, ShaderStage::Vertex, kFixedVertexBody, "tarvoFixedVS", log);
    fixedPixel_ = Shader::compile(device, ShaderStage::Pixel, kFixedPixelBody, "tarvoFixedPS", log);
    if (!log.empty()) std::fprintf(stderr, "gfx: fixed-function stage: %s\n", log.c_str());
}

// Programs are deleted before the fixed shaders they may link.
ProgramCache::~ProgramCache() {
    clear();
    fixedVertex_.reset();
    fixedPixel_.reset();
}

// byName_ points into programs_, so the two are emptied together.
void ProgramCache::clear() {
    for (auto& [key, entry] : programs_) {
        glDeleteProgram(entry.program);
        device_.countObject(-1);
    }
    programs_.clear();
    byName_.clear();
}

// A null stage means the fixed-function one. A failed link is not cached, so the next call with
// the same pair links again.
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
    // std::map entries do not move, so the pointer kept in byName_ stays valid until that entry is
    // erased.
    Entry& entry = programs_.emplace(key, Entry{program, vs->id(), ps->id(), {}, {}}).first->second;
    byName_[program] = &entry;
    glUseProgram(program);
    // The sampler is set to unit 0 and recorded as sent, so a later setUniform of 0 to it makes no
    // GL call.
    if (const int loc = glGetUniformLocation(program, "tarvoStage0"); loc >= 0) {
        glUniform1i(loc, 0);
        entry.sent[loc] = {UniformKind::Sampler, {0.0f}};
    }
    return program;
}

// Removes the program from both maps and drops its object count.
void ProgramCache::erase(std::map<std::pair<std::uint64_t, std::uint64_t>, Entry>::iterator it) {
    glDeleteProgram(it->second.program);
    device_.countObject(-1);
    byName_.erase(it->second.program);
    programs_.erase(it);
}

void ProgramCache::forget(const Shader* shader) {
    for (auto it = programs_.begin(); it != programs_.end();) {
        // Taken before erase, which invalidates `it`.
        const auto next = std::next(it);
        if (it->second.vertexId == shader->id() || it->second.pixelId == shader->id()) erase(it);
        it = next;
    }
}

ProgramCache::Entry* ProgramCache::find(unsigned program) {
    const auto it = byName_.find(program);
    return it == byName_.end() ? nullptr : it->second;
}

// The result is cached even when it is -1, so a missing name is queried once; an unknown program
// gives -1.
int ProgramCache::location(unsigned program, const char* name) {
    Entry* entry = find(program);
    if (!entry) return -1;
    if (auto it = entry->locations.find(name); it != entry->locations.end()) return it->second;
    const int loc = glGetUniformLocation(program, name);
    entry->locations.emplace(name, loc);
    return loc;
}

namespace {

// How many floats setUniform reads from `values`; a sampler reads one float and sends it as an
// integer.
int floatCount(UniformKind kind) {
    switch (kind) {
    case UniformKind::Float:
    case UniformKind::Sampler:
        return 1;
    case UniformKind::Float2:
        return 2;
    case UniformKind::Float3:
        return 3;
    case UniformKind::Float4:
        return 4;
    case UniformKind::Matrix4:
    case UniformKind::Matrix4Transposed:
        return 16;
    }
    return 0;
}

} // namespace

// glUniform acts on the current program, so `program` must be the one in use; unknown programs and
// location -1 are ignored.
void ProgramCache::setUniform(unsigned program, int location, UniformKind kind,
                              const float* values) {
    Entry* entry = find(program);
    if (!entry || location < 0) return;
    const std::size_t bytes = sizeof(float) * static_cast<std::size_t>(floatCount(kind));
    // Compared bit for bit: -0 and +0 differ, as they may in a shader.
    auto [it, fresh] = entry->sent.try_emplace(location);
    SentUniform& sent = it->second;
    // Skipped only when kind and bytes both match the last value; a location seen for the first
    // time is always sent.
    if (!fresh && sent.kind == kind && std::memcmp(sent.values.data(), values, bytes) == 0) return;
    sent.kind = kind;
    std::memcpy(sent.values.data(), values, bytes);
    // Counts only the uniforms actually passed to GL.
    ++uniformsSent_;
    switch (kind) {
    case UniformKind::Float:
        glUniform1f(location, values[0]);
        break;
    case UniformKind::Float2:
        glUniform2fv(location, 1, values);
        break;
    case UniformKind::Float3:
        glUniform3fv(location, 1, values);
        break;
    case UniformKind::Float4:
        glUniform4fv(location, 1, values);
        break;
    case UniformKind::Matrix4:
        glUniformMatrix4fv(location, 1, GL_FALSE, values);
        break;
    case UniformKind::Matrix4Transposed:
        glUniformMatrix4fv(location, 1, GL_TRUE, values);
        break;
    case UniformKind::Sampler:
        glUniform1i(location, static_cast<GLint>(values[0]));
        break;
    }
}

} // namespace tarvo::gfx
