/*
 * Builds, releases and selects the four effects through kEffectTable's member pointers, so one
 * table fixes order, source asset and failure caption for all of them. createEffects stops at the
 * first failure and leaves the earlier effects in place, which releaseEffects then resets like the
 * rest.
 */
#include "techniques/effect_library.h"

#include "assets/asset_table.h"

namespace tarvo::techniques {

bool createEffects(gfx::Device& device, Effects& effects, EffectFailure& failure,
                   const std::array<std::optional<std::string_view>, 4>& sources) {
    for (std::size_t i = 0; i < kEffectTable.size(); ++i) {
        const EffectEntry& entry = kEffectTable[i];
        std::string errors;
        std::unique_ptr<gfx::Effect> effect;
        if (sources[i]) effect = gfx::Effect::create(device, *sources[i], errors);
        if (!effect) {
            // A source that fails to build carries the builder's error text; a missing source gets
            // the fixed text.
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
    for (std::size_t i = 0; i < kEffectTable.size(); ++i)
        if (const assets::Asset* a = assets::find(kEffectTable[i].asset))
            sources[i] = std::string_view(reinterpret_cast<const char*>(a->data), a->size);
    return sources;
}

void releaseEffects(Effects& effects) {
    for (const EffectEntry& entry : kEffectTable) (effects.*entry.effect).reset();
}

gfx::Effect* selectTechnique(const Effects& effects, const TechniqueUse& use,
                             EffectFailure& failure) {
    gfx::Effect* effect = (effects.*use.effect).get();
    // A null effect, from a failed or never-run build, fails the same way as a technique the
    // effect lacks.
    if (effect && effect->setTechnique(use.technique)) return effect;
    failure = {use.failureText, use.failureCaption};
    return nullptr;
}

} // namespace tarvo::techniques
