#include "scene/frame.h"

#include "music/playback.h"

namespace tarvo::scene {

namespace {

constexpr gfx::Argb backBufferClear = 0xFF000000;

void clearBound(gfx::Device& device, gfx::Argb colour) {
    device.clear(gfx::clearTarget | gfx::clearZBuffer, colour, 1.0f, 0);
}

} // namespace

void bindTarget(gfx::Device& device, gfx::Surface* colour, gfx::DepthSurface* depth,
                gfx::Texture* texture, int flag) {
    device.setRenderState(gfx::RenderState::lighting, 0);
    device.lightEnable(0, false);
    device.setRenderTarget(0, colour);
    device.setDepthStencilSurface(depth);
    device.setTexture(0, nullptr);
    if (flag == 1) device.setTexture(0, texture);
}

void bindAndClear(gfx::Device& device, const techniques::RenderTarget& target, gfx::Argb colour,
                  int flag) {
    bindTarget(device, target.surface.get(), target.depthSurface.get(), target.texture.get(), flag);
    clearBound(device, colour);
}

void renderFrame(const FrameContext& c, FrameState& s) {
    gfx::Device& device = c.device;
    techniques::GraphicsResources& r = c.resources;

    s.sceneClock = s.sceneClock + c.frameTime * 0.5f;
    device.beginScene();

    if (s.musicStarted == 0) {
        music::startSong(); // without an audio device the show runs silent
        s.musicStarted = 1;
    }

    bindTarget(device, r.savedBackBuffer.get(), r.savedDepthSurface.get(), nullptr, 0);
    clearBound(device, backBufferClear);

    device.endScene();
    device.present();
}

} // namespace tarvo::scene
