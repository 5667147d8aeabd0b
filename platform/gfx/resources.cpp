/*
 * Each constructor creates its GL object, counts it with the device, binds it only while setting
 * it up, restores binding 0 and then calls forgetGlState so the device's record of bindings is not
 * relied on. Each destructor tells the device to forget the object before deleting the GL name and
 * lowering the count. A surface wraps a framebuffer around either a Texture's GL texture, holding
 * that Texture alive, or a colour texture of its own for the back buffer.
 */
#include "platform/gfx/resources.h"

#include "platform/gfx/device.h"
#include "platform/gfx/gl.h"

namespace tarvo::gfx {

// Bytes per vertex: 32 is position, normal and one texture coordinate, 56 adds tangent and
// binormal; None gives 0, which makes a mesh's vertex count 0.
unsigned vertexStride(VertexFormat format) {
    switch (format) {
    case VertexFormat::XyzNormalTex1:
        return 32;
    case VertexFormat::TangentFrame:
        return 56;
    case VertexFormat::Screen:
        return 36;
    case VertexFormat::None:
        break;
    }
    return 0;
}

Texture::Texture(Device& device, int width, int height, bool renderTarget)
    : device_(device), width_(width), height_(height), renderTarget_(renderTarget) {
    glGenTextures(1, &name_);
    device_.countObject(1);
    glBindTexture(GL_TEXTURE_2D, name_);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    // With the top level at 0, a texture holding only level 0 is complete under the default
    // mipmapping filter.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    glBindTexture(GL_TEXTURE_2D, 0);
    device_.forgetGlState();
}

Texture::~Texture() {
    device_.forget(this);
    glDeleteTextures(1, &name_);
    device_.countObject(-1);
}

// `rgba` must hold width * height * 4 bytes; rows are read tightly packed.
void Texture::upload(const std::uint8_t* rgba) {
    glBindTexture(GL_TEXTURE_2D, name_);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    glBindTexture(GL_TEXTURE_2D, 0);
    device_.forgetGlState();
}

// Only level 0 exists. The surface is cached weakly, so repeated calls return the same object
// while someone holds it; the surface holds the texture, so the texture outlives it. The texture
// must be owned by a shared_ptr for shared_from_this to work.
SurfacePtr Texture::surfaceLevel(int level) {
    if (level != 0) return nullptr;
    if (auto s = level0_.lock()) return s;
    auto s = std::make_shared<Surface>(device_, shared_from_this());
    level0_ = s;
    return s;
}

Surface::Surface(Device& device, TexturePtr texture)
    : device_(device), texture_(std::move(texture)), width_(texture_->width()),
      height_(texture_->height()) {
    glGenFramebuffers(1, &framebuffer_);
    device_.countObject(1);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture_->glName(),
                           0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    device_.forgetGlState();
}

Surface::Surface(Device& device, int width, int height)
    : device_(device), width_(width), height_(height) {
    // A texture of its own, not a Texture object: present() samples it into the window.
    glGenTextures(1, &colour_);
    glBindTexture(GL_TEXTURE_2D, colour_);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glBindTexture(GL_TEXTURE_2D, 0);
    glGenFramebuffers(1, &framebuffer_);
    // Two objects, the colour texture and the framebuffer; the destructor lowers the count once
    // for each.
    device_.countObject(2);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour_, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    device_.forgetGlState();
}

Surface::~Surface() {
    device_.forget(this);
    glDeleteFramebuffers(1, &framebuffer_);
    device_.countObject(-1);
    if (colour_) {
        glDeleteTextures(1, &colour_);
        device_.countObject(-1);
    }
}

unsigned Surface::colourTexture() const {
    return texture_ ? texture_->glName() : colour_;
}

// An id of 0 means no depth surface; an unchanged id skips all GL calls.
void Surface::attachDepth(const DepthSurface* depth) {
    const std::uint64_t id = depth ? depth->id() : 0;
    if (id == attachedDepth_) return;
    // The framebuffer is bound by the caller.
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, 0);
    if (depth)
        glFramebufferRenderbuffer(
            GL_FRAMEBUFFER, depth->bits() == 24 ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT,
            GL_RENDERBUFFER, depth->glName());
    attachedDepth_ = id;
}

DepthSurface::DepthSurface(Device& device, int width, int height, int bits)
    : device_(device), width_(width), height_(height), bits_(bits), id_(device.nextId()) {
    glGenRenderbuffers(1, &name_);
    device_.countObject(1);
    glBindRenderbuffer(GL_RENDERBUFFER, name_);
    // 24 gives depth 24 with stencil 8; any other value gives 16-bit depth without stencil.
    glRenderbufferStorage(GL_RENDERBUFFER, bits == 24 ? GL_DEPTH24_STENCIL8 : GL_DEPTH_COMPONENT16,
                          width, height);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    device_.forgetGlState();
}

DepthSurface::~DepthSurface() {
    device_.forget(this);
    glDeleteRenderbuffers(1, &name_);
    device_.countObject(-1);
}

// The GL buffer gets its full size with no data; the staging copy has the same fixed size.
VertexBuffer::VertexBuffer(Device& device, unsigned bytes, VertexFormat format)
    : device_(device), format_(format), staging_(bytes) {
    glGenBuffers(1, &name_);
    device_.countObject(1);
    glBindBuffer(GL_ARRAY_BUFFER, name_);
    glBufferData(GL_ARRAY_BUFFER, bytes, nullptr, GL_STATIC_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    device_.forgetGlState();
}

VertexBuffer::~VertexBuffer() {
    device_.forget(this);
    glDeleteBuffers(1, &name_);
    device_.countObject(-1);
}

// The whole staging copy is sent on every unlock, whatever was changed.
void VertexBuffer::unlock() {
    glBindBuffer(GL_ARRAY_BUFFER, name_);
    glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(staging_.size()), staging_.data());
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    device_.forgetGlState();
}

} // namespace tarvo::gfx
