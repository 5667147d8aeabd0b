#pragma once
// The four effects: built from the embedded sources whenever the graphics resources
// are created, released with them, addressed by technique and parameter names.
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/gfx/effect.h"

namespace tarvo::techniques {

// What an effect that cannot be built, or a technique that cannot be selected, does
// besides stopping the pass: the shell shows `text` under `caption` and ends the process.
using EffectFailureHandler = std::function<void(const char* text, const char* caption)>;

struct Effects {
    std::unique_ptr<gfx::Effect> bumpMapping;
    std::unique_ptr<gfx::Effect> depthofField;
    std::unique_ptr<gfx::Effect> normalMap;
    std::unique_ptr<gfx::Effect> frameShader;
    EffectFailureHandler onFailure; // kept from creation for the passes; may be empty
};

// Creation order, embedded source and the caption of a build failure.
struct EffectEntry {
    std::unique_ptr<gfx::Effect> Effects::*effect;
    const char* asset;
    const char* caption;
};
inline constexpr std::array<EffectEntry, 4> effectTable = {{
    {&Effects::bumpMapping, "effects/bumpMapping.fx", "D3DXCreateEffectFromFile - bumpMapping"},
    {&Effects::depthofField, "effects/depthofField.fx", "D3DXCreateEffectFromFile - depthofField"},
    {&Effects::normalMap, "effects/normalMap.fx", "D3DXCreateEffectFromFile - normalMap"},
    {&Effects::frameShader, "effects/frameShader.fx", "D3DXCreateEffectFromFile - frameShader"},
}};

struct EffectFailure {
    std::string text;    // the build's error text, or "Effect file not found"
    std::string caption; // the effect's caption
};

// Builds the effects in table order from `sources` (an empty entry: no source); stops
// at the first failure. The effects built before it stay in `effects`.
bool buildEffects(gfx::Device& device,
                  const std::array<std::optional<std::string_view>, 4>& sources, Effects& effects,
                  EffectFailure& failure);

// The embedded sources, looked up in the asset table.
std::array<std::optional<std::string_view>, 4> embeddedEffectSources();

// Effect creation of the resource routine: builds the effects and keeps `onFailure` for
// the passes. A failed build hands its error text and the effect's caption to `onFailure`
// and returns false.
bool createEffects(
    gfx::Device& device, Effects& effects, const EffectFailureHandler& onFailure,
    const std::array<std::optional<std::string_view>, 4>& sources = embeddedEffectSources());

// Releases bumpMapping, depthofField, normalMap and frameShader, in that order.
void releaseEffects(Effects& effects);

// SetTechnique of a pass routine. False when `effect` was never built, or when the
// technique cannot be selected: then `text` and `caption` go to the effects' failure
// handler. The pass draws nothing after a false.
bool selectTechnique(const Effects& effects, gfx::Effect* effect, const char* technique,
                     const char* text, const char* caption);

} // namespace tarvo::techniques
