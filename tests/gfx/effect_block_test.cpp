// The effect source's declarations: parameters, samplers, techniques and passes read from
// good blocks, and the reason given for each kind of bad one. No device is needed.
#include "platform/gfx/effect_block.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>

namespace tarvo::gfx::testing {
namespace {

// The parameter types in their enumeration's order.
const char* typeName(ParameterType type) {
    // Indexed by the enumerator's value, so the list must follow the enumeration's order and
    // length.
    constexpr const char* kNames[] = {"float", "vec2",    "vec3",   "vec4",
                                      "mat4",  "sampler", "texture"};
    return kNames[static_cast<int>(type)];
}

// A test name from the case's "what" text.
template <class Case> std::string caseName(const ::testing::TestParamInfo<Case>& info) {
    std::string name = info.param.what;
    // Every character that is not a letter or digit becomes '_', as gtest test names need; "a
    // pixel-only pass" becomes a_pixel_only_pass.
    std::replace_if(
        name.begin(), name.end(), [](char c) { return !std::isalnum(c); }, '_');
    return name;
}

// One line each: "name:type" per parameter, "name@register<texture>state=value,..." per
// sampler, "technique{pass:vertexEntry/profile,pixelEntry/profile;...}" per technique.
std::string summary(const EffectDesc& d) {
    std::string s;
    // Each parameter is followed by a space, and empty sections leave bare separators, e.g. "| |
    // T{}" for a block with only a technique.
    for (const auto& p : d.parameters) s += p.name + ":" + typeName(p.type) + " ";
    s += "|";
    for (const auto& sm : d.samplers) {
        // A sampler without a texture prints "<>", as in "S@0<>".
        s += " " + sm.name + "@" + std::to_string(sm.samplerRegister) + "<" + sm.texture + ">";
        // States and values are printed as their enumeration numbers, in the order the container
        // holds them.
        for (const auto& [state, value] : sm.states)
            s += std::to_string(static_cast<int>(state)) + "=" + std::to_string(value) + ",";
    }
    s += " |";
    for (const auto& t : d.techniques) {
        s += " " + t.name + "{";
        for (const auto& p : t.passes)
            s += p.name + ":" + p.vertexEntry + "/" + p.vertexProfile + "," + p.pixelEntry + "/" +
                 p.pixelProfile + ";";
        s += "}";
    }
    return s;
}

struct GoodBlock {
    const char* what;
    const char* source;
    const char* expected; // summary()
};

class GoodBlocks : public ::testing::TestWithParam<GoodBlock> {};

TEST_P(GoodBlocks, AreReadAsDeclared) {
    const GoodBlock& c = GetParam();
    EffectDesc desc;
    std::string errors;
    ASSERT_TRUE(parseEffectSource(c.source, desc, errors)) << errors;
    // A successful parse must add nothing to errors.
    EXPECT_EQ(errors, "");
    EXPECT_EQ(summary(desc), c.expected);
}

// Sampler states are numbered MagFilter 0, MinFilter 1, MipFilter 2, AddressU 3,
// AddressV 4; values NONE 0, POINT 1, LINEAR 2, WRAP 1, MIRROR 2, CLAMP 3.
INSTANTIATE_TEST_SUITE_P(
    Cases, GoodBlocks,
    ::testing::Values(
        GoodBlock{"a pixel-only pass",
                  "vec4 F() { return vec4(1); }\n"
                  "/* effect technique T { pass p0 { PixelShader = compile ps_2_0 F(); } } */",
                  "| | T{p0:/,F/ps_2_0;}"},
        GoodBlock{"every uniform type, and a texture of the block",
                  "uniform float a; uniform vec2 b; uniform vec3 c;\nuniform vec4 d;\n"
                  "uniform mat4 e; uniform sampler2D f;\n"
                  "/* effect texture g; technique T { } */",
                  "a:float b:vec2 c:vec3 d:vec4 e:mat4 f:sampler g:texture | | T{}"},
        GoodBlock{"a sampler with its texture and states, comments between",
                  "uniform sampler2D S;\n/* effect\n texture Tex; // the image\n"
                  " sampler S : register(s2) = sampler_state {\n"
                  "  Texture = <Tex>; MagFilter = LINEAR; MinFilter = POINT;\n"
                  "  MipFilter = NONE; AddressU = CLAMP; AddressV = MIRROR;\n };\n"
                  " technique T { pass p0 { } }\n*/",
                  "S:sampler Tex:texture | S@2<Tex>0=2,1=1,2=0,3=3,4=2, | T{p0:/,/;}"},
        GoodBlock{"a sampler without states",
                  "uniform sampler2D S; /* effect sampler S : register(s0); technique T { } */",
                  "S:sampler | S@0<> | T{}"},
        GoodBlock{"two techniques, both stages, passes named freely",
                  "/* effect technique A { pass first { VertexShader = compile vs_2_0 V();\n"
                  "  PixelShader = compile ps_2_0 P(); } pass second { } }\n"
                  " technique B { pass p0 { PixelShader = compile ps_3_0 Q(); } } */",
                  "| | A{first:V/vs_2_0,P/ps_2_0;second:/,/;} B{p0:/,Q/ps_3_0;}"},
        GoodBlock{"a uniform declared again takes the later type",
                  "uniform float x; uniform vec4 x; /* effect technique T { } */",
                  "x:float x:vec4 | | T{}"}),
    caseName<GoodBlock>);

struct BadBlock {
    const char* what;
    const char* source;
    const char* error; // the last line of the reason
};

class BadBlocks : public ::testing::TestWithParam<BadBlock> {};

TEST_P(BadBlocks, AreRefusedWithTheReason) {
    const BadBlock& c = GetParam();
    EffectDesc desc;
    // Pre-filled to check that the parser appends to what the caller had rather than replacing it.
    std::string errors = "before\n";
    EXPECT_FALSE(parseEffectSource(c.source, desc, errors));
    // Added after what the caller had, one line each.
    ASSERT_EQ(errors.rfind("before\n", 0), 0u);
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors.back(), '\n');
    // The search starts at size - 2 to skip the trailing newline and find the one before it. For
    // "before\nX\n", last is 6 and substr(7) is "X\n". "before\n" makes sure an earlier newline
    // exists.
    const std::size_t last = errors.rfind('\n', errors.size() - 2);
    EXPECT_EQ(errors.substr(last + 1), std::string(c.error) + "\n") << errors;
}

// Each error is the last line written, so earlier lines from the same failure are not compared.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadBlocks,
    ::testing::Values(
        BadBlock{"no block", "vec4 F() { return vec4(1); }",
                 "effect block \"/* effect ... */\" not found"},
        BadBlock{"a block never closed", "/* effect technique T { }",
                 "effect block \"/* effect ... */\" not found"},
        BadBlock{"an unsupported uniform type", "uniform ivec2 n; /* effect technique T { } */",
                 "unsupported parameter type 'ivec2'"},
        BadBlock{"no technique", "/* effect texture t; */", "effect has no technique"},
        BadBlock{"an unknown declaration", "/* effect shader X; technique T { } */",
                 "effect block: unexpected 'shader'"},
        BadBlock{"a texture without its semicolon", "/* effect texture t technique T { } */",
                 "effect block: expected ';' but found 'technique'"},
        BadBlock{"a sampler over a float",
                 "uniform float s; /* effect sampler s : register(s0); technique T { } */",
                 "sampler 's' is not a sampler2D uniform"},
        BadBlock{"a sampler over nothing", "/* effect sampler s : register(s0); */",
                 "sampler 's' is not a sampler2D uniform"},
        BadBlock{"a register beyond the stages",
                 "uniform sampler2D s; /* effect sampler s : register(s3); technique T { } */",
                 "sampler 's': bad register 's3'"},
        BadBlock{"a register of the wrong kind",
                 "uniform sampler2D s; /* effect sampler s : register(c0); technique T { } */",
                 "sampler 's': bad register 'c0'"},
        BadBlock{"a sampler without register",
                 "uniform sampler2D s; /* effect sampler s : (s0); technique T { } */",
                 "effect block: expected 'register' but found '('"},
        BadBlock{"an unknown filter",
                 "uniform sampler2D s; /* effect sampler s : register(s0) = sampler_state "
                 "{ MagFilter = CUBIC; }; technique T { } */",
                 "sampler 's': unknown state MagFilter = CUBIC"},
        BadBlock{"an unknown state",
                 "uniform sampler2D s; /* effect sampler s : register(s0) = sampler_state "
                 "{ BorderColor = LINEAR; }; technique T { } */",
                 "sampler 's': unknown state BorderColor = LINEAR"},
        BadBlock{"a texture state without angle brackets",
                 "uniform sampler2D s; /* effect sampler s : register(s0) = sampler_state "
                 "{ Texture = t; }; technique T { } */",
                 "effect block: expected '<' but found 't'"},
        BadBlock{"a stage of a kind effects do not have",
                 "/* effect technique T { pass p0 { GeometryShader = compile gs_4_0 G(); } } */",
                 "pass 'p0': bad assignment 'GeometryShader'"},
        BadBlock{"a stage without compile",
                 "/* effect technique T { pass p0 { PixelShader = ps_2_0 F(); } } */",
                 "pass 'p0': bad assignment 'PixelShader'"},
        BadBlock{"an entry without parentheses",
                 "/* effect technique T { pass p0 { PixelShader = compile ps_2_0 F; } } */",
                 "effect block: expected '(' but found ';'"},
        BadBlock{"a technique not closed", "/* effect technique T { pass p0 { } */",
                 "effect block: expected '}' but found ''"}),
    caseName<BadBlock>);

TEST(EffectBlock, TheGlslKeepsEveryLineAndLosesTheBlock) {
    const std::string source = "uniform float a;\n/* effect\ntechnique T {\n}\n*/\nvec4 F();\n";
    EffectDesc desc;
    std::string errors;
    ASSERT_TRUE(parseEffectSource(source, desc, errors)) << errors;
    // Same length with newlines in the same places, so line numbers the GLSL compiler reports
    // match the source's lines.
    ASSERT_EQ(desc.glsl.size(), source.size());
    for (std::size_t i = 0; i < source.size(); ++i)
        EXPECT_EQ(desc.glsl[i] == '\n', source[i] == '\n') << i;
    EXPECT_EQ(desc.glsl.find("effect"), std::string::npos);
    EXPECT_EQ(desc.glsl.find("technique"), std::string::npos);
    // The text before the block is kept byte for byte.
    EXPECT_EQ(desc.glsl.substr(0, 17), "uniform float a;\n");
    // The text after the block stays at its original offset.
    EXPECT_EQ(desc.glsl.substr(source.find("vec4")), "vec4 F();\n");
}

} // namespace
} // namespace tarvo::gfx::testing
