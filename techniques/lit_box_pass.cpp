/*
 * Sets up and runs the effect passes that draw the lit box and the depth image. litBoxPass binds
 * wrap addressing, depth testing, the base map on stage 0 and the normal-map target's texture on
 * stage 1. It then hands runEffectPass a parameter callback and a draw callback. depthPass runs
 * pass 3 of the depth-of-field technique and, inside its draw callback, runs the lit box through
 * pass 1 and then the caller's gear field. Both read world, view and projection from the
 * Transforms record, so worldTransform and camera must have filled it first.
 */
#include "techniques/lit_box_pass.h"

namespace tarvo::techniques {

namespace {

// Effect scalars are sent through setVector with the value in x and the other three components
// zero.
gfx::Vector4 scalar(float value) {
    return {value, 0.0f, 0.0f, 0.0f};
}

} // namespace

// Row-vector order: a point goes through world, then view, then projection, using whatever world
// matrix the record holds at the time of the call.
gfx::Matrix worldViewProjection(const Transforms& t) {
    gfx::Matrix worldView, result;
    gfx::matrixMultiply(&worldView, &t.world, &t.view);
    gfx::matrixMultiply(&result, &worldView, &t.projection);
    return result;
}

bool litBoxPass(gfx::Device& device, GraphicsResources& r, const Transforms& t, unsigned pass,
                EffectFailure& failure) {
    device.setSamplerState(0, gfx::SamplerState::AddressU, gfx::AddressWrap);
    device.setSamplerState(0, gfx::SamplerState::AddressV, gfx::AddressWrap);
    device.setRenderState(gfx::RenderState::ZEnable, 1);
    device.setTexture(0, r.baseMap.get());
    device.setTexture(1, r.normalMapTarget.texture.get());

    // Captures t by reference, so the matrices are built from the record as it stands when
    // runEffectPass calls the lambda.
    const auto setParameters = [&t](gfx::Effect& effect) {
        effect.setMatrixTranspose("view_proj_matrix", worldViewProjection(t));
        // The light and eye have w = 0, so only the world's rotation reaches them.
        gfx::Matrix inverseWorld;
        gfx::matrixInverse(&inverseWorld, nullptr, &t.world);
        effect.setMatrixTranspose("inv_view_matrix", inverseWorld);
        effect.setVector("light_position", kLightPosition);
        effect.setVector("eye_position", kEyePosition);
        effect.setVector("ambient", kAmbientColour);
        effect.setVector("diffuse", kDiffuseColour);
        effect.setVector("specular", kSpecularColour);
        effect.setVector("Ka", scalar(kKa));
        effect.setVector("Kd", scalar(kKd));
        effect.setVector("Ks", scalar(kKs));
        effect.setVector("specular_power", scalar(kSpecularPower));
        effect.setVector("bumpiness", scalar(bumpiness));
    };
    return runEffectPass(r.effects, kLitBoxTechnique, pass, failure, setParameters,
                         [&] { drawMesh(device, r.litBoxMesh); });
}

bool depthPass(gfx::Device& device, GraphicsResources& r, const Transforms& t,
               const std::function<void()>& drawGearField, EffectFailure& failure) {
    // Starts false so that a failure before the draw callback runs still makes the result false.
    bool boxDrawn = false;
    const bool passRan = runEffectPass(
        r.effects, kDepthOfFieldTechnique, 3, failure,
        [&t](gfx::Effect& effect) {
            effect.setMatrixTranspose("view_proj_matrix", worldViewProjection(t));
        },
        [&] {
            // Shares the failure record with the outer pass; if the lit box's technique cannot be
            // selected, the gear field is not drawn.
            boxDrawn = litBoxPass(device, r, t, 1, failure);
            if (boxDrawn) drawGearField();
        });
    // True only when both the outer p3 pass and the inner lit-box pass succeeded.
    return passRan && boxDrawn;
}

} // namespace tarvo::techniques
