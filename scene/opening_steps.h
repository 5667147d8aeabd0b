#pragma once
// The opening's two hooks in the frame: the curtains on the back buffer, and the lit box
// (with the title once it is at rest) in the scene target.
#include "platform/gfx/device.h"
#include "scene/opening.h"
#include "techniques/graphics_resources.h"
#include "techniques/transforms.h"

namespace tarvo::scene {

// Two black lines across the top and bottom edges, drawn with the width from before this
// frame's shrink; then the shrink.
void curtainStep(gfx::Device& device, techniques::GraphicsResources& resources, OpeningState& state,
                 float frameTime);

// The lit box placed and drawn through the lit box pass, then moved; the title step once
// the box is at rest. False, with `failure` filled, when the pass cannot select its
// technique; nothing moves then.
bool litBoxStep(gfx::Device& device, techniques::GraphicsResources& resources,
                techniques::Transforms& transforms, OpeningState& state, float sceneClock,
                float frameTime, techniques::EffectFailure& failure);

// The title image faded in over the top-left quarter of the scene target.
void titleStep(techniques::GraphicsResources& resources, OpeningState& state, float frameTime);

} // namespace tarvo::scene
