#include "platform/gfx/effect.h"

#include <cctype>
#include <regex>

#include "platform/gfx/device.h"
#include "platform/gfx/gl.h"
#include "platform/gfx/shader.h"

namespace tarvo::gfx {

namespace {

// Tokens of the technique block: words, numbers and single punctuation characters.
class BlockReader {
  public:
    explicit BlockReader(std::string_view text) : text_(text) {}

    std::string next() {
        skipSpace();
        if (pos_ >= text_.size()) return {};
        const char c = text_[pos_];
        if (std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.') {
            const std::size_t start = pos_;
            while (pos_ < text_.size() && (std::isalnum(static_cast<unsigned char>(text_[pos_])) ||
                                           text_[pos_] == '_' || text_[pos_] == '.'))
                ++pos_;
            return std::string(text_.substr(start, pos_ - start));
        }
        ++pos_;
        return std::string(1, c);
    }
    std::string peek() {
        const std::size_t saved = pos_;
        std::string t = next();
        pos_ = saved;
        return t;
    }
    bool expect(std::string_view token, std::string& errors) {
        const std::string t = next();
        if (t == token) return true;
        errors += "effect block: expected '" + std::string(token) + "' but found '" + t + "'\n";
        return false;
    }
    bool atEnd() {
        skipSpace();
        return pos_ >= text_.size();
    }

  private:
    void skipSpace() {
        while (pos_ < text_.size()) {
            if (std::isspace(static_cast<unsigned char>(text_[pos_]))) {
                ++pos_;
            } else if (text_.substr(pos_, 2) == "//") {
                while (pos_ < text_.size() && text_[pos_] != '\n') ++pos_;
            } else {
                break;
            }
        }
    }
    std::string_view text_;
    std::size_t pos_ = 0;
};

bool samplerStateOf(const std::string& key, SamplerState& state) {
    static const std::pair<const char*, SamplerState> table[] = {
        {"MagFilter", SamplerState::MagFilter},
        {"MinFilter", SamplerState::MinFilter},
        {"MipFilter", SamplerState::MipFilter},
        {"AddressU", SamplerState::AddressU},
        {"AddressV", SamplerState::AddressV}};
    for (const auto& [name, value] : table)
        if (key == name) {
            state = value;
            return true;
        }
    return false;
}

bool stateValueOf(const std::string& word, std::uint32_t& value) {
    static const std::pair<const char*, std::uint32_t> table[] = {
        {"NONE", FilterNone},  {"POINT", FilterPoint},    {"LINEAR", FilterLinear},
        {"WRAP", AddressWrap}, {"MIRROR", AddressMirror}, {"CLAMP", AddressClamp}};
    for (const auto& [name, v] : table)
        if (word == name) {
            value = v;
            return true;
        }
    return false;
}

bool typeOf(const std::string& glsl, ParameterType& type) {
    static const std::pair<const char*, ParameterType> table[] = {
        {"float", ParameterType::FloatScalar}, {"vec2", ParameterType::Vector2},
        {"vec3", ParameterType::Vector3},      {"vec4", ParameterType::Vector4},
        {"mat4", ParameterType::Matrix4},      {"sampler2D", ParameterType::Sampler}};
    for (const auto& [name, t] : table)
        if (glsl == name) {
            type = t;
            return true;
        }
    return false;
}

} // namespace

std::unique_ptr<Effect> Effect::create(Device& device, std::string_view source,
                                       std::string& errors) {
    std::unique_ptr<Effect> effect(new Effect(device));

    // Parameters: the GLSL uniforms.
    const std::string text(source);
    static const std::regex uniformPattern(R"(uniform\s+(\w+)\s+(\w+)\s*;)");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), uniformPattern);
         it != std::sregex_iterator(); ++it) {
        Parameter p;
        if (!typeOf((*it)[1].str(), p.type)) {
            errors += "unsupported parameter type '" + (*it)[1].str() + "'\n";
            return nullptr;
        }
        effect->parameters_[(*it)[2].str()] = std::move(p);
    }

    // The technique block.
    const std::size_t open = text.find("/* effect");
    const std::size_t close = open == std::string::npos ? open : text.find("*/", open);
    if (close == std::string::npos) {
        errors += "effect block \"/* effect ... */\" not found\n";
        return nullptr;
    }
    BlockReader in(std::string_view(text).substr(open + 9, close - open - 9));
    std::string glsl = text;
    glsl.replace(open, close + 2 - open, std::string(close + 2 - open, ' '));
    // Keep line numbers of the compiler's log matching the file.
    for (std::size_t i = open; i < close + 2; ++i)
        if (text[i] == '\n') glsl[i] = '\n';

    while (!in.atEnd()) {
        const std::string word = in.next();
        if (word == "texture") {
            Parameter p;
            p.type = ParameterType::Texture;
            effect->parameters_[in.next()] = std::move(p);
            if (!in.expect(";", errors)) return nullptr;
        } else if (word == "sampler") {
            const std::string name = in.next();
            Parameter* p = effect->find(name);
            if (!p || p->type != ParameterType::Sampler) {
                errors += "sampler '" + name + "' is not a sampler2D uniform\n";
                return nullptr;
            }
            if (!in.expect(":", errors) || !in.expect("register", errors) ||
                !in.expect("(", errors))
                return nullptr;
            const std::string reg = in.next();
            if (reg.size() != 2 || reg[0] != 's' || reg[1] < '0' || reg[1] >= '0' + kStageCount) {
                errors += "sampler '" + name + "': bad register '" + reg + "'\n";
                return nullptr;
            }
            p->samplerRegister = reg[1] - '0';
            if (!in.expect(")", errors)) return nullptr;
            if (in.peek() == "=") {
                in.next();
                if (!in.expect("sampler_state", errors) || !in.expect("{", errors)) return nullptr;
                while (in.peek() != "}" && !in.atEnd()) {
                    const std::string key = in.next();
                    if (!in.expect("=", errors)) return nullptr;
                    if (key == "Texture") {
                        if (!in.expect("<", errors)) return nullptr;
                        p->samplerTexture = in.next();
                        if (!in.expect(">", errors)) return nullptr;
                    } else {
                        SamplerState state;
                        std::uint32_t value;
                        const std::string v = in.next();
                        if (!samplerStateOf(key, state) || !stateValueOf(v, value)) {
                            errors +=
                                "sampler '" + name + "': unknown state " + key + " = " + v + "\n";
                            return nullptr;
                        }
                        p->states.emplace_back(state, value);
                    }
                    if (!in.expect(";", errors)) return nullptr;
                }
                if (!in.expect("}", errors)) return nullptr;
            }
            if (!in.expect(";", errors)) return nullptr;
        } else if (word == "technique") {
            Technique t;
            t.name = in.next();
            if (!in.expect("{", errors)) return nullptr;
            while (in.peek() == "pass") {
                in.next();
                Pass pass;
                pass.info.name = in.next();
                if (!in.expect("{", errors)) return nullptr;
                while (in.peek() != "}" && !in.atEnd()) {
                    const std::string stage = in.next();
                    if ((stage != "VertexShader" && stage != "PixelShader") ||
                        !in.expect("=", errors) || !in.expect("compile", errors)) {
                        errors += "pass '" + pass.info.name + "': bad assignment '" + stage + "'\n";
                        return nullptr;
                    }
                    const std::string profile = in.next();
                    const std::string entry = in.next();
                    if (!in.expect("(", errors) || !in.expect(")", errors) ||
                        !in.expect(";", errors))
                        return nullptr;
                    const bool vertex = stage == "VertexShader";
                    auto shader =
                        Shader::compile(device, vertex ? ShaderStage::Vertex : ShaderStage::Pixel,
                                        glsl, entry, errors);
                    if (!shader) return nullptr;
                    if (vertex) {
                        pass.info.vertexEntry = entry, pass.info.vertexProfile = profile;
                        pass.vertex = std::move(shader);
                    } else {
                        pass.info.pixelEntry = entry, pass.info.pixelProfile = profile;
                        pass.pixel = std::move(shader);
                    }
                }
                if (!in.expect("}", errors)) return nullptr;
                if ((pass.vertex || pass.pixel) &&
                    !device.programFor(pass.vertex.get(), pass.pixel.get())) {
                    errors += "pass '" + pass.info.name + "': the stages do not link\n";
                    return nullptr;
                }
                t.passes.push_back(std::move(pass));
            }
            if (!in.expect("}", errors)) return nullptr;
            effect->techniques_.push_back(std::move(t));
        } else {
            errors += "effect block: unexpected '" + word + "'\n";
            return nullptr;
        }
    }
    if (effect->techniques_.empty()) {
        errors += "effect has no technique\n";
        return nullptr;
    }
    return effect;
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

bool Effect::setTechnique(std::string_view name) {
    for (Technique& t : techniques_)
        if (t.name == name) {
            current_ = &t;
            return true;
        }
    return false;
}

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
    if (!begun_ || !current_ || index >= current_->passes.size()) return false;
    if (device_.tracing()) device_.trace("pass " + current_->name + " " + std::to_string(index));
    Pass& pass = current_->passes[index];
    if (!pass.vertex && !pass.pixel) return true; // keeps whatever is bound

    device_.setVertexShader(pass.vertex.get());
    device_.setPixelShader(pass.pixel.get());
    const unsigned program = device_.programFor(pass.vertex.get(), pass.pixel.get());
    glUseProgram(program);
    for (auto& [name, p] : parameters_) {
        const int loc = device_.uniformLocation(program, name.c_str());
        if (loc < 0) continue; // not read by this pass
        switch (p.type) {
        case ParameterType::FloatScalar:
            glUniform1f(loc, p.values[0]);
            break;
        case ParameterType::Vector2:
            glUniform2fv(loc, 1, p.values);
            break;
        case ParameterType::Vector3:
            glUniform3fv(loc, 1, p.values);
            break;
        case ParameterType::Vector4:
            glUniform4fv(loc, 1, p.values);
            break;
        case ParameterType::Matrix4:
            glUniformMatrix4fv(loc, 1, GL_TRUE, p.values);
            break;
        case ParameterType::Sampler:
            glUniform1i(loc, p.samplerRegister < 0 ? 0 : p.samplerRegister);
            if (p.samplerRegister < 0) break;
            if (!p.samplerTexture.empty()) {
                const Parameter* t = find(p.samplerTexture);
                device_.setTexture(p.samplerRegister, t ? t->texture.get() : nullptr);
            }
            for (const auto& [state, value] : p.states)
                device_.setSamplerState(p.samplerRegister, state, value);
            break;
        case ParameterType::Texture:
            break;
        }
    }
    return true;
}

bool Effect::endPass() {
    return begun_;
}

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
    if (!p || p->type == ParameterType::Sampler || p->type == ParameterType::Texture) return false;
    p->values[0] = value;
    return true;
}

bool Effect::setVector(std::string_view name, const Vector4& value) {
    Parameter* p = find(name);
    if (!p || p->type == ParameterType::Matrix4 || p->type == ParameterType::Sampler ||
        p->type == ParameterType::Texture)
        return false;
    p->values[0] = value.x, p->values[1] = value.y, p->values[2] = value.z, p->values[3] = value.w;
    return true;
}

bool Effect::setMatrix(std::string_view name, const Matrix& value) {
    Parameter* p = find(name);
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
    p->texture = texture ? texture->shared_from_this() : nullptr;
    return true;
}

std::vector<std::string> Effect::techniqueNames() const {
    std::vector<std::string> names;
    for (const Technique& t : techniques_) names.push_back(t.name);
    return names;
}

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

int Effect::samplerRegister(std::string_view name) const {
    const Parameter* p = find(name);
    return p ? p->samplerRegister : -1;
}

} // namespace tarvo::gfx
