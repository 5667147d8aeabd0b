#pragma once
// Image passes that draw one screen-filling quad into the bound target: the blurs and
// the depth-weighted combine of the depth-of-field chain, and the vignette.
#include "platform/gfx/device.h"
#include "techniques/effect_library.h"
#include "techniques/graphics_resources.h"
#include "techniques/transforms.h"

namespace tarvo::techniques {

// Constants of every depth-of-field pass.
inline constexpr float sampleDist0 = 0.0025f;
inline constexpr float sampleDist1 = 0.0025f;
inline constexpr float focus = 0.3f;
inline constexpr float range = 5.0f;

// The quad every full-screen pass draws, covering the 1280x720 screen space with (0, 0)
// at the target's top-left corner. One buffer serves every pass of every frame; it is
// made and released with the other graphics resources.
gfx::VertexBufferPtr createScreenQuad(gfx::Device& device);

struct DepthOfFieldOptions {
    // p0 or p1: blurs of stage 0; p2: stage 0 and 1 mixed by the depth on stage 2.
    unsigned pass = 0;
    // Null textures unbind their stage.
    gfx::Texture* stage0 = nullptr;
    gfx::Texture* stage1 = nullptr;
    gfx::Texture* stage2 = nullptr;
};

// One pass of "DepthofField" over the screen. False, with `failure` filled, when the
// technique cannot be selected.
bool depthOfFieldPass(gfx::Device& device, GraphicsResources& resources, Transforms& transforms,
                      const DepthOfFieldOptions& options, EffectFailure& failure);

struct FramePassOptions {
    bool fixedFunction = false; // the plain texture instead of "FrameShader"
    bool depthTest = false;     // left on or off for the passes after this one
};

// The texture through "FrameShader" (darkened towards the edges) or the fixed-function
// stage. False, with `failure` filled, when the technique cannot be selected.
bool framePass(gfx::Device& device, GraphicsResources& resources, Transforms& transforms,
               gfx::Texture* texture, const FramePassOptions& options, EffectFailure& failure);

} // namespace tarvo::techniques
