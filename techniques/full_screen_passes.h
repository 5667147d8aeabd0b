#pragma once
// Image passes that draw one screen-filling quad into the bound target: the blurs and
// the depth-weighted combine of the depth-of-field chain, and the vignette.
#include "platform/gfx/device.h"
#include "scene/transforms.h"
#include "techniques/effect_library.h"

namespace tarvo::techniques {

// Constants of every depth-of-field pass.
inline constexpr float sampleDist0 = 0.0025f;
inline constexpr float sampleDist1 = 0.0025f;
inline constexpr float focus = 0.3f;
inline constexpr float range = 5.0f;

// Pass p0 or p1 (blurs of stage 0) or p2 (stage 0 and 1 mixed by the depth on stage 2) of
// "DepthofField"; null textures unbind their stage.
void depthOfFieldPass(gfx::Device& device, Effects& effects, scene::Transforms& transforms,
                      gfx::Texture* stage0, gfx::Texture* stage1, gfx::Texture* stage2,
                      unsigned pass);

// The texture through "FrameShader" (darkened towards the edges) when `useFrameShader` is
// 1, through the fixed-function stage otherwise; the depth test on or off by `depthTest`.
void framePass(gfx::Device& device, Effects& effects, scene::Transforms& transforms,
               gfx::Texture* texture, int useFrameShader, int depthTest);

} // namespace tarvo::techniques
