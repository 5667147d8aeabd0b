#include "techniques/effect_library.h"

#include "assets/asset_table.h"

namespace tarvo::techniques {

bool buildEffects(gfx::Device& device,
                  const std::array<std::optional<std::string_view>, 4>& sources, Effects& effects,
                  EffectFailure& failure) {
    for (std::size_t i = 0; i < effectTable.size(); ++i) {
        const EffectEntry& entry = effectTable[i];
        std::string errors;
        std::unique_ptr<gfx::Effect> effect;
        if (sources[i]) effect = gfx::Effect::create(device, *sources[i], errors);
        if (!effect) {
            failure.text = sources[i] ? errors : "Effect file not found";
            failure.caption = entry.caption;
            return false;
        }
        effects.*entry.effect = std::move(effect);
    }
    return true;
}

std::array<std::optional<std::string_view>, 4> embeddedEffectSources() {
    std::array<std::optional<std::string_view>, 4> sources;
    for (std::size_t i = 0; i < effectTable.size(); ++i)
        if (const assets::Asset* a = assets::find(effectTable[i].asset))
            sources[i] = std::string_view(reinterpret_cast<const char*>(a->data), a->size);
    return sources;
}

bool createEffects(gfx::Device& device, Effects& effects, const EffectFailureHandler& onFailure,
                   const std::array<std::optional<std::string_view>, 4>& sources) {
    effects.onFailure = onFailure;
    EffectFailure failure;
    if (buildEffects(device, sources, effects, failure)) return true;
    if (onFailure) onFailure(failure.text.c_str(), failure.caption.c_str());
    return false;
}

void releaseEffects(Effects& effects) {
    for (const EffectEntry& entry : effectTable) (effects.*entry.effect).reset();
}

bool selectTechnique(const Effects& effects, gfx::Effect* effect, const char* technique,
                     const char* text, const char* caption) {
    if (!effect) return false; // its build failed and was reported then
    if (effect->setTechnique(technique)) return true;
    if (effects.onFailure) effects.onFailure(text, caption);
    return false;
}

} // namespace tarvo::techniques
