#pragma once
// Where a world transform puts a mesh (techniques/transforms.h); plain numbers, so the
// scene's animation state can hand it over without the device.

namespace tarvo::techniques {

struct Placement {
    float rotationX = 0, rotationY = 0, rotationZ = 0; // radians
    float x = 0, y = 0, z = 0;
    float scale = 1;
};

} // namespace tarvo::techniques
