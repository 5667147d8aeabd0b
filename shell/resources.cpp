// Creation and release of every graphics object, in a fixed order. The same pair
// serves start-up, device-loss recovery and shutdown.
#include "shell/app.h"

namespace tarvo::shell {

void createAllResources(Demo& demo) {
    gfx::Device& device = *demo.device;
    techniques::GraphicsResources& r = demo.resources;

    // 1-2. Base-map and title textures.
    // 3. Sprite.
    // 4. The six render targets.
    gfx::makeRenderTarget(device, 1024, 1024, r.sceneTarget);
    gfx::makeRenderTarget(device, 512, 512, r.firstBlurTarget);
    gfx::makeRenderTarget(device, 512, 512, r.secondBlurTarget);
    gfx::makeRenderTarget(device, 512, 512, r.combinedTarget);
    gfx::makeRenderTarget(device, 512, 512, r.depthTarget);
    gfx::makeRenderTarget(device, 256, 256, r.normalMapTarget);
    // 5. The device's own back buffer and depth surface, bound for the last pass.
    r.savedBackBuffer = device.getRenderTarget(0);
    r.savedDepthSurface = device.getDepthStencilSurface();
    // 6. Gear mesh, then lit box mesh.
    // 7. The four effects.
    // 8. Line object.
}

void releaseAllResources(Demo& demo) {
    techniques::GraphicsResources& r = demo.resources;

    // 1. Base-map and title textures.
    // 2. The render targets but the normal map's.
    for (techniques::RenderTarget* t : {&r.sceneTarget, &r.firstBlurTarget, &r.secondBlurTarget,
                                        &r.combinedTarget, &r.depthTarget})
        gfx::releaseRenderTarget(*t);
    // 3. Saved back buffer and depth surface.
    r.savedBackBuffer.reset();
    r.savedDepthSurface.reset();
    // 4. Normal-map target.
    gfx::releaseRenderTarget(r.normalMapTarget);
    // 5. The four effects.
    // 6. Lit box mesh, then gear mesh.
    // 7. Line object; sprite.
}

} // namespace tarvo::shell
