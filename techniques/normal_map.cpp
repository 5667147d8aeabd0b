#include "techniques/normal_map.h"

#include "techniques/bind_target.h"

namespace tarvo::techniques {

void generateNormalMap(gfx::Device& device, GraphicsResources& r) {
    // A sprite of its own, for this one draw.
    gfx::SpritePtr sprite = gfx::createSprite(device);
    RenderTarget& target = r.normalMapTarget;
    bindTarget(device, {.colour = target.surface.get(), .depth = target.depthSurface.get()});
    clearTarget(device, 0x00000000);

    if (!selectTechnique(r.effects, r.effects.normalMap.get(), "NormalMapShader",
                         "Error - normalMap", "normalMap pass 0"))
        return;
    gfx::Effect& effect = *r.effects.normalMap;
    effect.begin(nullptr, 0);
    effect.setVector("lightness", lightness);
    effect.setTexture("BaseMap", r.baseMap.get());
    sprite->begin(gfx::spriteAlphaBlend);
    // The pass starts after the sprite's own set-up, so its quad is shaded by the pass.
    effect.beginPass(0);
    const gfx::Rect source{0, 0, 256, 256};
    const gfx::Vector3 position{0.0f, 0.0f, 0.0f};
    sprite->draw(r.baseMap.get(), &source, nullptr, &position, 0xFFFFFFFF);
    sprite->end();
    effect.endPass();
    effect.end();

    bindTarget(device, {.colour = r.savedBackBuffer.get(), .depth = r.savedDepthSurface.get()});
}

} // namespace tarvo::techniques
