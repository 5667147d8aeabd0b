#pragma once
// The device's matrices for a pass: the world transform, the camera and the screen set-up.
// Each sets the device's fixed-function transforms and leaves the matrices it built in a
// Transforms record, which the effect passes read.
#include "platform/gfx/device.h"
#include "techniques/placement.h"

namespace tarvo::techniques {

struct Transforms {
    gfx::Matrix world, view, projection;                               // read by the effect passes
    gfx::Matrix rotationX, rotationY, rotationZ, scaling, translation; // scratch of the world
    gfx::Matrix screenProjection, identityView;                        // the screen set-up's own
};

// world = Rx * Ry * Rz * S * T, set as the device's world transform.
void worldTransform(gfx::Device& device, Transforms& t, const Placement& placement);

struct Camera {
    gfx::Vector3 eye{}, target{};
    int fieldOfViewDegrees = 45; // whole degrees, as the frame gives it
};

// Perspective (16:9, near 1, far 1000) and look-at with up (0, 1, 0).
void camera(gfx::Device& device, Transforms& t, const Camera& camera);

// A 1280x720 orthographic projection and the identity view; the record's view and
// projection are left as they are.
void screenSetUp(gfx::Device& device, Transforms& t);

} // namespace tarvo::techniques
