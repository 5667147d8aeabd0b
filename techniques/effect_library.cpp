#include "techniques/effect_library.h"

#include <cstdlib>

#include "assets/asset_table.h"
#include "platform/window/message_box.h"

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

void createEffects(gfx::Device& device, Effects& effects,
                   const std::array<std::optional<std::string_view>, 4>& sources) {
    EffectFailure failure;
    if (!buildEffects(device, sources, effects, failure))
        fatalMessage(failure.text.c_str(), failure.caption.c_str());
}

void releaseEffects(Effects& effects) {
    for (const EffectEntry& entry : effectTable) (effects.*entry.effect).reset();
}

void selectTechnique(gfx::Effect& effect, const char* technique, const char* text,
                     const char* caption) {
    if (!effect.setTechnique(technique)) fatalMessage(text, caption);
}

void fatalMessage(const char* text, const char* caption) {
    platform::showMessage(text, caption);
    std::_Exit(0);
}

} // namespace tarvo::techniques
