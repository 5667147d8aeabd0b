/*
 * Draws screen-space sprites and lines through a ScreenPainter, which records the device
 * transforms, the render and sampler states it changes and texture unit 0, sets up a pixel
 * projection, and draws triangle lists from one growable vertex buffer. Sprite::begin saves and
 * sets up, draw only queues one six-vertex quad with its texture, and end draws the queue in order
 * and then restores. Line can be bracketed by begin and end, or draw brackets itself when called
 * outside them. A second begin while begun returns false and changes nothing.
 */
#include "platform/gfx/sprite.h"

#include <cmath>
#include <cstring>

#include "platform/gfx/device.h"

namespace tarvo::gfx {

namespace {
// These are exactly the render states setUp changes. States it leaves alone, such as ZWriteEnable
// and Ambient, are neither saved nor restored.
constexpr RenderState kSavedStates[] = {RenderState::ZEnable,          RenderState::Lighting,
                                        RenderState::AlphaBlendEnable, RenderState::SrcBlend,
                                        RenderState::DestBlend,        RenderState::CullMode};
constexpr SamplerState kSavedSamplers[] = {SamplerState::MagFilter, SamplerState::MinFilter,
                                           SamplerState::AddressU, SamplerState::AddressV};
} // namespace

void ScreenPainter::save() {
    // Indices 0 to 2 cover World, View and Projection, the three TransformState values.
    for (int i = 0; i < 3; ++i) transforms_[i] = device_.transform(static_cast<TransformState>(i));
    // Each state is stored at its enum value's slot in an array sized by Count. Slots of states
    // that are not saved stay 0.
    for (RenderState s : kSavedStates) renderStates_[static_cast<int>(s)] = device_.renderState(s);
    for (SamplerState s : kSavedSamplers)
        samplerStates_[static_cast<int>(s)] = device_.samplerState(0, s);
    texture_ = device_.texture(0);
    saved_ = true;
}

void ScreenPainter::restore() {
    // Without a prior save this does nothing, and clearing saved_ below makes a second restore a
    // no-op too.
    if (!saved_) return;
    for (int i = 0; i < 3; ++i)
        device_.setTransform(static_cast<TransformState>(i), transforms_[i]);
    for (RenderState s : kSavedStates)
        device_.setRenderState(s, renderStates_[static_cast<int>(s)]);
    for (SamplerState s : kSavedSamplers)
        device_.setSamplerState(0, s, samplerStates_[static_cast<int>(s)]);
    device_.setTexture(0, texture_);
    saved_ = false;
}

void ScreenPainter::setUp(bool alphaBlend) {
    const float w = static_cast<float>(device_.targetWidth());
    const float h = static_cast<float>(device_.targetHeight());
    Matrix identity, pixels;
    matrixIdentity(&identity);
    matrixIdentity(&pixels);
    // Maps pixel x 0..w to clip -1..1 and y 0..h to 1..-1, so row 0 is at the top. For example,
    // with w=800 x=400 gives 400*2/800-1=0, and with h=600 y=600 gives -2+1=-1. A zero-sized
    // target keeps the identity.
    if (w > 0 && h > 0) {
        pixels.m[0][0] = 2.0f / w;
        pixels.m[1][1] = -2.0f / h;
        pixels.m[3][0] = -1.0f;
        pixels.m[3][1] = 1.0f;
    }
    device_.setTransform(TransformState::World, identity);
    device_.setTransform(TransformState::View, identity);
    device_.setTransform(TransformState::Projection, pixels);
    device_.setRenderState(RenderState::ZEnable, 0);
    device_.setRenderState(RenderState::Lighting, 0);
    device_.setRenderState(RenderState::CullMode, CullNone);
    // The blend factors are set either way; the enable flag alone decides whether they apply.
    device_.setRenderState(RenderState::AlphaBlendEnable, alphaBlend ? 1 : 0);
    device_.setRenderState(RenderState::SrcBlend, BlendSrcAlpha);
    device_.setRenderState(RenderState::DestBlend, BlendInvSrcAlpha);
    device_.setSamplerState(0, SamplerState::MagFilter, FilterLinear);
    device_.setSamplerState(0, SamplerState::MinFilter, FilterLinear);
    device_.setSamplerState(0, SamplerState::AddressU, AddressClamp);
    device_.setSamplerState(0, SamplerState::AddressV, AddressClamp);
}

void ScreenPainter::drawTriangles(const std::vector<ScreenVertex>& vertices) {
    if (vertices.empty()) return;
    // For one quad this is 6*36=216 bytes.
    const unsigned bytes = static_cast<unsigned>(vertices.size() * sizeof(ScreenVertex));
    // The buffer only grows. A smaller buffer is replaced, dropping its contents, which is
    // harmless because the whole vertex list is copied next.
    reserve(bytes);
    std::memcpy(buffer_->lock(), vertices.data(), bytes);
    buffer_->unlock();
    device_.setFvf(VertexFormat::Screen);
    device_.setStreamSource(0, buffer_.get(), 0, sizeof(ScreenVertex));
    // Integer division: a leftover one or two vertices are not drawn.
    device_.drawPrimitive(PrimitiveType::TriangleList, 0,
                          static_cast<unsigned>(vertices.size() / 3));
    device_.setStreamSource(0, nullptr, 0, 0);
}

void ScreenPainter::reserve(unsigned bytes) {
    if (!buffer_ || buffer_->size() < bytes)
        buffer_ = device_.createVertexBuffer(bytes, VertexFormat::Screen);
}

// Must match the 36 bytes VertexFormat::Screen declares, since the buffer is filled by memcpy and
// the stream stride is sizeof(ScreenVertex).
static_assert(sizeof(ScreenVertex) == 36);

Sprite::Sprite(Device& device) : painter_(device) {
    // Made up front so the sprite is a device object from its creation.
    painter_.reserve(6 * sizeof(ScreenVertex));
}

bool Sprite::begin(std::uint32_t flags) {
    if (begun_) return false;
    // Only the kSpriteAlphaBlend bit is read; other flag bits are ignored.
    alphaBlend_ = (flags & kSpriteAlphaBlend) != 0;
    painter_.save();
    painter_.setUp(alphaBlend_);
    begun_ = true;
    return true;
}

bool Sprite::draw(Texture* texture, const Rect* source, const Vector3* centre,
                  const Vector3* position, Argb colour) {
    if (!begun_ || !texture) return false;
    const Rect whole{0, 0, texture->width(), texture->height()};
    const Rect& r = source ? *source : whole;
    const Vector3 c = centre ? *centre : Vector3{};
    const Vector3 p = position ? *position : Vector3{};
    // The top-left corner is position minus centre. For example, position (100,50), centre (16,16)
    // and a 32x32 source give x0=84, y0=34, x1=116, y1=66.
    const float x0 = p.x - c.x, y0 = p.y - c.y, z = p.z - c.z;
    const float x1 = x0 + float(r.right - r.left), y1 = y0 + float(r.bottom - r.top);
    // The source rectangle in texels becomes 0..1 coordinates. For example, left 32 and right 64
    // on a 128-wide texture give u 0.25..0.5.
    const float u0 = float(r.left) / texture->width(), u1 = float(r.right) / texture->width();
    const float v0 = float(r.top) / texture->height(), v1 = float(r.bottom) / texture->height();
    // Argb is 0xAARRGGBB. 0x80FF0000 gives r=1, g=0, b=0, a=128/255≈0.502.
    const float cr = ((colour >> 16) & 0xFF) / 255.0f, cg = ((colour >> 8) & 0xFF) / 255.0f,
                cb = (colour & 0xFF) / 255.0f, ca = (colour >> 24) / 255.0f;
    const ScreenVertex tl{x0, y0, z, cr, cg, cb, ca, u0, v0}, tr{x1, y0, z, cr, cg, cb, ca, u1, v0},
        bl{x0, y1, z, cr, cg, cb, ca, u0, v1}, br{x1, y1, z, cr, cg, cb, ca, u1, v1};
    // Two triangles, tl-tr-bl and tr-br-bl. Only the texture pointer is queued, so the texture
    // must outlive the end() that draws it.
    quads_.push_back({texture, {tl, tr, bl, tr, br, bl}});
    return true;
}

bool Sprite::end() {
    if (!begun_) return false;
    // One texture bind and one draw per quad, in the order draw was called.
    for (const Quad& q : quads_) {
        painter_.device().setTexture(0, q.texture);
        painter_.drawTriangles(q.vertices);
    }
    quads_.clear();
    painter_.restore();
    begun_ = false;
    return true;
}

Line::Line(Device& device) : painter_(device) {
    painter_.reserve(6 * sizeof(ScreenVertex));
}

bool Line::begin() {
    if (begun_) return false;
    painter_.save();
    painter_.setUp(true);
    // Lines are untextured, and begin always enables alpha blending.
    painter_.device().setTexture(0, nullptr);
    begun_ = true;
    return true;
}

bool Line::draw(const Vector2* points, unsigned count, Argb colour) {
    if (!points || count < 2) return false;
    // A draw outside begin and end brackets itself, saving and restoring state around this one
    // call.
    const bool own = !begun_;
    if (own) begin();
    const float cr = ((colour >> 16) & 0xFF) / 255.0f, cg = ((colour >> 8) & 0xFF) / 255.0f,
                cb = (colour & 0xFF) / 255.0f, ca = (colour >> 24) / 255.0f;
    std::vector<ScreenVertex> vertices;
    for (unsigned i = 0; i + 1 < count; ++i) {
        const Vector2 a = points[i], b = points[i + 1];
        float dx = b.x - a.x, dy = b.y - a.y;
        const float len = std::sqrt(dx * dx + dy * dy);
        // A zero-length segment has no direction to normalise and is skipped.
        if (len == 0.0f) continue;
        dx /= len, dy /= len;
        // A perpendicular of half the width. Segment (0,0)-(10,0) with width 2 gives nx=0, ny=1, a
        // band from y=-1 to y=1.
        const float nx = -dy * width_ * 0.5f, ny = dx * width_ * 0.5f;
        const ScreenVertex p0{a.x + nx, a.y + ny, 0, cr, cg, cb, ca, 0, 0},
            p1{b.x + nx, b.y + ny, 0, cr, cg, cb, ca, 0, 0},
            p2{a.x - nx, a.y - ny, 0, cr, cg, cb, ca, 0, 0},
            p3{b.x - nx, b.y - ny, 0, cr, cg, cb, ca, 0, 0};
        vertices.insert(vertices.end(), {p0, p1, p2, p1, p3, p2});
    }
    // If every segment was zero length the list is empty and nothing is drawn, yet draw still
    // returns true.
    painter_.drawTriangles(vertices);
    if (own) end();
    return true;
}

bool Line::end() {
    if (!begun_) return false;
    painter_.restore();
    begun_ = false;
    return true;
}

SpritePtr createSprite(Device& device) {
    return std::make_shared<Sprite>(device);
}
LinePtr createLine(Device& device) {
    return std::make_shared<Line>(device);
}

} // namespace tarvo::gfx
