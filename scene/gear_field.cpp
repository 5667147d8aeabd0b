/*
 * Fills and animates the table of falling gears. Initialisation draws each gear's values from the
 * shared generator; each frame, every gear is placed through the drawer, moved down and respawned
 * at the top once it falls low enough.
 */
#include "scene/gear_field.h"

namespace tarvo::scene {

float randomInRange(platform::Random& random, float a, float b) {
    const double n = random.next();
    // With n = 0 the result is a, and with n = 32767 it is b.
    return static_cast<float>(a + (n / 32767.0) * (double(b) - double(a)));
}

void initialiseGearField(GearField& field, platform::Random& random) {
    for (FieldGear& g : field.gears) {
        g.x = randomInRange(random, -10.0f, 10.0f);
        g.y = randomInRange(random, -15.0f, 15.0f);
        g.z = randomInRange(random, 10.0f, 25.0f);
        // The (-1, -1) range always gives -1 but still takes a value from the generator.
        g.xSpinOffset = randomInRange(random, -1.0f, -1.0f);
        g.ySpinOffset = randomInRange(random, -1.0f, -1.0f);
        g.speed = randomInRange(random, 0.5f, 3.0f);
        g.visible = true;
    }
}

namespace {

void moveGear(FieldGear& g, platform::Random& random, float frameTime) {
    g.y = g.y + g.speed * frameTime * g.ySpinOffset;
    // Example: y = -14.9, speed 2, a 0.1 s frame and offset -1 give -15.1, so the gear returns at
    // 15.
    if (g.y <= kRespawnBelow) {
        // The overshoot is dropped: a gear always comes back exactly at the top.
        g.x = randomInRange(random, -10.0f, 10.0f);
        g.y = kRespawnHeight;
        g.z = randomInRange(random, 10.0f, 25.0f);
        g.speed = randomInRange(random, 0.5f, 3.0f);
    }
}

} // namespace

void updateAndDrawGearField(GearField& field, platform::Random& random, const GearFieldOptions& run,
                            GearDrawer& drawer) {
    const float clock = run.sceneClock;
    for (int i = 0; i < kGearCount; ++i) {
        FieldGear& g = field.gears[i];
        // The Z angle adds the gear's index, so gears with equal offsets still turn apart.
        drawer.place({clock + g.xSpinOffset, clock + g.ySpinOffset, clock + static_cast<float>(i),
                      g.x + run.offsetX, g.y + run.offsetY, g.z + run.offsetZ, run.scale});
        moveGear(g, random, run.frameTime);
        if (g.visible) drawer.draw();
    }
}

} // namespace tarvo::scene
