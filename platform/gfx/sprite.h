#pragma once
// Screen-space drawing in pixels of the bound target: the sprite (textured quads) and the
// line (bands of a given width). Both save the device state they change at begin and
// put it back at end; neither touches the shader stages, so a sprite drawn inside an
// effect pass is shaded by that pass's pixel stage.
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/gfx/math.h"
#include "platform/gfx/resources.h"
#include "platform/gfx/types.h"

namespace tarvo::gfx {

class Device;

struct Rect {
    long left = 0, top = 0, right = 0, bottom = 0;
};

inline constexpr std::uint32_t kSpriteAlphaBlend = 0x10;

// The vertex of screen drawing (VertexFormat::Screen).
struct ScreenVertex {
    float x, y, z;
    float r, g, b, a;
    float u, v;
};

// Saves and restores the states screen drawing changes, and draws triangle lists in pixels.
class ScreenPainter {
  public:
    explicit ScreenPainter(Device& device) : device_(device) {}
    void save();
    void restore();
    // Pixel-space transforms, no culling, no depth test, no lighting.
    void setUp(bool alphaBlend);
    void drawTriangles(const std::vector<ScreenVertex>& vertices);
    // Makes the vertex buffer hold at least `bytes`.
    void reserve(unsigned bytes);
    Device& device() { return device_; }

  private:
    Device& device_;
    VertexBufferPtr buffer_;
    Matrix transforms_[3];
    std::uint32_t renderStates_[static_cast<int>(RenderState::Count)] = {};
    std::uint32_t samplerStates_[static_cast<int>(SamplerState::Count)] = {};
    Texture* texture_ = nullptr;
    bool saved_ = false;
};

class Sprite {
  public:
    explicit Sprite(Device& device);
    bool begin(std::uint32_t flags);
    // `source` null: the whole texture; `centre` null: (0, 0, 0); `position` null: the origin.
    bool draw(Texture* texture, const Rect* source, const Vector3* centre, const Vector3* position,
              Argb colour);
    // Draws the queued quads in order.
    bool end();

  private:
    struct Quad {
        Texture* texture;
        std::vector<ScreenVertex> vertices;
    };
    ScreenPainter painter_;
    std::vector<Quad> quads_;
    bool begun_ = false;
    bool alphaBlend_ = false;
};

class Line {
  public:
    explicit Line(Device& device);
    void setWidth(float width) { width_ = width; }
    float width() const { return width_; }
    bool begin();
    // Each segment as a band of the width centred on it.
    bool draw(const Vector2* points, unsigned count, Argb colour);
    bool end();

  private:
    ScreenPainter painter_;
    float width_ = 1.0f;
    bool begun_ = false;
};

using SpritePtr = std::shared_ptr<Sprite>;
using LinePtr = std::shared_ptr<Line>;
SpritePtr createSprite(Device& device);
LinePtr createLine(Device& device);

} // namespace tarvo::gfx
