#pragma once
// The four effects: built from the embedded sources whenever the graphics resources
// are created, released with them, addressed by technique and parameter names.
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/gfx/effect.h"

namespace tarvo::techniques {

struct Effects {
    std::unique_ptr<gfx::Effect> bumpMapping;
    std::unique_ptr<gfx::Effect> depthofField;
    std::unique_ptr<gfx::Effect> normalMap;
    std::unique_ptr<gfx::Effect> frameShader;
};

// Creation order, embedded source and the caption of a build failure.
struct EffectEntry {
    std::unique_ptr<gfx::Effect> Effects::*effect;
    const char* asset;
    const char* caption;
};
inline constexpr std::array<EffectEntry, 4> kEffectTable = {{
    {&Effects::bumpMapping, "effects/bumpMapping.fx", "D3DXCreateEffectFromFile - bumpMapping"},
    {&Effects::depthofField, "effects/depthofField.fx", "D3DXCreateEffectFromFile - depthofField"},
    {&Effects::normalMap, "effects/normalMap.fx", "D3DXCreateEffectFromFile - normalMap"},
    {&Effects::frameShader, "effects/frameShader.fx", "D3DXCreateEffectFromFile - frameShader"},
}};

// Why an effect could not be built or a pass could not select its technique: the text and
// caption of the message box the shell shows before it ends the process.
struct EffectFailure {
    std::string text;
    std::string caption;
};

// The embedded sources, looked up in the asset table.
std::array<std::optional<std::string_view>, 4> embeddedEffectSources();

// Effect creation of the resource routine: builds the effects in table order from
// `sources` (an empty entry: no source). False at the first that does not build, with its
// error text (or "Effect file not found") and its caption in `failure`; the effects built
// before it stay in `effects`.
bool createEffects(
    gfx::Device& device, Effects& effects, EffectFailure& failure,
    const std::array<std::optional<std::string_view>, 4>& sources = embeddedEffectSources());

// Releases bumpMapping, depthofField, normalMap and frameShader, in that order.
void releaseEffects(Effects& effects);

// How a pass routine uses an effect: which effect, the technique it selects, and the text
// and caption of the message when that technique cannot be selected.
struct TechniqueUse {
    std::unique_ptr<gfx::Effect> Effects::*effect;
    const char* technique;
    const char* failureText;
    const char* failureCaption;
};
inline constexpr TechniqueUse kLitBoxTechnique = {&Effects::bumpMapping, "SpecularBumpMapping",
                                                  "Error", "SpecularBumpMapping - SetTechnique"};
// The depth-of-field passes and the depth pass.
inline constexpr TechniqueUse kDepthOfFieldTechnique = {&Effects::depthofField, "DepthofField",
                                                        "Error", "SetTechnique"};
inline constexpr TechniqueUse kNormalMapTechnique = {&Effects::normalMap, "NormalMapShader",
                                                     "Error - normalMap", "normalMap pass 0"};
inline constexpr TechniqueUse kFrameTechnique = {&Effects::frameShader, "FrameShader",
                                                 "Error - frameShader", "frameShader"};

// SetTechnique of a pass routine: the effect with the use's technique selected, or null
// with the use's text and caption in `failure` (also when the effect was never built).
gfx::Effect* selectTechnique(const Effects& effects, const TechniqueUse& use,
                             EffectFailure& failure);

// One effect pass in the order every pass routine keeps: SetTechnique, Begin with flags 0,
// `setParameters(effect)`, BeginPass(pass), `draw()`, EndPass, End. False, with nothing
// begun or drawn, when the technique cannot be selected.
template <class SetParameters, class Draw>
bool runEffectPass(const Effects& effects, const TechniqueUse& use, unsigned pass,
                   EffectFailure& failure, SetParameters&& setParameters, Draw&& draw) {
    gfx::Effect* effect = selectTechnique(effects, use, failure);
    if (!effect) return false;
    effect->begin(nullptr, 0);
    setParameters(*effect);
    effect->beginPass(pass);
    draw();
    effect->endPass();
    effect->end();
    return true;
}

} // namespace tarvo::techniques
