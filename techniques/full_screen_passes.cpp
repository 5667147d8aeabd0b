#include "techniques/full_screen_passes.h"

#include <cstring>

namespace tarvo::techniques {

namespace {

struct QuadVertex {
    float x, y, z;
    float nx, ny, nz;
    float u, v;
};
static_assert(sizeof(QuadVertex) == 32);

// Covers the 1280x720 screen space exactly; the target's top-left corner gets (0, 0).
constexpr QuadVertex screenQuad[4] = {
    {-640.0f, 360.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f},
    {640.0f, 360.0f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0.0f},
    {-640.0f, -360.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 1.0f},
    {640.0f, -360.0f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f},
};

// Fills a new vertex buffer with the quad and makes it the stream; the caller keeps it
// until the draw is done.
gfx::VertexBufferPtr setUpScreenQuad(gfx::Device& device) {
    gfx::VertexBufferPtr buffer =
        device.createVertexBuffer(sizeof screenQuad, gfx::VertexFormat::xyzNormalTex1);
    std::memcpy(buffer->lock(), screenQuad, sizeof screenQuad);
    buffer->unlock();
    device.setFvf(gfx::VertexFormat::xyzNormalTex1);
    device.setStreamSource(0, buffer.get(), 0, sizeof(QuadVertex));
    return buffer;
}

void linearClampStage0(gfx::Device& device) {
    device.setSamplerState(0, gfx::SamplerState::magFilter, gfx::filterLinear);
    device.setSamplerState(0, gfx::SamplerState::minFilter, gfx::filterLinear);
    device.setSamplerState(0, gfx::SamplerState::addressU, gfx::addressClamp);
    device.setSamplerState(0, gfx::SamplerState::addressV, gfx::addressClamp);
}

void screenSpace(gfx::Device& device, Transforms& transforms) {
    screenSetUp(device, transforms);
    worldTransform(device, transforms, {});
}

void drawQuad(gfx::Device& device) {
    device.drawPrimitive(gfx::PrimitiveType::triangleStrip, 0, 2);
}

} // namespace

void depthOfFieldPass(gfx::Device& device, Effects& effects, Transforms& transforms,
                      const DepthOfFieldInputs& in) {
    gfx::VertexBufferPtr quad = setUpScreenQuad(device);
    device.setTexture(0, in.stage0);
    device.setTexture(1, in.stage1);
    device.setTexture(2, in.stage2);
    device.setRenderState(gfx::RenderState::lighting, 0);
    linearClampStage0(device);
    device.setRenderState(gfx::RenderState::alphaBlendEnable, 0);
    screenSpace(device, transforms);

    if (!selectTechnique(effects, effects.depthofField.get(), "DepthofField", "Error",
                         "SetTechnique"))
        return;
    gfx::Effect& effect = *effects.depthofField;
    effect.begin(nullptr, 0);
    effect.setFloat("sampleDist0", sampleDist0);
    effect.setFloat("sampleDist1", sampleDist1);
    effect.setFloat("focus", focus);
    effect.setFloat("range", range);
    effect.beginPass(in.pass);
    drawQuad(device);
    effect.endPass();
    effect.end();
}

void framePass(gfx::Device& device, Effects& effects, Transforms& transforms, gfx::Texture* texture,
               const FramePassOptions& options) {
    gfx::VertexBufferPtr quad = setUpScreenQuad(device);
    device.setTexture(0, texture);
    device.setRenderState(gfx::RenderState::zEnable, options.depthTest ? 1 : 0);
    device.setRenderState(gfx::RenderState::lighting, 0);
    linearClampStage0(device);
    device.setRenderState(gfx::RenderState::alphaBlendEnable, 0);
    screenSpace(device, transforms);

    if (options.fixedFunction) {
        drawQuad(device);
        return;
    }
    if (!selectTechnique(effects, effects.frameShader.get(), "FrameShader", "Error - frameShader",
                         "frameShader"))
        return;
    gfx::Effect& effect = *effects.frameShader;
    effect.begin(nullptr, 0);
    effect.setTexture("Frame", texture);
    effect.beginPass(0);
    drawQuad(device);
    effect.endPass();
    effect.end();
}

} // namespace tarvo::techniques
