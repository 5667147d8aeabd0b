#include "techniques/lit_box_pass.h"

namespace tarvo::techniques {

namespace {

gfx::Vector4 scalar(float value) {
    return {value, 0.0f, 0.0f, 0.0f};
}

} // namespace

gfx::Matrix worldViewProjection(const Transforms& t) {
    gfx::Matrix worldView, result;
    gfx::matrixMultiply(&worldView, &t.world, &t.view);
    gfx::matrixMultiply(&result, &worldView, &t.projection);
    return result;
}

void litBoxPass(gfx::Device& device, GraphicsResources& r, const Transforms& t, unsigned pass) {
    device.setSamplerState(0, gfx::SamplerState::addressU, gfx::addressWrap);
    device.setSamplerState(0, gfx::SamplerState::addressV, gfx::addressWrap);
    device.setRenderState(gfx::RenderState::zEnable, 1);
    device.setTexture(0, r.baseMap.get());
    device.setTexture(1, r.normalMapTarget.texture.get());

    if (!selectTechnique(r.effects, r.effects.bumpMapping.get(), "SpecularBumpMapping", "Error",
                         "SpecularBumpMapping - SetTechnique"))
        return;
    gfx::Effect& effect = *r.effects.bumpMapping;
    effect.begin(nullptr, 0);
    effect.setMatrixTranspose("view_proj_matrix", worldViewProjection(t));
    // The light and eye have w = 0, so only the world's rotation reaches them.
    gfx::Matrix inverseWorld;
    gfx::matrixInverse(&inverseWorld, nullptr, &t.world);
    effect.setMatrixTranspose("inv_view_matrix", inverseWorld);
    effect.setVector("light_position", lightPosition);
    effect.setVector("eye_position", eyePosition);
    effect.setVector("ambient", ambientColour);
    effect.setVector("diffuse", diffuseColour);
    effect.setVector("specular", specularColour);
    effect.setVector("Ka", scalar(ka));
    effect.setVector("Kd", scalar(kd));
    effect.setVector("Ks", scalar(ks));
    effect.setVector("specular_power", scalar(specularPower));
    effect.setVector("bumpiness", scalar(bumpiness));
    effect.beginPass(pass);
    drawMesh(device, r.litBoxMesh);
    effect.endPass();
    effect.end();
}

void depthPass(gfx::Device& device, GraphicsResources& r, const Transforms& t,
               const std::function<void()>& drawGearField) {
    if (!selectTechnique(r.effects, r.effects.depthofField.get(), "DepthofField", "Error",
                         "SetTechnique"))
        return;
    gfx::Effect& effect = *r.effects.depthofField;
    effect.begin(nullptr, 0);
    effect.setMatrixTranspose("view_proj_matrix", worldViewProjection(t));
    effect.beginPass(3);
    litBoxPass(device, r, t, 1);
    drawGearField();
    effect.endPass();
    effect.end();
}

} // namespace tarvo::techniques
