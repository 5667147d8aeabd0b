#pragma once
// The opening: curtains shrink away, the lit box glides in, the title fades in.
// The state changes here; drawing is the caller's, with the values from before the change.
#include <cstdint>

namespace tarvo::scene {

struct OpeningState {
    float curtainWidth = 1000.0f; // back-buffer pixels, each of the two curtain lines
    bool curtainsOpen = false;
    float litBoxOffset = -7.0f;  // x translation of the lit box
    float litBoxDistance = 7.0f; // z translation of the lit box
    bool titleShown = false;     // the lit box is at rest and the title fades in
    float titleAlpha = 0.0f;     // 0..255
};

inline constexpr float kCurtainShrinkRate = 120.0f; // pixels per second
inline constexpr float kZoomRate = 0.8f;            // units per second
inline constexpr float kZoomThreshold = 1.01f;
inline constexpr float kRestDistance = 1.0f;
inline constexpr float kFadeRate = 40.0f; // alpha units per second
inline constexpr float kFullAlpha = 255.0f;
inline constexpr std::uint32_t kCurtainColour = 0xFF000000;

// After the curtains are drawn: shrink them; opens the curtains when they are gone.
void shrinkCurtains(OpeningState& state, float frameTime);

// After the lit box is drawn: move it towards the camera, or settle it and start the title.
void zoomLitBox(OpeningState& state, float frameTime);

// Before the title is drawn: fade it in.
void fadeTitle(OpeningState& state, float frameTime);

// The title's sprite colour: alpha rounded half to even, over white.
std::uint32_t titleColour(const OpeningState& state);

} // namespace tarvo::scene
