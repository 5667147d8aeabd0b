#pragma once
// The lit box through tangent-space bump mapping, and the depth pass that writes the
// scene's depth as grey levels for the depth-of-field chain.
#include "platform/gfx/device.h"
#include "techniques/graphics_resources.h"
#include "techniques/transforms.h"

#include <functional>

namespace tarvo::techniques {

// Constants of the lit box's lighting.
inline constexpr gfx::Vector4 kLightPosition = {0.0f, 0.0f, -1.0f, 0.0f};
inline constexpr gfx::Vector4 kEyePosition = {0.0f, 0.0f, -10.0f, 0.0f};
inline constexpr gfx::Vector4 kAmbientColour = {0.92f, 0.93f, 0.93f, 1.0f};
inline constexpr gfx::Vector4 kDiffuseColour = {0.84f, 0.86f, 0.89f, 1.0f};
inline constexpr gfx::Vector4 kSpecularColour = {1.0f, 0.95f, 0.67f, 1.0f};
inline constexpr float kKa = 0.4f, kKd = 0.8f, kKs = 0.8f;
inline constexpr float kSpecularPower = 64.0f;
inline constexpr float bumpiness = 0.5f;

// The lit box mesh through pass `pass` of "SpecularBumpMapping": p0 lights it, p1 sets no
// shader of its own (the depth pass draws with it). Placed by the record's world matrix.
// False, with `failure` filled, when the technique cannot be selected.
bool litBoxPass(gfx::Device& device, GraphicsResources& resources, const Transforms& transforms,
                unsigned pass, EffectFailure& failure);

// Pass p3 of "DepthofField" into the bound target: the lit box, then whatever
// `drawGearField` draws, all with the matrix built when the pass begins. False, with
// `failure` filled, when either technique cannot be selected.
bool depthPass(gfx::Device& device, GraphicsResources& resources, const Transforms& transforms,
               const std::function<void()>& drawGearField, EffectFailure& failure);

// world x view x projection, as the passes hand it to their effects (transposed there).
gfx::Matrix worldViewProjection(const Transforms& transforms);

} // namespace tarvo::techniques
