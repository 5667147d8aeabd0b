// Creation and release of every graphics object, in a fixed order. The same pair
// serves start-up, device-loss recovery and shutdown.
#include "assets/asset_table.h"
#include "platform/gfx/image.h"
#include "platform/window/message_box.h"
#include "shell/app.h"
#include "techniques/full_screen_passes.h"

#include <string>
#include <vector>

namespace tarvo::shell {

namespace {

constexpr gfx::Argb kColourKey = 0xFF000000; // opaque black becomes transparent black

gfx::TexturePtr loadTexture(gfx::Device& device, const char* name, int size) {
    const assets::Asset* a = assets::find(name);
    if (!a) return nullptr;
    return gfx::createTextureFromFileInMemory(device, a->data, a->size, size, size, kColourKey);
}

void loadMesh(Demo& demo, const char* name, techniques::LoadedMesh& mesh) {
    std::vector<std::string> errors;
    if (const assets::Asset* a = assets::find(name))
        techniques::loadMesh(*demo.device, a->data, a->size, mesh, errors);
    else
        errors.emplace_back(techniques::kMeshLoadFailed);
    // Each failed step: its message, and a request to end the main loop; creation goes on.
    for (const std::string& text : errors) {
        platform::showMessage(text.c_str(), nullptr);
        demo.window->postMessage({platform::MessageType::Quit, 0, 0});
    }
}

} // namespace

void createAllResources(Demo& demo) {
    gfx::Device& device = *demo.device;
    techniques::GraphicsResources& r = demo.resources;

    r.baseMap = loadTexture(device, "basemap.jpg", 256);
    r.title = loadTexture(device, "title.png", 512);
    r.sprite = gfx::createSprite(device);
    // The six render targets.
    gfx::makeRenderTarget(device, 1024, 1024, r.sceneTarget);
    gfx::makeRenderTarget(device, 512, 512, r.firstBlurTarget);
    gfx::makeRenderTarget(device, 512, 512, r.secondBlurTarget);
    gfx::makeRenderTarget(device, 512, 512, r.combinedTarget);
    gfx::makeRenderTarget(device, 512, 512, r.depthTarget);
    gfx::makeRenderTarget(device, 256, 256, r.normalMapTarget);
    // The device's own back buffer and depth surface, bound for the last pass.
    r.savedBackBuffer = device.getRenderTarget(0);
    r.savedDepthSurface = device.getDepthStencilSurface();
    loadMesh(demo, "gear.x", r.gearMesh);
    loadMesh(demo, "litbox.x", r.litBoxMesh);
    // The four effects; a failure ends the process.
    techniques::EffectFailure failure;
    if (!techniques::createEffects(device, r.effects, failure)) endOnEffectFailure(failure);
    r.line = gfx::createLine(device);
    r.screenQuad = techniques::createScreenQuad(device);

    // The new normal-map target holds nothing yet: the next frame generates the map.
    scene::resourcesRecreated(demo.frame);
}

void releaseAllResources(Demo& demo) {
    techniques::GraphicsResources& r = demo.resources;

    r.baseMap.reset();
    r.title.reset();
    // The render targets but the normal map's, then the saved surfaces, then the normal
    // map's target.
    for (techniques::RenderTarget* t : {&r.sceneTarget, &r.firstBlurTarget, &r.secondBlurTarget,
                                        &r.combinedTarget, &r.depthTarget})
        gfx::releaseRenderTarget(*t);
    r.savedBackBuffer.reset();
    r.savedDepthSurface.reset();
    gfx::releaseRenderTarget(r.normalMapTarget);
    techniques::releaseEffects(r.effects);
    techniques::releaseMesh(r.litBoxMesh);
    techniques::releaseMesh(r.gearMesh);
    r.line.reset();
    r.sprite.reset();
    r.screenQuad.reset();
}

} // namespace tarvo::shell
