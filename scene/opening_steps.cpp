/*
 * Draws the opening's pieces and then advances its state: two curtain lines along the 1280x720
 * edges, the lit box spinning with the scene clock, and the title sprite once the box is at rest.
 */
#include "scene/opening_steps.h"

#include "techniques/lit_box_pass.h"

namespace tarvo::scene {

namespace {

constexpr gfx::Vector2 kTopCurtain[2] = {{0.0f, 0.0f}, {1280.0f, 0.0f}};
constexpr gfx::Vector2 kBottomCurtain[2] = {{0.0f, 720.0f}, {1280.0f, 720.0f}};
constexpr gfx::Rect kTitleSource = {0, 0, 512, 512};
constexpr gfx::Vector3 kTitlePosition = {0.0f, 0.0f, 0.0f};

} // namespace

void curtainStep(gfx::Device&, techniques::GraphicsResources& r, OpeningState& s, float frameTime) {
    gfx::Line& line = *r.line;
    line.setWidth(s.curtainWidth);
    // Each curtain is drawn in its own begin/end batch as a two-point line.
    line.begin();
    line.draw(kTopCurtain, 2, kCurtainColour);
    line.end();
    line.begin();
    line.draw(kBottomCurtain, 2, kCurtainColour);
    line.end();
    shrinkCurtains(s, frameTime);
}

bool litBoxStep(gfx::Device& device, techniques::GraphicsResources& r, techniques::Transforms& t,
                OpeningState& s, float sceneClock, float frameTime,
                techniques::EffectFailure& failure) {
    techniques::worldTransform(device, t,
                               {.rotationX = sceneClock,
                                .rotationY = sceneClock,
                                .rotationZ = sceneClock,
                                .x = s.litBoxOffset,
                                .z = s.litBoxDistance});
    // A failed pass returns before zoomLitBox, so the box neither moves nor settles that frame.
    if (!techniques::litBoxPass(device, r, t, 0, failure)) return false;
    zoomLitBox(s, frameTime);
    if (s.titleShown) titleStep(r, s, frameTime);
    return true;
}

void titleStep(techniques::GraphicsResources& r, OpeningState& s, float frameTime) {
    // The fade comes before the draw, so the title's first frame already has alpha frameTime times
    // 40, not 0.
    fadeTitle(s, frameTime);
    gfx::Sprite& sprite = *r.sprite;
    sprite.begin(gfx::kSpriteAlphaBlend);
    sprite.draw(r.title.get(), &kTitleSource, nullptr, &kTitlePosition, titleColour(s));
    sprite.end();
}

} // namespace tarvo::scene
