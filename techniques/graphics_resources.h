#pragma once
// Every graphics object of the demo: one instance each, made by create-all-resources
// and dropped by release-all-resources (shell/resources.cpp), used on the main thread.
#include "platform/gfx/device.h"
#include "platform/gfx/render_target.h"

namespace tarvo::techniques {

using gfx::RenderTarget;

struct GraphicsResources {
    gfx::TexturePtr
        baseMap;           // 256x256, colour of the gears and the lit box, height of the normal map
    gfx::TexturePtr title; // 512x512, faded in at the end of the opening

    RenderTarget sceneTarget;      // 1024x1024: the 3D scene
    RenderTarget firstBlurTarget;  // 512x512
    RenderTarget secondBlurTarget; // 512x512
    RenderTarget combinedTarget;   // 512x512: sharp and blurred mixed by depth
    RenderTarget depthTarget;      // 512x512: depth as grey levels
    RenderTarget normalMapTarget;  // 256x256: made from the base map once per creation

    gfx::SurfacePtr savedBackBuffer;
    gfx::DepthSurfacePtr savedDepthSurface;
};

} // namespace tarvo::techniques
