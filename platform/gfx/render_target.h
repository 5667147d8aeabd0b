#pragma once
// The unit of off-screen rendering: a colour texture, its level-0 surface and a
// depth-stencil surface of the same size, made together and released one by one.
#include "platform/gfx/device.h"

namespace tarvo::gfx {

struct RenderTarget {
    TexturePtr texture;           // RGBA8, one level
    SurfacePtr surface;           // level 0 of texture, bound as render target 0
    DepthSurfacePtr depthSurface; // depth 24, stencil 8
};

void makeRenderTarget(Device& device, int width, int height, RenderTarget& target);
// Texture, then surface, then depth surface; empty references are skipped.
void releaseRenderTarget(RenderTarget& target);

} // namespace tarvo::gfx
