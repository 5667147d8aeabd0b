#pragma once
// The gear field: 200 gears that spin and fall through a volume in front of the camera
// and start again at the top when they leave at the bottom.
#include "platform/clock/random.h"
#include "techniques/placement.h"

#include <array>
#include <cstdint>

namespace tarvo::scene {

struct FieldGear {
    float x, y, z;     // position; the gear moves along y
    float xSpinOffset; // added to the scene clock for the rotation about X
    float ySpinOffset; // likewise about Y; also the direction of the motion along y
    float speed;       // world units per second along y, before the direction
    bool visible;
};

inline constexpr int kGearCount = 200;
inline constexpr float kRespawnBelow = -15.0f; // a gear at or below this starts again
inline constexpr float kRespawnHeight = 15.0f;

struct GearField {
    std::array<FieldGear, kGearCount> gears{};
};

// a + (n / 32767) * (b - a) for the generator's next n: both ends can occur, and (a, a)
// still consumes a value.
float randomInRange(platform::Random& random, float a, float b);

// Six draws per gear, in table order.
void initialiseGearField(GearField& field, platform::Random& random);

// Where a gear is drawn: the world transform's arguments.
using GearPlacement = techniques::Placement;

// What update-and-draw does with each gear besides moving it.
class GearDrawer {
  public:
    virtual ~GearDrawer() = default;
    virtual void place(const GearPlacement& placement) = 0; // set the world transform
    virtual void draw() = 0;                                // draw one gear there
};

struct GearFieldOptions {
    float sceneClock = 0;                        // radians: the common spin
    float frameTime = 0;                         // seconds: how far the gears move
    float offsetX = 0, offsetY = 0, offsetZ = 0; // added to every gear's drawn position
    float scale = 1;
};

// One run over the table, gear by gear: place it where it is, move it, respawn it when it
// has left at the bottom, draw it (at the placement taken before the move).
void updateAndDrawGearField(GearField& field, platform::Random& random, const GearFieldOptions& run,
                            GearDrawer& drawer);

} // namespace tarvo::scene
