/*
 * Puts a target's surfaces in place for a pass with lighting off, and clears its colour and depth;
 * bindAndClear chains the two steps for a whole render target.
 */
#include "scene/bind_target.h"

namespace tarvo::scene {

void bindTarget(gfx::Device& device, gfx::Surface* colour, gfx::DepthSurface* depth,
                gfx::Texture* texture, int flag) {
    device.setRenderState(gfx::RenderState::lighting, 0);
    device.lightEnable(0, false);
    device.setRenderTarget(0, colour);
    device.setDepthStencilSurface(depth);
    // Stage 0 is emptied first, so any flag other than 1 leaves no texture bound there.
    device.setTexture(0, nullptr);
    if (flag == 1) device.setTexture(0, texture);
}

void bindAndClear(gfx::Device& device, const gfx::RenderTarget& target, gfx::Argb colour,
                  int flag) {
    bindTarget(device, target.surface.get(), target.depthSurface.get(), target.texture.get(), flag);
    clearTarget(device, colour);
}

void clearTarget(gfx::Device& device, gfx::Argb colour) {
    device.clear(gfx::clearTarget | gfx::clearZBuffer, colour, 1.0f, 0);
}

} // namespace tarvo::scene
