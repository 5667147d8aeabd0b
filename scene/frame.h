#pragma once
// One frame: the scene into the scene target, its depth, the depth-of-field chain,
// the vignette onto the back buffer, the curtains, present.
#include "music/player.h"
#include "platform/clock/random.h"
#include "platform/gfx/device.h"
#include "scene/gear_field.h"
#include "scene/opening.h"
#include "techniques/graphics_resources.h"
#include "techniques/transforms.h"

namespace tarvo::scene {

// The scene's state for the whole run; a device reset leaves it alone.
struct FrameState {
    float sceneClock = 0.0f; // radians; the common spin of the gears and the lit box
    bool normalMapReady = false;
    bool musicStarted = false;
    GearField gearField;
    OpeningState opening;
    // The matrices the last world transform and camera left, read by the effect passes.
    techniques::Transforms transforms;
};

struct FrameContext {
    gfx::Device& device;
    techniques::GraphicsResources& resources;
    platform::Random& random;
    float frameTime;       // seconds
    music::Player& player; // the demo's music, started on the first frame
};

inline constexpr gfx::Argb kSceneClear = 0x00666666;
inline constexpr gfx::Argb kBlurClear = 0x00000000;
inline constexpr gfx::Argb kBackBufferClear = 0xFF000000;

// False, with `failure` filled, when a pass cannot select its technique; the frame stops
// there and presents nothing.
bool renderFrame(const FrameContext& context, FrameState& state,
                 techniques::EffectFailure& failure);

// After the graphics resources are made again, the next frame generates the normal map.
inline void resourcesRecreated(FrameState& state) {
    state.normalMapReady = false;
}

} // namespace tarvo::scene
