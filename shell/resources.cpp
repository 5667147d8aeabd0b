// Creation and release of every graphics object, in a fixed order. The same pair
// serves start-up, device-loss recovery and shutdown.
#include "assets/asset_table.h"
#include "platform/gfx/image.h"
#include "platform/window/message_box.h"
#include "shell/app.h"

namespace tarvo::shell {

namespace {

constexpr gfx::Argb colourKey = 0xFF000000; // opaque black becomes transparent black

gfx::TexturePtr loadTexture(gfx::Device& device, const char* name, int size) {
    const assets::Asset* a = assets::find(name);
    if (!a) return nullptr;
    return gfx::createTextureFromFileInMemory(device, a->data, a->size, size, size, colourKey);
}

void loadMesh(Demo& demo, const char* name, techniques::LoadedMesh& mesh) {
    // A failure shows its message and asks the main loop to end; creation goes on.
    const auto onFailure = [&demo](const char* text) {
        platform::showMessage(text, nullptr);
        demo.window->postMessage({platform::MessageType::quit, 0, 0});
    };
    const assets::Asset* a = assets::find(name);
    if (!a) {
        onFailure(techniques::meshLoadFailed);
        return;
    }
    techniques::loadMesh(*demo.device, a->data, a->size, mesh, onFailure);
}

} // namespace

void createAllResources(Demo& demo) {
    gfx::Device& device = *demo.device;
    techniques::GraphicsResources& r = demo.resources;

    // 1-2. Base-map and title textures.
    r.baseMap = loadTexture(device, "basemap.jpg", 256);
    r.title = loadTexture(device, "title.png", 512);
    // 3. Sprite.
    r.sprite = gfx::createSprite(device);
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
    loadMesh(demo, "gear.x", r.gearMesh);
    loadMesh(demo, "litbox.x", r.litBoxMesh);
    // 7. The four effects; a failure ends the process.
    techniques::createEffects(device, r.effects);
    // 8. Line object.
    r.line = gfx::createLine(device);

    // The new normal-map target holds nothing yet: the next frame generates the map.
    scene::resourcesRecreated(demo.frame);
}

void releaseAllResources(Demo& demo) {
    techniques::GraphicsResources& r = demo.resources;

    // 1. Base-map and title textures.
    r.baseMap.reset();
    r.title.reset();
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
    techniques::releaseEffects(r.effects);
    // 6. Lit box mesh, then gear mesh.
    techniques::releaseMesh(r.litBoxMesh);
    techniques::releaseMesh(r.gearMesh);
    // 7. Line object; sprite.
    r.line.reset();
    r.sprite.reset();
}

} // namespace tarvo::shell
