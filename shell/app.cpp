/*
 * Brings the demo up and down, and connects the main loop to it. openWindow must run before
 * startDevice, because the device is created over the window. DemoLoop forwards each loop call to
 * the shared Demo's window, device, clock or resource routines. This way, device-loss recovery
 * reuses the same presentDesc and creation routine that start-up used.
 */
#include "shell/app.h"

#include "assets/asset_table.h"
#include "music/player.h"
#include "platform/clock/clock.h"
#include "platform/window/message_box.h"
#include "shell/window_procedure.h"

#include <cstdlib>

namespace tarvo::shell {

namespace {

// An empty span (null data, size 0) when the asset table has no entry of that name.
std::span<const unsigned char> assetBytes(const char* name) {
    const assets::Asset* a = assets::find(name);
    if (!a) return {};
    return {a->data, a->size};
}

} // namespace

bool openWindow(Demo& demo, const WindowOptions& options, std::string& error) {
    demo.window = platform::Window::create(
        {.shape = platform::windowShape(options.fullScreen, platform::screenMetrics()),
         .title = kWindowTitle,
         .icon = assetBytes("icon.bmp"),
         .hidden = options.hidden},
        error);
    if (!demo.window) return false;
    demo.window->setForeground();
    if (!options.hidden) demo.window->show();
    return true;
}

bool startDevice(Demo& demo, std::string& error, std::optional<std::uint32_t> seed) {
    gfx::PresentDesc& pp = demo.presentDesc;
    // Reset to defaults first, so a second start keeps nothing from an earlier one; only the five
    // fields below differ from the defaults.
    pp = gfx::PresentDesc{};
    pp.backBufferWidth = 1280;
    pp.backBufferHeight = 720;
    // A full-screen window gets a non-windowed-off device whose back buffer stays 1280x720,
    // whatever the screen size.
    pp.windowed = !demo.window->fullScreen();
    pp.enableAutoDepthStencil = true;
    pp.presentationInterval = 1;
    demo.device = gfx::createDevice(*demo.window, pp, error);
    if (!demo.device) return false;

    // With no seed, the tick count makes each run differ; a fixed seed lets a run repeat, since
    // the gear field below draws from this generator.
    demo.random.seed(seed ? *seed : platform::tickCount());
    createAllResources(demo);
    scene::initialiseGearField(demo.frame.gearField, demo.random);
    // A song that cannot be loaded leaves the show silent; nothing else depends on it.
    // A second start of the same demo replaces the song it loaded before.
    if (music::XmModule* earlier = music::currentSong(demo.player))
        music::freeModule(demo.player, earlier);
    const std::span<const unsigned char> song = assetBytes("song.xm");
    // The size is narrowed to 32 bits; a missing song passes null and 0.
    music::loadModuleFromMemory(demo.player, song.data(), static_cast<std::int32_t>(song.size()));
    return true;
}

void shutdown(Demo& demo) {
    // Resources are released only while a device exists, since a failed startDevice leaves none.
    if (demo.device) releaseAllResources(demo);
    demo.device.reset();
}

void renderFrame(Demo& demo) {
    const scene::FrameContext context{*demo.device, demo.resources, demo.random,
                                      demo.frameClock.frameTime, demo.player};
    techniques::EffectFailure failure;
    if (!scene::renderFrame(context, demo.frame, failure)) endOnEffectFailure(failure);
}

void endOnEffectFailure(const techniques::EffectFailure& failure) {
    platform::showMessage(failure.text.c_str(), failure.caption.c_str());
    std::_Exit(0);
}

bool DemoLoop::peekMessage(platform::Message& message) {
    return demo_.window->peekMessage(message);
}

void DemoLoop::dispatchMessage(const platform::Message& message) {
    shell::dispatchMessage(*demo_.window, message);
}

DeviceState DemoLoop::testCooperativeLevel() {
    // Any other level, success included, counts as Ok, so the loop draws normally.
    switch (demo_.device->testCooperativeLevel()) {
    case gfx::CooperativeLevel::DeviceLost:
        return DeviceState::Lost;
    case gfx::CooperativeLevel::DeviceNotReset:
        return DeviceState::NotReset;
    default:
        return DeviceState::Ok;
    }
}

void DemoLoop::sleep(int milliseconds) {
    platform::sleepMilliseconds(milliseconds);
}

void DemoLoop::releaseAllResources() {
    shell::releaseAllResources(demo_);
}

void DemoLoop::resetDevice() {
    demo_.device->reset(demo_.presentDesc);
}

void DemoLoop::createAllResources() {
    shell::createAllResources(demo_);
}

void DemoLoop::tickFrameClock() {
    shell::tickFrameClock(demo_.frameClock, platform::performanceCounter());
}

void DemoLoop::renderFrame() {
    shell::renderFrame(demo_);
}

} // namespace tarvo::shell
