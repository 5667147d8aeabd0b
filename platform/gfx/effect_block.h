#pragma once
// What an effect source declares, read without a device: its parameters (the GLSL
// uniforms and the block's textures), its samplers and its techniques and passes, from
// the technique block in the "/* effect ... */" comment (platform/gfx/effect.h shows
// one). Effect::create compiles and links what this describes.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/gfx/types.h"

namespace tarvo::gfx {

enum class ParameterType { FloatScalar, Vector2, Vector3, Vector4, Matrix4, Sampler, Texture };

// One pass: the entry and profile of each stage it compiles; an empty entry compiles none.
struct PassInfo {
    std::string name, vertexEntry, vertexProfile, pixelEntry, pixelProfile;
};

struct EffectDesc {
    struct Parameter {
        std::string name;
        ParameterType type = ParameterType::FloatScalar;
    };
    struct Sampler {
        std::string name; // a sampler2D parameter
        int samplerRegister = 0;
        std::string texture; // sampler_state Texture = <...>; empty when not given
        std::vector<std::pair<SamplerState, std::uint32_t>> states;
    };
    struct Technique {
        std::string name;
        std::vector<PassInfo> passes;
    };

    // The uniforms in source order, then the block's textures; a later one of the same
    // name replaces an earlier one.
    std::vector<Parameter> parameters;
    std::vector<Sampler> samplers;
    std::vector<Technique> techniques;
    // The source with the block blanked out and its line breaks kept, so that the
    // compiler's log names the lines of the file.
    std::string glsl;
};

// Reads `source` into `desc`. False, with one line per problem added to `errors`, when a
// uniform has a type effects do not support, or the block is missing, malformed or names
// no technique.
bool parseEffectSource(std::string_view source, EffectDesc& desc, std::string& errors);

} // namespace tarvo::gfx
