/*
 * Effect turns a parsed effect source into techniques made of passes, and keeps named parameters
 * whose values are sent as uniforms when a pass begins. Each pass is a compiled vertex and pixel
 * shader pair, linked through the device's programFor. Callers pick a technique with setTechnique,
 * then call begin, then beginPass and endPass for each pass, then end. begin records the device's
 * shaders and the sampler textures and states the effect will overwrite, and end puts them back.
 * The setters only store values in the parameter table; GL sees them at the next beginPass.
 */
#include "platform/gfx/effect.h"

#include "platform/gfx/device.h"
#include "platform/gfx/shader.h"

namespace tarvo::gfx {

// A parse, compile or link failure returns null, with the reason appended to `errors`, and
// discards the partly built effect.
std::unique_ptr<Effect> Effect::create(Device& device, std::string_view source,
                                       std::string& errors) {
    EffectDesc desc;
    if (!parseEffectSource(source, desc, errors)) return nullptr;
    std::unique_ptr<Effect> effect(new Effect(device));
    effect->addParameters(desc);
    for (const EffectDesc::Technique& t : desc.techniques) {
        Technique technique{.name = t.name, .passes = {}};
        for (const PassInfo& info : t.passes) {
            Pass pass;
            if (!effect->buildPass(info, desc.glsl, pass, errors)) return nullptr;
            technique.passes.push_back(std::move(pass));
        }
        effect->techniques_.push_back(std::move(technique));
    }
    return effect;
}

// Samplers share one map with plain parameters, keyed by name. A sampler reuses an existing entry
// of that name, and its states are appended, so states listed twice are both applied in order.
void Effect::addParameters(const EffectDesc& desc) {
    for (const EffectDesc::Parameter& p : desc.parameters)
        parameters_[p.name] = Parameter{.type = p.type};
    for (const EffectDesc::Sampler& s : desc.samplers) {
        Parameter& p = parameters_[s.name];
        p.samplerRegister = s.samplerRegister;
        // An empty texture name leaves any texture name set earlier for this entry.
        if (!s.texture.empty()) p.samplerTexture = s.texture;
        p.states.insert(p.states.end(), s.states.begin(), s.states.end());
    }
}

// A pass with neither entry point builds with no shaders, and beginPass then leaves the device's
// shaders as they are.
bool Effect::buildPass(const PassInfo& info, const std::string& glsl, Pass& pass,
                       std::string& errors) {
    pass.info = info;
    if (!info.vertexEntry.empty()) {
        pass.vertex = Shader::compile(device_, ShaderStage::Vertex, glsl, info.vertexEntry, errors);
        if (!pass.vertex) return false;
    }
    if (!info.pixelEntry.empty()) {
        pass.pixel = Shader::compile(device_, ShaderStage::Pixel, glsl, info.pixelEntry, errors);
        if (!pass.pixel) return false;
    }
    // A zero program means the two stages failed to link; checking here makes create fail instead
    // of a later pass.
    if ((pass.vertex || pass.pixel) && !device_.programFor(pass.vertex.get(), pass.pixel.get())) {
        errors += "pass '" + info.name + "': the stages do not link\n";
        return false;
    }
    return true;
}

Effect::~Effect() = default;

Effect::Parameter* Effect::find(std::string_view name) {
    auto it = parameters_.find(name);
    return it == parameters_.end() ? nullptr : &it->second;
}
const Effect::Parameter* Effect::find(std::string_view name) const {
    auto it = parameters_.find(name);
    return it == parameters_.end() ? nullptr : &it->second;
}

// current_ points into techniques_, which create fills and nothing later changes. An unknown name
// returns false and keeps the current technique.
bool Effect::setTechnique(std::string_view name) {
    for (Technique& t : techniques_)
        if (t.name == name) {
            current_ = &t;
            return true;
        }
    return false;
}

// The flags argument is ignored. Only samplers with a register of 0 or more are recorded. For each
// one, the device's texture is saved only when the sampler names a texture, and every state it
// sets is saved with the device's current value.
bool Effect::begin(unsigned* passes, std::uint32_t) {
    if (!current_) return false;
    if (passes) *passes = static_cast<unsigned>(current_->passes.size());
    saved_ = {};
    saved_.vertex = device_.vertexShader();
    saved_.pixel = device_.pixelShader();
    for (const auto& [name, p] : parameters_) {
        if (p.type != ParameterType::Sampler || p.samplerRegister < 0) continue;
        if (!p.samplerTexture.empty())
            saved_.textures.emplace_back(p.samplerRegister, device_.texture(p.samplerRegister));
        for (const auto& [state, value] : p.states)
            saved_.states.push_back(
                {p.samplerRegister, {state, device_.samplerState(p.samplerRegister, state)}});
    }
    begun_ = true;
    return true;
}

bool Effect::beginPass(unsigned index) {
    // A pass index at or past the pass count fails before anything is traced or bound.
    if (!begun_ || !current_ || index >= current_->passes.size()) return false;
    if (device_.tracing()) device_.trace("pass " + current_->name + " " + std::to_string(index));
    Pass& pass = current_->passes[index];
    if (!pass.vertex && !pass.pixel) return true; // keeps whatever is bound

    device_.setVertexShader(pass.vertex.get());
    device_.setPixelShader(pass.pixel.get());
    const unsigned program = device_.programFor(pass.vertex.get(), pass.pixel.get());
    device_.useProgram(program);
    // Every parameter is tried against the program; uniformLocation returns a negative location
    // for names this program's shaders do not use.
    for (auto& [name, p] : parameters_) {
        const int loc = device_.uniformLocation(program, name.c_str());
        if (loc < 0) continue; // not read by this pass
        switch (p.type) {
        case ParameterType::FloatScalar:
            device_.setUniform(program, loc, UniformKind::Float, p.values);
            break;
        case ParameterType::Vector2:
            device_.setUniform(program, loc, UniformKind::Float2, p.values);
            break;
        case ParameterType::Vector3:
            device_.setUniform(program, loc, UniformKind::Float3, p.values);
            break;
        case ParameterType::Vector4:
            device_.setUniform(program, loc, UniformKind::Float4, p.values);
            break;
        case ParameterType::Matrix4:
            device_.setUniform(program, loc, UniformKind::Matrix4Transposed, p.values);
            break;
        case ParameterType::Sampler: {
            // The texture unit travels as a float through setUniform's value pointer. A negative
            // register still sets unit 0 but binds no texture or states.
            const float unit = static_cast<float>(p.samplerRegister < 0 ? 0 : p.samplerRegister);
            device_.setUniform(program, loc, UniformKind::Sampler, &unit);
            if (p.samplerRegister < 0) break;
            if (!p.samplerTexture.empty()) {
                // samplerTexture names a Texture parameter. If no parameter has that name, the
                // stage is bound to null.
                const Parameter* t = find(p.samplerTexture);
                device_.setTexture(p.samplerRegister, t ? t->texture.get() : nullptr);
            }
            for (const auto& [state, value] : p.states)
                device_.setSamplerState(p.samplerRegister, state, value);
            break;
        }
        case ParameterType::Texture:
            break;
        }
    }
    return true;
}

// Does nothing beyond reporting whether begin has run.
bool Effect::endPass() {
    return begun_;
}

// Shaders, textures and sampler states are restored through the device's setters, in the order
// begin recorded them.
bool Effect::end() {
    if (!begun_) return false;
    device_.setVertexShader(saved_.vertex);
    device_.setPixelShader(saved_.pixel);
    for (const auto& [stage, texture] : saved_.textures) device_.setTexture(stage, texture);
    for (const auto& [stage, sv] : saved_.states)
        device_.setSamplerState(stage, sv.first, sv.second);
    begun_ = false;
    return true;
}

bool Effect::setFloat(std::string_view name, float value) {
    Parameter* p = find(name);
    // A Vector or Matrix4 parameter accepts a float too, and only its first value changes.
    if (!p || p->type == ParameterType::Sampler || p->type == ParameterType::Texture) return false;
    p->values[0] = value;
    return true;
}

bool Effect::setVector(std::string_view name, const Vector4& value) {
    Parameter* p = find(name);
    if (!p || p->type == ParameterType::Matrix4 || p->type == ParameterType::Sampler ||
        p->type == ParameterType::Texture)
        return false;
    // Vector2 and Vector3 parameters store all four components; beginPass sends only the first two
    // or three.
    p->values[0] = value.x, p->values[1] = value.y, p->values[2] = value.z, p->values[3] = value.w;
    return true;
}

bool Effect::setMatrix(std::string_view name, const Matrix& value) {
    Parameter* p = find(name);
    // Element i comes from row i / 4, column i % 4, so values[6] holds m[1][2].
    if (!p || p->type != ParameterType::Matrix4) return false;
    // Stored row-major as the matrix the shader multiplies a column vector by.
    for (int i = 0; i < 16; ++i) p->values[i] = value.m[i / 4][i % 4];
    return true;
}

bool Effect::setMatrixTranspose(std::string_view name, const Matrix& value) {
    Matrix t;
    matrixTranspose(&t, &value);
    return setMatrix(name, t);
}

bool Effect::setTexture(std::string_view name, Texture* texture) {
    Parameter* p = find(name);
    if (!p || p->type != ParameterType::Texture) return false;
    // The parameter shares ownership of the texture, so the texture must already be owned by a
    // shared_ptr.
    p->texture = texture ? texture->shared_from_this() : nullptr;
    return true;
}

std::vector<std::string> Effect::techniqueNames() const {
    std::vector<std::string> names;
    for (const Technique& t : techniques_) names.push_back(t.name);
    return names;
}

// An unknown technique yields an empty list.
std::vector<Effect::PassInfo> Effect::passes(std::string_view technique) const {
    std::vector<PassInfo> out;
    for (const Technique& t : techniques_)
        if (t.name == technique)
            for (const Pass& p : t.passes) out.push_back(p.info);
    return out;
}

bool Effect::parameterType(std::string_view name, ParameterType& type) const {
    const Parameter* p = find(name);
    if (p) type = p->type;
    return p != nullptr;
}

// Unknown names give -1, the same value as a sampler with no register.
int Effect::samplerRegister(std::string_view name) const {
    const Parameter* p = find(name);
    return p ? p->samplerRegister : -1;
}

} // namespace tarvo::gfx
