#pragma once
// The lit box's normal map, computed from the base map's brightness as height.
#include "platform/gfx/device.h"
#include "techniques/graphics_resources.h"

namespace tarvo::techniques {

// Red, green and blue differences weigh 0.3 each; alpha is ignored.
inline constexpr gfx::Vector4 lightness = {0.3f, 0.3f, 0.3f, 0.0f};

// Draws the base map through "NormalMapShader" into the normal-map target, then binds
// the saved back buffer and depth surface again. Runs inside a begun scene. False, with
// `failure` filled, when the technique cannot be selected.
bool generateNormalMap(gfx::Device& device, GraphicsResources& resources, EffectFailure& failure);

} // namespace tarvo::techniques
