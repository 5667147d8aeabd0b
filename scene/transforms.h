#pragma once
// The world transform, the camera and the screen set-up: each sets the device's
// fixed-function transforms and leaves the matrices it built in the shared record,
// which the lit box and depth passes read.
#include "platform/gfx/device.h"

namespace tarvo::scene {

struct Transforms {
    gfx::Matrix world, view, projection;                               // read by the effect passes
    gfx::Matrix rotationX, rotationY, rotationZ, scaling, translation; // scratch of the world
    gfx::Matrix screenProjection, identityView;                        // the screen set-up's own
};

// The process-wide record; starts all zero.
Transforms& sharedTransforms();

// world = Rx * Ry * Rz * S * T, set as the device's world transform.
void worldTransform(gfx::Device& device, Transforms& t, float rotationX, float rotationY,
                    float rotationZ, float x, float y, float z, float scale);

// Perspective (fov in whole degrees, 16:9, near 1, far 1000) and look-at with up (0, 1, 0).
void camera(gfx::Device& device, Transforms& t, float eyeX, float eyeY, float eyeZ, float targetX,
            float targetY, float targetZ, int fieldOfViewDegrees);

// A 1280x720 orthographic projection and the identity view; the shared view and
// projection are left as they are.
void screenSetUp(gfx::Device& device, Transforms& t);

} // namespace tarvo::scene
