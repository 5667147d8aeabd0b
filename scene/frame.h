#pragma once
// One frame: the scene into the scene target, its depth, the depth-of-field chain,
// the vignette onto the back buffer, the curtains, present.
#include "platform/clock/random.h"
#include "platform/gfx/device.h"
#include "scene/gear_field.h"
#include "scene/opening.h"
#include "techniques/graphics_resources.h"

#include <cstdint>

namespace tarvo::scene {

// The scene's state for the whole run; a device reset leaves it alone.
struct FrameState {
    float sceneClock = 0.0f; // radians; the common spin of the gears and the lit box
    std::int32_t normalMapReady = 0;
    std::int32_t musicStarted = 0;
    GearField gearField;
    OpeningState opening;
};

struct FrameContext {
    gfx::Device& device;
    techniques::GraphicsResources& resources;
    platform::Random& random;
    float frameTime; // seconds
};

void renderFrame(const FrameContext& context, FrameState& state);

// Binds a colour surface and depth surface as the target; with `flag` 1 also puts
// `texture` on stage 0.
void bindTarget(gfx::Device& device, gfx::Surface* colour, gfx::DepthSurface* depth,
                gfx::Texture* texture, int flag);

// Binds a render target and clears its colour to `colour` and its depth to 1.
void bindAndClear(gfx::Device& device, const techniques::RenderTarget& target, gfx::Argb colour,
                  int flag);

} // namespace tarvo::scene
