/*
 * Builds the world, camera and screen matrices with the gfx helpers, keeps them in a Transforms
 * record and sets each one as a device transform. camera and screenSetUp both set the projection
 * and view transforms, so the device holds whichever of the two ran last. screenSetUp writes only
 * its own two fields, which leaves the record's view and projection intact for the effect passes.
 */
#include "techniques/transforms.h"

namespace tarvo::techniques {

void worldTransform(gfx::Device& device, Transforms& t, const Placement& p) {
    gfx::matrixRotationX(&t.rotationX, p.rotationX);
    gfx::matrixRotationY(&t.rotationY, p.rotationY);
    gfx::matrixRotationZ(&t.rotationZ, p.rotationZ);
    gfx::matrixScaling(&t.scaling, p.scale, p.scale, p.scale);
    gfx::matrixTranslation(&t.translation, p.x, p.y, p.z);
    // Each multiply appends on the right, so a row vector is rotated about x, then y, then z,
    // scaled, and moved last; the scale does not stretch the translation.
    gfx::matrixMultiply(&t.world, &t.rotationX, &t.rotationY);
    gfx::matrixMultiply(&t.world, &t.world, &t.rotationZ);
    gfx::matrixMultiply(&t.world, &t.world, &t.scaling);
    gfx::matrixMultiply(&t.world, &t.world, &t.translation);
    device.setTransform(gfx::TransformState::World, t.world);
}

void camera(gfx::Device& device, Transforms& t, const Camera& c) {
    // The single-precision degree factor, multiplied in double precision.
    const float fov = static_cast<float>(c.fieldOfViewDegrees * static_cast<double>(0.017453292f));
    gfx::matrixPerspectiveFovLH(&t.projection, fov, 1.7777778f, 1.0f, 1000.0f);
    device.setTransform(gfx::TransformState::Projection, t.projection);
    const gfx::Vector3 up{0, 1, 0};
    gfx::matrixLookAtLH(&t.view, &c.eye, &c.target, &up);
    device.setTransform(gfx::TransformState::View, t.view);
}

void screenSetUp(gfx::Device& device, Transforms& t) {
    gfx::matrixOrthoLH(&t.screenProjection, 1280.0f, 720.0f, 0.0f, 1.0f);
    t.identityView = gfx::Matrix{};
    // The matrix is zeroed first, so setting the four diagonal entries yields the identity.
    for (int i = 0; i < 4; ++i) t.identityView.m[i][i] = 1.0f;
    device.setTransform(gfx::TransformState::Projection, t.screenProjection);
    device.setTransform(gfx::TransformState::View, t.identityView);
}

} // namespace tarvo::techniques
