/*
 * Builds the matrices the passes share and hands them to the device: a world matrix from
 * rotations, scale and translation, a perspective camera, and a flat screen projection. Every
 * result stays in the Transforms passed in, so later passes can read what the last call left;
 * sharedTransforms gives the one instance for the process.
 */
#include "scene/transforms.h"

namespace tarvo::scene {

Transforms& sharedTransforms() {
    static Transforms transforms; // the shared matrices: one per process
    return transforms;
}

void worldTransform(gfx::Device& device, Transforms& t, float rotationX, float rotationY,
                    float rotationZ, float x, float y, float z, float scale) {
    gfx::matrixRotationX(&t.rotationX, rotationX);
    gfx::matrixRotationY(&t.rotationY, rotationY);
    gfx::matrixRotationZ(&t.rotationZ, rotationZ);
    gfx::matrixScaling(&t.scaling, scale, scale, scale);
    gfx::matrixTranslation(&t.translation, x, y, z);
    // The product runs X, Y and Z rotation, then scale, then translation.
    gfx::matrixMultiply(&t.world, &t.rotationX, &t.rotationY);
    gfx::matrixMultiply(&t.world, &t.world, &t.rotationZ);
    gfx::matrixMultiply(&t.world, &t.world, &t.scaling);
    gfx::matrixMultiply(&t.world, &t.world, &t.translation);
    device.setTransform(gfx::TransformState::world, t.world);
}

void camera(gfx::Device& device, Transforms& t, float eyeX, float eyeY, float eyeZ, float targetX,
            float targetY, float targetZ, int fieldOfViewDegrees) {
    // The single-precision degree factor, multiplied in double precision.
    const float fov = static_cast<float>(fieldOfViewDegrees * static_cast<double>(0.017453292f));
    // The aspect 1.7777778 is 1280/720, matching the screen projection; depth runs from 1 to 1000.
    gfx::matrixPerspectiveFovLH(&t.projection, fov, 1.7777778f, 1.0f, 1000.0f);
    device.setTransform(gfx::TransformState::projection, t.projection);
    const gfx::Vector3 eye{eyeX, eyeY, eyeZ}, target{targetX, targetY, targetZ}, up{0, 1, 0};
    gfx::matrixLookAtLH(&t.view, &eye, &target, &up);
    device.setTransform(gfx::TransformState::view, t.view);
}

void screenSetUp(gfx::Device& device, Transforms& t) {
    gfx::matrixOrthoLH(&t.screenProjection, 1280.0f, 720.0f, 0.0f, 1.0f);
    // Each call rebuilds the identity, so nothing left in identityView survives.
    t.identityView = gfx::Matrix{};
    for (int i = 0; i < 4; ++i) t.identityView.m[i][i] = 1.0f;
    device.setTransform(gfx::TransformState::projection, t.screenProjection);
    device.setTransform(gfx::TransformState::view, t.identityView);
}

} // namespace tarvo::scene
