/*
 * Advances the opening each frame: the curtains narrow until they are gone, then the lit box zooms
 * to rest, then the title fades in.
 */
#include "scene/opening.h"

#include <cmath>

namespace tarvo::scene {

void shrinkCurtains(OpeningState& s, float frameTime) {
    s.curtainWidth = s.curtainWidth - frameTime * kCurtainShrinkRate;
    // Example: width 10 and a 0.1 s frame give -2, clamped to 0, which opens the curtains.
    if (s.curtainWidth <= 0.0f) {
        s.curtainWidth = 0.0f;
        s.curtainsOpen = true;
    }
}

void zoomLitBox(OpeningState& s, float frameTime) {
    if (s.litBoxDistance > kZoomThreshold) {
        s.litBoxOffset = s.litBoxOffset + frameTime;
        s.litBoxDistance = s.litBoxDistance - frameTime * kZoomRate;
    } else {
        s.titleShown = true;
        s.litBoxDistance = kRestDistance;
    }
}

void fadeTitle(OpeningState& s, float frameTime) {
    s.titleAlpha = s.titleAlpha + frameTime * kFadeRate;
    if (s.titleAlpha >= kFullAlpha) s.titleAlpha = kFullAlpha;
}

// Example: alpha 127.5 rounds to 128, giving 0x80FFFFFF.
std::uint32_t titleColour(const OpeningState& s) {
    // nearbyint rounds halves to even in the default rounding mode.
    const auto alpha = static_cast<std::uint32_t>(std::nearbyint(s.titleAlpha));
    return (alpha << 24) | 0x00FFFFFFu;
}

} // namespace tarvo::scene
