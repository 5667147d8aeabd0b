#include "scene/frame.h"

#include "music/playback.h"
#include "scene/bind_target.h"
#include "scene/opening_steps.h"
#include "techniques/full_screen_passes.h"
#include "techniques/lit_box_pass.h"
#include "techniques/normal_map.h"

#include <functional>

namespace tarvo::scene {

namespace {

// Gears placed by the device's world transform, drawn with the base map on stage 0.
class DeviceGearDrawer final : public GearDrawer {
  public:
    DeviceGearDrawer(gfx::Device& device, techniques::GraphicsResources& resources,
                     Transforms& transforms)
        : device_(device), resources_(resources), transforms_(transforms) {}

    void place(const GearPlacement& p) override {
        worldTransform(device_, transforms_, p.rotationX, p.rotationY, p.rotationZ, p.x, p.y, p.z,
                       p.scale);
    }
    void draw() override {
        device_.setTexture(0, resources_.baseMap.get());
        techniques::drawMesh(device_, resources_.gearMesh);
    }

  private:
    gfx::Device& device_;
    techniques::GraphicsResources& resources_;
    Transforms& transforms_;
};

} // namespace

void renderFrame(const FrameContext& c, FrameState& s) {
    gfx::Device& device = c.device;
    techniques::GraphicsResources& r = c.resources;
    Transforms& t = sharedTransforms();
    DeviceGearDrawer gears(device, r, t);
    const auto gearField = [&] {
        updateAndDrawGearField(s.gearField, c.random, s.sceneClock, c.frameTime, 0.0f, 0.0f, 0.0f,
                               1.0f, gears);
    };

    // 1-2. Advance the common spin; begin.
    s.sceneClock = s.sceneClock + c.frameTime * 0.5f;
    device.beginScene();

    // 3-4. Once per creation of the resources, then once per run.
    if (s.normalMapReady == 0) {
        techniques::generateNormalMap(device, r);
        s.normalMapReady = 1;
    }
    if (s.musicStarted == 0) {
        music::startSong(); // without an audio device the show runs silent
        s.musicStarted = 1;
    }

    // 5-8. The scene: gears, and the lit box once the curtains are open.
    bindAndClear(device, r.sceneTarget, sceneClear, 0);
    camera(device, t, 0.0f, 0.0f, -1.0f, 0.0f, 0.0f, 0.0f, 45);
    gearField();
    if (s.opening.curtainsOpen == 1) litBoxStep(device, r, t, s.opening, s.sceneClock, c.frameTime);

    // 9-10. Its depth; the gears move a second time.
    bindAndClear(device, r.depthTarget, sceneClear, 1);
    // By reference: the lambda's captures would not fit std::function's own storage, and
    // the frame allocates nothing.
    techniques::depthPass(device, r, t, std::cref(gearField));

    // 11-13. Blur twice, then mix sharp and blurred by depth.
    bindAndClear(device, r.firstBlurTarget, blurClear, 1);
    techniques::depthOfFieldPass(device, r.effects, t, r.sceneTarget.texture.get(), nullptr,
                                 nullptr, 0);
    bindAndClear(device, r.secondBlurTarget, blurClear, 1);
    techniques::depthOfFieldPass(device, r.effects, t, r.firstBlurTarget.texture.get(), nullptr,
                                 nullptr, 1);
    bindAndClear(device, r.combinedTarget, blurClear, 1);
    techniques::depthOfFieldPass(device, r.effects, t, r.sceneTarget.texture.get(),
                                 r.secondBlurTarget.texture.get(), r.depthTarget.texture.get(), 2);

    // 14. The vignette onto the back buffer.
    bindTarget(device, r.savedBackBuffer.get(), r.savedDepthSurface.get(), nullptr, 0);
    clearTarget(device, backBufferClear);
    techniques::framePass(device, r.effects, t, r.combinedTarget.texture.get(), 1, 0);

    // 15. The curtains, while they last.
    if (s.opening.curtainsOpen == 0) curtainStep(device, r, s.opening, c.frameTime);

    // 16-17.
    device.endScene();
    device.present();
}

} // namespace tarvo::scene
