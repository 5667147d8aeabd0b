#include "scene/opening_steps.h"

#include "techniques/lit_box_pass.h"

namespace tarvo::scene {

namespace {

constexpr gfx::Vector2 topCurtain[2] = {{0.0f, 0.0f}, {1280.0f, 0.0f}};
constexpr gfx::Vector2 bottomCurtain[2] = {{0.0f, 720.0f}, {1280.0f, 720.0f}};
constexpr gfx::Rect titleSource = {0, 0, 512, 512};
constexpr gfx::Vector3 titlePosition = {0.0f, 0.0f, 0.0f};

} // namespace

void curtainStep(gfx::Device&, techniques::GraphicsResources& r, OpeningState& s, float frameTime) {
    gfx::Line& line = *r.line;
    line.setWidth(s.curtainWidth);
    line.begin();
    line.draw(topCurtain, 2, curtainColour);
    line.end();
    line.begin();
    line.draw(bottomCurtain, 2, curtainColour);
    line.end();
    shrinkCurtains(s, frameTime);
}

void litBoxStep(gfx::Device& device, techniques::GraphicsResources& r, techniques::Transforms& t,
                OpeningState& s, float sceneClock, float frameTime) {
    techniques::worldTransform(device, t,
                               {.rotationX = sceneClock,
                                .rotationY = sceneClock,
                                .rotationZ = sceneClock,
                                .x = s.litBoxOffset,
                                .z = s.litBoxDistance});
    techniques::litBoxPass(device, r, t, 0);
    zoomLitBox(s, frameTime);
    if (s.titleShown) titleStep(r, s, frameTime);
}

void titleStep(techniques::GraphicsResources& r, OpeningState& s, float frameTime) {
    fadeTitle(s, frameTime);
    gfx::Sprite& sprite = *r.sprite;
    sprite.begin(gfx::spriteAlphaBlend);
    sprite.draw(r.title.get(), &titleSource, nullptr, &titlePosition, titleColour(s));
    sprite.end();
}

} // namespace tarvo::scene
