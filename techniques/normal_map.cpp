#include "techniques/normal_map.h"

#include "techniques/bind_target.h"

namespace tarvo::techniques {

bool generateNormalMap(gfx::Device& device, GraphicsResources& r, EffectFailure& failure) {
    // A sprite of its own, for this one draw.
    gfx::SpritePtr sprite = gfx::createSprite(device);
    RenderTarget& target = r.normalMapTarget;
    bindTarget(device, {.colour = target.surface.get(), .depth = target.depthSurface.get()});
    clearTarget(device, 0x00000000);

    const auto setParameters = [&](gfx::Effect& effect) {
        effect.setVector("lightness", lightness);
        effect.setTexture("BaseMap", r.baseMap.get());
        // The pass starts after the sprite's own set-up, so its quad is shaded by the pass.
        sprite->begin(gfx::kSpriteAlphaBlend);
    };
    const auto draw = [&] {
        const gfx::Rect source{0, 0, 256, 256};
        const gfx::Vector3 position{0.0f, 0.0f, 0.0f};
        sprite->draw(r.baseMap.get(), &source, nullptr, &position, 0xFFFFFFFF);
        sprite->end();
    };
    if (!runEffectPass(r.effects, kNormalMapTechnique, 0, failure, setParameters, draw))
        return false;

    bindTarget(device, {.colour = r.savedBackBuffer.get(), .depth = r.savedDepthSurface.get()});
    return true;
}

} // namespace tarvo::techniques
