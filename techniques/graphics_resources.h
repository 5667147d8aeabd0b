#pragma once
// Every graphics object of the demo: one instance each, made by create-all-resources
// and dropped by release-all-resources (shell/resources.cpp), used on the main thread.
#include "platform/gfx/device.h"
#include "platform/gfx/render_target.h"
#include "platform/gfx/sprite.h"
#include "techniques/effect_library.h"
#include "techniques/loaded_mesh.h"

namespace tarvo::techniques {

using gfx::RenderTarget;

struct GraphicsResources {
    // 256x256: colour of the gears and the lit box, height of the normal map.
    gfx::TexturePtr baseMap;
    gfx::TexturePtr title; // 512x512, faded in at the end of the opening
    gfx::SpritePtr sprite; // draws the title

    RenderTarget sceneTarget;      // 1024x1024: the 3D scene
    RenderTarget firstBlurTarget;  // 512x512
    RenderTarget secondBlurTarget; // 512x512
    RenderTarget combinedTarget;   // 512x512: sharp and blurred mixed by depth
    RenderTarget depthTarget;      // 512x512: depth as grey levels
    RenderTarget normalMapTarget;  // 256x256: made from the base map once per creation

    gfx::SurfacePtr savedBackBuffer;
    gfx::DepthSurfacePtr savedDepthSurface;

    LoadedMesh gearMesh;
    LoadedMesh litBoxMesh;
    Effects effects;
    gfx::LinePtr line; // draws the curtains
    // The quad of the full-screen passes (techniques/full_screen_passes.h).
    gfx::VertexBufferPtr screenQuad;
};

} // namespace tarvo::techniques
