#pragma once
// Binding a target for a pass: the frame's targets and the normal map's.
#include "platform/gfx/device.h"
#include "platform/gfx/render_target.h"

namespace tarvo::techniques {

struct BindTargetOptions {
    gfx::Surface* colour = nullptr;
    gfx::DepthSurface* depth = nullptr;
    // Goes on stage 0 after the stage is emptied; null leaves it empty.
    gfx::Texture* stage0 = nullptr;
};

// Lighting and light 0 off, then the colour and depth surfaces and stage 0.
void bindTarget(gfx::Device& device, const BindTargetOptions& binding);

// What a bound render target leaves on stage 0.
enum class Stage0 { Empty, OwnTexture };

// Binds a render target and clears its colour to `colour` and its depth to 1.
void bindAndClear(gfx::Device& device, const gfx::RenderTarget& target, gfx::Argb colour,
                  Stage0 stage0);

// Clears colour and depth of whatever is bound: depth 1, stencil untouched.
void clearTarget(gfx::Device& device, gfx::Argb colour);

} // namespace tarvo::techniques
