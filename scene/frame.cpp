#include "scene/frame.h"

#include "music/player.h"
#include "scene/opening_steps.h"
#include "techniques/bind_target.h"
#include "techniques/full_screen_passes.h"
#include "techniques/lit_box_pass.h"
#include "techniques/normal_map.h"

#include <functional>

namespace tarvo::scene {

namespace {

using techniques::Stage0;

// Gears placed by the device's world transform, drawn with the base map on stage 0.
class DeviceGearDrawer final : public GearDrawer {
  public:
    DeviceGearDrawer(gfx::Device& device, techniques::GraphicsResources& resources,
                     techniques::Transforms& transforms)
        : device_(device), resources_(resources), transforms_(transforms) {}

    void place(const GearPlacement& p) override {
        techniques::worldTransform(device_, transforms_, p);
    }
    void draw() override {
        device_.setTexture(0, resources_.baseMap.get());
        techniques::drawMesh(device_, resources_.gearMesh);
    }

  private:
    gfx::Device& device_;
    techniques::GraphicsResources& resources_;
    techniques::Transforms& transforms_;
};

} // namespace

bool renderFrame(const FrameContext& c, FrameState& s, techniques::EffectFailure& failure) {
    gfx::Device& device = c.device;
    techniques::GraphicsResources& r = c.resources;
    techniques::Transforms& t = s.transforms;
    DeviceGearDrawer gears(device, r, t);
    const auto gearField = [&] {
        updateAndDrawGearField(s.gearField, c.random,
                               {.sceneClock = s.sceneClock, .frameTime = c.frameTime}, gears);
    };

    // Advance the common spin; begin.
    s.sceneClock = s.sceneClock + c.frameTime * 0.5f;
    device.beginScene();

    // Once per creation of the resources, then once per run.
    if (!s.normalMapReady) {
        if (!techniques::generateNormalMap(device, r, failure)) return false;
        s.normalMapReady = true;
    }
    if (!s.musicStarted) {
        music::startSong(c.player); // without an audio device the show runs silent
        s.musicStarted = true;
    }

    // The scene: gears, and the lit box once the curtains are open.
    techniques::bindAndClear(device, r.sceneTarget, kSceneClear, Stage0::Empty);
    techniques::camera(
        device, t,
        {.eye = {0.0f, 0.0f, -1.0f}, .target = {0.0f, 0.0f, 0.0f}, .fieldOfViewDegrees = 45});
    gearField();
    if (s.opening.curtainsOpen &&
        !litBoxStep(device, r, t, s.opening, s.sceneClock, c.frameTime, failure))
        return false;

    // Its depth; the gears move a second time.
    techniques::bindAndClear(device, r.depthTarget, kSceneClear, Stage0::OwnTexture);
    // By reference: the lambda's captures would not fit std::function's own storage, and
    // the frame allocates nothing.
    if (!techniques::depthPass(device, r, t, std::cref(gearField), failure)) return false;

    // Blur twice, then mix sharp and blurred by depth.
    techniques::bindAndClear(device, r.firstBlurTarget, kBlurClear, Stage0::OwnTexture);
    if (!techniques::depthOfFieldPass(device, r, t,
                                      {.pass = 0, .stage0 = r.sceneTarget.texture.get()}, failure))
        return false;
    techniques::bindAndClear(device, r.secondBlurTarget, kBlurClear, Stage0::OwnTexture);
    if (!techniques::depthOfFieldPass(
            device, r, t, {.pass = 1, .stage0 = r.firstBlurTarget.texture.get()}, failure))
        return false;
    techniques::bindAndClear(device, r.combinedTarget, kBlurClear, Stage0::OwnTexture);
    if (!techniques::depthOfFieldPass(device, r, t,
                                      {.pass = 2,
                                       .stage0 = r.sceneTarget.texture.get(),
                                       .stage1 = r.secondBlurTarget.texture.get(),
                                       .stage2 = r.depthTarget.texture.get()},
                                      failure))
        return false;

    // The vignette onto the back buffer, depth test off from here on.
    techniques::bindTarget(device,
                           {.colour = r.savedBackBuffer.get(), .depth = r.savedDepthSurface.get()});
    techniques::clearTarget(device, kBackBufferClear);
    if (!techniques::framePass(device, r, t, r.combinedTarget.texture.get(),
                               {.fixedFunction = false, .depthTest = false}, failure))
        return false;

    // The curtains, while they last.
    if (!s.opening.curtainsOpen) curtainStep(device, r, s.opening, c.frameTime);

    device.endScene();
    device.present();
    return true;
}

} // namespace tarvo::scene
