#include "techniques/normal_map.h"

#include "scene/bind_target.h"

namespace tarvo::techniques {

void generateNormalMap(gfx::Device& device, GraphicsResources& r) {
    // A sprite of its own, for this one draw.
    gfx::SpritePtr sprite = gfx::createSprite(device);
    RenderTarget& target = r.normalMapTarget;
    scene::bindTarget(device, target.surface.get(), target.depthSurface.get(), nullptr, 0);
    scene::clearTarget(device, 0x00000000);

    gfx::Effect& effect = *r.effects.normalMap;
    selectTechnique(effect, "NormalMapShader", "Error - normalMap", "normalMap pass 0");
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

    scene::bindTarget(device, r.savedBackBuffer.get(), r.savedDepthSurface.get(), nullptr, 0);
}

} // namespace tarvo::techniques
