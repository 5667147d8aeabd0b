#pragma once
// Device resources. Each is a real OpenGL object, made when created and deleted when its
// last reference goes; shared ownership stands in for Direct3D's reference counts.
// Every resource must be released before its device.
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/gfx/types.h"

namespace tarvo::gfx {

class Device;
class Texture;
class Surface;
class DepthSurface;
class VertexBuffer;
using TexturePtr = std::shared_ptr<Texture>;
using SurfacePtr = std::shared_ptr<Surface>;
using DepthSurfacePtr = std::shared_ptr<DepthSurface>;
using VertexBufferPtr = std::shared_ptr<VertexBuffer>;

// A 2D RGBA8 texture with one level.
class Texture : public std::enable_shared_from_this<Texture> {
  public:
    Texture(Device& device, int width, int height, bool renderTarget);
    ~Texture();
    Texture(const Texture&) = delete;
    Texture& operator=(const Texture&) = delete;

    int width() const { return width_; }
    int height() const { return height_; }
    bool renderTarget() const { return renderTarget_; }
    // Rows top first, RGBA bytes.
    void upload(const std::uint8_t* rgba);
    // Level 0 as a surface to render into; the same object while it lives.
    SurfacePtr surfaceLevel(int level);
    unsigned glName() const { return name_; }

  private:
    Device& device_;
    unsigned name_ = 0;
    int width_, height_;
    bool renderTarget_;
    std::weak_ptr<Surface> level0_;
};

// A colour surface: level 0 of a texture, or the device's back buffer.
class Surface {
  public:
    Surface(Device& device, TexturePtr texture);    // texture level 0
    Surface(Device& device, int width, int height); // back buffer
    ~Surface();
    Surface(const Surface&) = delete;
    Surface& operator=(const Surface&) = delete;

    int width() const { return width_; }
    int height() const { return height_; }
    Texture* texture() const { return texture_.get(); }
    unsigned framebuffer() const { return framebuffer_; }
    // The GL texture that holds the pixels, whether or not a Texture object owns it.
    unsigned colourTexture() const;
    // Attaches `depth` (or none) to this surface's framebuffer when it differs.
    void attachDepth(const DepthSurface* depth);

  private:
    Device& device_;
    TexturePtr texture_;
    unsigned framebuffer_ = 0;
    unsigned colour_ = 0; // GL texture of the back buffer
    int width_, height_;
    std::uint64_t attachedDepth_ = 0;
};

class DepthSurface {
  public:
    // bits: 24 (depth 24, stencil 8) or 16.
    DepthSurface(Device& device, int width, int height, int bits);
    ~DepthSurface();
    DepthSurface(const DepthSurface&) = delete;
    DepthSurface& operator=(const DepthSurface&) = delete;

    int width() const { return width_; }
    int height() const { return height_; }
    int bits() const { return bits_; }
    unsigned glName() const { return name_; }
    std::uint64_t id() const { return id_; }

  private:
    Device& device_;
    unsigned name_ = 0;
    int width_, height_, bits_;
    std::uint64_t id_;
};

class VertexBuffer {
  public:
    VertexBuffer(Device& device, unsigned bytes, VertexFormat format);
    ~VertexBuffer();
    VertexBuffer(const VertexBuffer&) = delete;
    VertexBuffer& operator=(const VertexBuffer&) = delete;

    // Whole-buffer lock: the bytes reach the GL buffer at unlock.
    void* lock() { return staging_.data(); }
    void unlock();
    unsigned size() const { return static_cast<unsigned>(staging_.size()); }
    VertexFormat format() const { return format_; }
    unsigned glName() const { return name_; }

  private:
    Device& device_;
    unsigned name_ = 0;
    VertexFormat format_;
    std::vector<std::uint8_t> staging_;
};

} // namespace tarvo::gfx
