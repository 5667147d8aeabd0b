/*
 * Binds surfaces for a pass with fixed-function lighting off, and clears what is bound;
 * bindAndClear does both for one target and picks its own texture or nothing for stage 0.
 */
#include "techniques/bind_target.h"

namespace tarvo::techniques {

void bindTarget(gfx::Device& device, const BindTargetOptions& b) {
    device.setRenderState(gfx::RenderState::Lighting, 0);
    device.lightEnable(0, false);
    device.setRenderTarget(0, b.colour);
    device.setDepthStencilSurface(b.depth);
    // Emptied first, so the previous pass's texture never stays bound when none is given.
    device.setTexture(0, nullptr);
    if (b.stage0) device.setTexture(0, b.stage0);
}

void bindAndClear(gfx::Device& device, const gfx::RenderTarget& target, gfx::Argb colour,
                  Stage0 stage0) {
    bindTarget(device, {.colour = target.surface.get(),
                        .depth = target.depthSurface.get(),
                        .stage0 = stage0 == Stage0::OwnTexture ? target.texture.get() : nullptr});
    clearTarget(device, colour);
}

void clearTarget(gfx::Device& device, gfx::Argb colour) {
    device.clear(gfx::ClearTarget | gfx::ClearZBuffer, colour, 1.0f, 0);
}

} // namespace tarvo::techniques
