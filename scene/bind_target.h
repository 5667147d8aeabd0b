#pragma once
// Binding a target for the passes of a frame (also used by the normal-map generation).
#include "platform/gfx/device.h"
#include "platform/gfx/render_target.h"

namespace tarvo::scene {

// Lighting and light 0 off, `colour` and `depth` as the target, stage 0 emptied; with
// `flag` 1, `texture` (the target's own) then goes on stage 0.
void bindTarget(gfx::Device& device, gfx::Surface* colour, gfx::DepthSurface* depth,
                gfx::Texture* texture, int flag);

// Binds a render target and clears its colour to `colour` and its depth to 1.
void bindAndClear(gfx::Device& device, const gfx::RenderTarget& target, gfx::Argb colour, int flag);

// Clears colour and depth of whatever is bound: depth 1, stencil untouched.
void clearTarget(gfx::Device& device, gfx::Argb colour);

} // namespace tarvo::scene
