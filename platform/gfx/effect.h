#pragma once
// Effects: GLSL shader functions with global parameters, plus a technique block that
// names techniques, passes, the entry of each stage and the samplers' registers and
// states. The block sits in a comment that opens with "/* effect" so the rest of the
// file is plain GLSL; code for one stage only is wrapped in #ifdef TARVO_VERTEX or
// #ifdef TARVO_PIXEL. Example:
//
//   /* effect
//   texture Frame;
//   sampler FrameSampler : register(s0) = sampler_state { Texture = <Frame>; MagFilter = LINEAR; };
//   technique FrameShader { pass p0 { PixelShader = compile ps_2_0 FramePS(); } }
//   */
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gfx/effect_block.h"
#include "platform/gfx/math.h"
#include "platform/gfx/resources.h"
#include "platform/gfx/shader.h"
#include "platform/gfx/types.h"

namespace tarvo::gfx {

class Device;

class Effect {
  public:
    // Null and the error text (parse errors or the compiler's log) on failure.
    static std::unique_ptr<Effect> create(Device& device, std::string_view source,
                                          std::string& errors);
    ~Effect();
    Effect(const Effect&) = delete;
    Effect& operator=(const Effect&) = delete;

    bool setTechnique(std::string_view name);
    // Saves the device state that the technique changes; `passes` may be null.
    bool begin(unsigned* passes, std::uint32_t flags);
    // Binds the pass's shaders (a pass naming no shader keeps what is bound; one naming
    // only a pixel shader uses the fixed-function vertex stage), uploads the parameters
    // and applies the samplers' own states.
    bool beginPass(unsigned pass);
    bool endPass();
    // Restores what begin() saved.
    bool end();

    bool setFloat(std::string_view name, float value);
    bool setVector(std::string_view name, const Vector4& value);
    bool setMatrix(std::string_view name, const Matrix& value);
    bool setMatrixTranspose(std::string_view name, const Matrix& value);
    bool setTexture(std::string_view name, Texture* texture);

    // Introspection.
    using PassInfo = gfx::PassInfo;
    std::vector<std::string> techniqueNames() const;
    std::vector<PassInfo> passes(std::string_view technique) const;
    bool parameterType(std::string_view name, ParameterType& type) const;
    // Register of a sampler parameter, -1 when none.
    int samplerRegister(std::string_view name) const;

  private:
    struct Parameter {
        ParameterType type = ParameterType::FloatScalar;
        float values[16] = {};
        TexturePtr texture;
        int samplerRegister = -1;
        std::string samplerTexture;                                 // sampler_state Texture = <...>
        std::vector<std::pair<SamplerState, std::uint32_t>> states; // sampler_state values
    };
    struct Pass {
        PassInfo info;
        std::unique_ptr<Shader> vertex, pixel;
    };
    struct Technique {
        std::string name;
        std::vector<Pass> passes;
    };
    struct Saved {
        Shader* vertex = nullptr;
        Shader* pixel = nullptr;
        std::vector<std::pair<int, Texture*>> textures;
        std::vector<std::pair<int, std::pair<SamplerState, std::uint32_t>>> states;
    };

    explicit Effect(Device& device) : device_(device) {}
    void addParameters(const EffectDesc& desc);
    // Compiles the pass's stages from `glsl` and links them; false with the log in `errors`.
    bool buildPass(const PassInfo& info, const std::string& glsl, Pass& pass, std::string& errors);
    Parameter* find(std::string_view name);
    const Parameter* find(std::string_view name) const;

    Device& device_;
    std::map<std::string, Parameter, std::less<>> parameters_;
    std::vector<Technique> techniques_;
    Technique* current_ = nullptr;
    bool begun_ = false;
    Saved saved_;
};

} // namespace tarvo::gfx
