#include "platform/gfx/effect_block.h"

#include <cctype>
#include <regex>

namespace tarvo::gfx {

namespace {

// Tokens of the technique block: words, numbers and single punctuation characters.
class BlockReader {
  public:
    explicit BlockReader(std::string_view text) : text_(text) {}

    // Returns an empty string at the end of the text, so an expect() there reports "found ''". A
    // character that is not a word character is returned alone, so "<Frame>;" yields "<", "Frame",
    // ">" and ";".
    std::string next() {
        skipSpace();
        if (pos_ >= text_.size()) return {};
        const std::size_t start = pos_;
        // Post-increment returns the one character and moves past it in the same step.
        if (!isWordCharacter(text_[pos_])) return std::string(text_.substr(pos_++, 1));
        while (pos_ < text_.size() && isWordCharacter(text_[pos_])) ++pos_;
        return std::string(text_.substr(start, pos_ - start));
    }
    // Saves pos_ before next() skips whitespace, so the spaces are skipped again on the real read
    // and the position is left exactly as it was.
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
    // Each of `tokens` in turn; stops at the first that is not there.
    bool expectAll(std::initializer_list<std::string_view> tokens, std::string& errors) {
        for (std::string_view token : tokens)
            if (!expect(token, errors)) return false;
        return true;
    }
    bool atEnd() {
        skipSpace();
        return pos_ >= text_.size();
    }

  private:
    // The '.' counts as a word character, so a number such as "1.0" stays one token; "ps_2_0" is
    // one token because '_' counts too.
    static bool isWordCharacter(char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.';
    }
    // Only "//" line comments are skipped, up to but not including the newline, which the next
    // turn of the loop then consumes as whitespace.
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

// The value of `key` in a table of names, or false when it is not there.
template <class Value, std::size_t N>
bool lookUp(const std::pair<const char*, Value> (&table)[N], std::string_view key, Value& value) {
    // Linear, case-sensitive search; `value` is left untouched when the key is missing, so callers
    // test the result before using it.
    for (const auto& [name, v] : table)
        if (key == name) {
            value = v;
            return true;
        }
    return false;
}

// The state and value names are looked up in separate tables, so each key and each word is checked
// only against its own list.
constexpr std::pair<const char*, SamplerState> kSamplerStates[] = {
    {"MagFilter", SamplerState::MagFilter},
    {"MinFilter", SamplerState::MinFilter},
    {"MipFilter", SamplerState::MipFilter},
    {"AddressU", SamplerState::AddressU},
    {"AddressV", SamplerState::AddressV}};

constexpr std::pair<const char*, std::uint32_t> kStateValues[] = {
    {"NONE", FilterNone},  {"POINT", FilterPoint},    {"LINEAR", FilterLinear},
    {"WRAP", AddressWrap}, {"MIRROR", AddressMirror}, {"CLAMP", AddressClamp}};

constexpr std::pair<const char*, ParameterType> kUniformTypes[] = {
    {"float", ParameterType::FloatScalar}, {"vec2", ParameterType::Vector2},
    {"vec3", ParameterType::Vector3},      {"vec4", ParameterType::Vector4},
    {"mat4", ParameterType::Matrix4},      {"sampler2D", ParameterType::Sampler}};

// The GLSL uniforms, in source order.
bool readUniforms(const std::string& text, EffectDesc& desc, std::string& errors) {
    // Matches only the plain form "uniform TYPE NAME;", for example "uniform sampler2D Frame;"; a
    // declaration with a qualifier or an array size does not match and is not recorded.
    static const std::regex uniformPattern(R"(uniform\s+(\w+)\s+(\w+)\s*;)");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), uniformPattern);
         it != std::sregex_iterator(); ++it) {
        EffectDesc::Parameter p{.name = (*it)[2].str()};
        // An unknown type ends the parse, so every recorded parameter has one of the six types in
        // kUniformTypes.
        if (!lookUp(kUniformTypes, (*it)[1].str(), p.type)) {
            errors += "unsupported parameter type '" + (*it)[1].str() + "'\n";
            return false;
        }
        desc.parameters.push_back(std::move(p));
    }
    return true;
}

bool isSamplerParameter(const EffectDesc& desc, std::string_view name) {
    // Searches from the back so that the latest declaration of a name decides. After "uniform
    // sampler2D Frame;" and "texture Frame;", Frame counts as a Texture and a "sampler Frame" is
    // rejected.
    for (auto p = desc.parameters.rbegin(); p != desc.parameters.rend(); ++p)
        if (p->name == name) return p->type == ParameterType::Sampler;
    return false;
}

// texture NAME ;
bool parseTexture(BlockReader& in, EffectDesc& desc, std::string& errors) {
    // Block textures go after all the uniforms, which makes them the later and therefore winning
    // entries for any shared name.
    desc.parameters.push_back({.name = in.next(), .type = ParameterType::Texture});
    return in.expect(";", errors);
}

// KEY = VALUE ; or Texture = <NAME> ;
bool parseSamplerAssignment(BlockReader& in, EffectDesc::Sampler& sampler, std::string& errors) {
    const std::string key = in.next();
    if (!in.expect("=", errors)) return false;
    // The texture name sits between '<' and '>', which are separate one-character tokens.
    if (key == "Texture") {
        if (!in.expect("<", errors)) return false;
        sampler.texture = in.next();
        return in.expectAll({">", ";"}, errors);
    }
    SamplerState state;
    std::uint32_t value;
    const std::string word = in.next();
    // A key outside kSamplerStates or a word outside kStateValues, for example "MagFilter =
    // ANISO", gives one error naming both.
    if (!lookUp(kSamplerStates, key, state) || !lookUp(kStateValues, word, value)) {
        errors += "sampler '" + sampler.name + "': unknown state " + key + " = " + word + "\n";
        return false;
    }
    sampler.states.emplace_back(state, value);
    return in.expect(";", errors);
}

// sampler NAME : register ( sN ) [= sampler_state { assignments }] ;
bool parseSampler(BlockReader& in, EffectDesc& desc, std::string& errors) {
    EffectDesc::Sampler sampler{.name = in.next()};
    if (!isSamplerParameter(desc, sampler.name)) {
        errors += "sampler '" + sampler.name + "' is not a sampler2D uniform\n";
        return false;
    }
    if (!in.expectAll({":", "register", "("}, errors)) return false;
    const std::string reg = in.next();
    // Accepts exactly 's' and one digit below kStageCount. "s0" gives register 0; "s10" fails on
    // its length and "S0" fails on its case.
    if (reg.size() != 2 || reg[0] != 's' || reg[1] < '0' || reg[1] >= '0' + kStageCount) {
        errors += "sampler '" + sampler.name + "': bad register '" + reg + "'\n";
        return false;
    }
    sampler.samplerRegister = reg[1] - '0';
    if (!in.expect(")", errors)) return false;
    // The sampler_state part is optional. Without it the sampler keeps no states and an empty
    // texture name, and the closing ';' follows directly.
    if (in.peek() == "=") {
        in.next();
        if (!in.expectAll({"sampler_state", "{"}, errors)) return false;
        // Also stops at the end of the text, so a missing '}' ends in the expect() below rather
        // than in an endless loop.
        while (in.peek() != "}" && !in.atEnd())
            if (!parseSamplerAssignment(in, sampler, errors)) return false;
        if (!in.expect("}", errors)) return false;
    }
    desc.samplers.push_back(std::move(sampler));
    return in.expect(";", errors);
}

// VertexShader = compile PROFILE ENTRY ( ) ; or the same for PixelShader
bool parseStage(BlockReader& in, PassInfo& pass, std::string& errors) {
    const std::string stage = in.next();
    // Short-circuit evaluation means a wrong stage name is reported without reading on. A missing
    // '=' or "compile" adds the expect() message as well as the "bad assignment" line.
    if ((stage != "VertexShader" && stage != "PixelShader") || !in.expect("=", errors) ||
        !in.expect("compile", errors)) {
        errors += "pass '" + pass.name + "': bad assignment '" + stage + "'\n";
        return false;
    }
    const bool vertex = stage == "VertexShader";
    (vertex ? pass.vertexProfile : pass.pixelProfile) = in.next();
    (vertex ? pass.vertexEntry : pass.pixelEntry) = in.next();
    return in.expectAll({"(", ")", ";"}, errors);
}

// pass NAME { stages }
bool parsePass(BlockReader& in, EffectDesc::Technique& technique, std::string& errors) {
    // Consumes the "pass" keyword that parseTechnique has already seen with peek().
    in.next();
    PassInfo pass{.name = in.next()};
    if (!in.expect("{", errors)) return false;
    while (in.peek() != "}" && !in.atEnd())
        if (!parseStage(in, pass, errors)) return false;
    technique.passes.push_back(std::move(pass));
    return in.expect("}", errors);
}

// technique NAME { passes }
bool parseTechnique(BlockReader& in, EffectDesc& desc, std::string& errors) {
    EffectDesc::Technique technique{.name = in.next()};
    if (!in.expect("{", errors)) return false;
    // Only "pass" continues the loop; any other token must be the closing '}', otherwise expect()
    // fails.
    while (in.peek() == "pass")
        if (!parsePass(in, technique, errors)) return false;
    desc.techniques.push_back(std::move(technique));
    return in.expect("}", errors);
}

bool parseBlock(BlockReader& in, EffectDesc& desc, std::string& errors) {
    while (!in.atEnd()) {
        const std::string word = in.next();
        bool parsed;
        if (word == "texture") {
            parsed = parseTexture(in, desc, errors);
        } else if (word == "sampler") {
            parsed = parseSampler(in, desc, errors);
        } else if (word == "technique") {
            parsed = parseTechnique(in, desc, errors);
        } else {
            errors += "effect block: unexpected '" + word + "'\n";
            parsed = false;
        }
        if (!parsed) return false;
    }
    // Textures and samplers alone are not enough; a block with no technique is rejected even
    // though every declaration in it parsed.
    if (desc.techniques.empty()) {
        errors += "effect has no technique\n";
        return false;
    }
    return true;
}

} // namespace

bool parseEffectSource(std::string_view source, EffectDesc& desc, std::string& errors) {
    const std::string text(source);
    if (!readUniforms(text, desc, errors)) return false;

    constexpr std::string_view opening = "/* effect";
    const std::size_t open = text.find(opening);
    // When the opening is missing, `close` is set to npos too, so one test covers both a missing
    // opening and a missing close.
    const std::size_t close = open == std::string::npos ? open : text.find("*/", open);
    if (close == std::string::npos) {
        errors += "effect block \"/* effect ... */\" not found\n";
        return false;
    }
    // The GLSL: the block becomes spaces, its line breaks stay.
    desc.glsl = text;
    for (std::size_t i = open; i < close + 2; ++i)
        if (text[i] != '\n') desc.glsl[i] = ' ';

    const std::size_t start = open + opening.size();
    BlockReader in(std::string_view(text).substr(start, close - start));
    return parseBlock(in, desc, errors);
}

} // namespace tarvo::gfx
