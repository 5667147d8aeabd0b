#pragma once
// The back buffer drawn into the window at present: one full-window strip that samples
// it, nearest at the same size and filtered when the window's size differs. A blit would
// do the same, but the software renderer builds its whole blitting machinery on a
// context's first blit, about as long as a frame.
#include <memory>

namespace tarvo::gfx {

class Device;
class Shader;

class WindowCopy {
  public:
    explicit WindowCopy(Device& device);
    ~WindowCopy();
    WindowCopy(const WindowCopy&) = delete;
    WindowCopy& operator=(const WindowCopy&) = delete;

    // Draws `texture` (width × height, row 0 at the top) over the bound default
    // framebuffer of windowWidth × windowHeight. Leaves program, texture unit 0, its
    // sampler, vertex array, viewport, depth test, blending and culling changed; the device sets
    // them all again before its next draw.
    void draw(unsigned texture, int width, int height, int windowWidth, int windowHeight);

  private:
    Device& device_;
    std::unique_ptr<Shader> vertex_, pixel_;
    unsigned nearest_ = 0, linear_ = 0; // samplers
    unsigned vertexArray_ = 0;          // with no array enabled
};

} // namespace tarvo::gfx
