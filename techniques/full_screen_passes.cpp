/*
 * Draws one textured quad over the whole 1280x720 screen space, either through an effect pass or
 * by fixed function. createScreenQuad fills the vertex buffer once per resource creation. Each
 * pass then binds that buffer and its textures, sets linear clamped sampling on stage 0, turns
 * lighting and blending off and applies the screen set-up before drawing.
 */
#include "techniques/full_screen_passes.h"

#include <cstring>

namespace tarvo::techniques {

namespace {

struct QuadVertex {
    float x, y, z;
    float nx, ny, nz;
    float u, v;
};
// Position, normal and one texture coordinate pair, eight floats; the stride given to the stream
// source is this size.
static_assert(sizeof(QuadVertex) == 32);

// Covers the 1280x720 screen space exactly; the target's top-left corner gets (0, 0).
constexpr QuadVertex kScreenQuad[4] = {
    {-640.0f, 360.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f},
    {640.0f, 360.0f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0.0f},
    {-640.0f, -360.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 1.0f},
    {640.0f, -360.0f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f},
};

// The resources' screen quad as the stream, `stage0` on stage 0.
void useScreenQuad(gfx::Device& device, const GraphicsResources& r, gfx::Texture* stage0) {
    device.setFvf(gfx::VertexFormat::XyzNormalTex1);
    device.setStreamSource(0, r.screenQuad.get(), 0, sizeof(QuadVertex));
    device.setTexture(0, stage0);
}

void linearClampStage0(gfx::Device& device) {
    device.setSamplerState(0, gfx::SamplerState::MagFilter, gfx::FilterLinear);
    device.setSamplerState(0, gfx::SamplerState::MinFilter, gfx::FilterLinear);
    device.setSamplerState(0, gfx::SamplerState::AddressU, gfx::AddressClamp);
    device.setSamplerState(0, gfx::SamplerState::AddressV, gfx::AddressClamp);
}

void screenSpace(gfx::Device& device, Transforms& transforms) {
    screenSetUp(device, transforms);
    worldTransform(device, transforms, {});
}

void drawQuad(gfx::Device& device) {
    // A strip over the corners in the order top-left, top-right, bottom-left, bottom-right makes
    // two triangles: vertices 0,1,2, then 1,2,3.
    device.drawPrimitive(gfx::PrimitiveType::TriangleStrip, 0, 2);
}

} // namespace

gfx::VertexBufferPtr createScreenQuad(gfx::Device& device) {
    gfx::VertexBufferPtr buffer =
        device.createVertexBuffer(sizeof kScreenQuad, gfx::VertexFormat::XyzNormalTex1);
    // Four 32-byte vertices, 128 bytes in all, copied in one go while the buffer is locked.
    std::memcpy(buffer->lock(), kScreenQuad, sizeof kScreenQuad);
    buffer->unlock();
    return buffer;
}

bool depthOfFieldPass(gfx::Device& device, GraphicsResources& r, Transforms& transforms,
                      const DepthOfFieldOptions& o, EffectFailure& failure) {
    useScreenQuad(device, r, o.stage0);
    device.setTexture(1, o.stage1);
    device.setTexture(2, o.stage2);
    device.setRenderState(gfx::RenderState::Lighting, 0);
    linearClampStage0(device);
    device.setRenderState(gfx::RenderState::AlphaBlendEnable, 0);
    // Set after the states, so the quad's ±640 by ±360 corners exactly fill the orthographic
    // projection.
    screenSpace(device, transforms);

    return runEffectPass(
        r.effects, kDepthOfFieldTechnique, o.pass, failure,
        [](gfx::Effect& effect) {
            effect.setFloat("sampleDist0", sampleDist0);
            effect.setFloat("sampleDist1", sampleDist1);
            effect.setFloat("focus", focus);
            effect.setFloat("range", range);
        },
        [&] { drawQuad(device); });
}

bool framePass(gfx::Device& device, GraphicsResources& r, Transforms& transforms,
               gfx::Texture* texture, const FramePassOptions& options, EffectFailure& failure) {
    useScreenQuad(device, r, texture);
    // Left to the caller; when it is on, the quad at z 0 is tested against whatever depth the
    // bound target holds.
    device.setRenderState(gfx::RenderState::ZEnable, options.depthTest ? 1 : 0);
    device.setRenderState(gfx::RenderState::Lighting, 0);
    linearClampStage0(device);
    device.setRenderState(gfx::RenderState::AlphaBlendEnable, 0);
    screenSpace(device, transforms);

    // A fixed-function draw samples stage 0 directly and selects no technique, so it cannot fail.
    if (options.fixedFunction) {
        drawQuad(device);
        return true;
    }
    return runEffectPass(
        r.effects, kFrameTechnique, 0, failure,
        [&](gfx::Effect& effect) { effect.setTexture("Frame", texture); },
        [&] { drawQuad(device); });
}

} // namespace tarvo::techniques
