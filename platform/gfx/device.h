#pragma once
// The one graphics device: a Direct3D 9 style state machine over an OpenGL 3.3 core
// context (kept within OpenGL ES 3.0 / WebGL 2).
//
// Direct3D 9's conventions, kept: clip-space depth 0..1, texture
// coordinate (0, 0) at the top left of every image and render target, clockwise front
// faces culled as back faces when counter-clockwise. Every program ends its vertex stage
// with y = -y, z = 2z - w; the back buffer is an off-screen target presented with a flip.
#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/gfx/math.h"
#include "platform/gfx/resources.h"
#include "platform/gfx/types.h"

namespace tarvo::platform {
class Window;
}

namespace tarvo::gfx {

namespace backend {
struct Context;
}

struct PresentDesc { // kept by the shell for every reset
    int backBufferWidth = 1280, backBufferHeight = 720;
    bool windowed = true;               // false: full screen
    int presentationInterval = 1;       // swap interval
    bool enableAutoDepthStencil = true; // 16-bit automatic depth buffer
};

enum class CooperativeLevel { Ok, DeviceLost, DeviceNotReset };

class Shader;
class ProgramCache;
class WindowCopy;

class Device {
  public:
    ~Device();
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    // Loss: lost while a full-screen window is minimised or unfocused, or while the
    // backend's context is lost (WebGL), then not-reset until reset() runs.
    CooperativeLevel testCooperativeLevel();
    // Drops the back buffer, its depth surface and every state, then makes them anew.
    void reset(const PresentDesc& parameters);
    void beginScene() {}
    void endScene() {}
    // Shows the back buffer in the window, flipped and stretched to its drawable size.
    void present();
    void clear(std::uint32_t flags, Argb colour, float depth, std::uint32_t stencil = 0);

    // Resources.
    TexturePtr createTexture(int width, int height, bool renderTarget);
    DepthSurfacePtr createDepthStencilSurface(int width, int height);
    VertexBufferPtr createVertexBuffer(unsigned bytes, VertexFormat format);
    SurfacePtr getRenderTarget(int index) const; // index 0: the back buffer
    DepthSurfacePtr getDepthStencilSurface() const;

    // State.
    void setRenderTarget(int index, Surface* surface);
    void setDepthStencilSurface(DepthSurface* surface);
    void setTexture(int stage, Texture* texture);
    Texture* texture(int stage) const { return stages_.at(stage).texture; }
    void setSamplerState(int stage, SamplerState state, std::uint32_t value);
    std::uint32_t samplerState(int stage, SamplerState state) const;
    void setRenderState(RenderState state, std::uint32_t value);
    std::uint32_t renderState(RenderState state) const;
    void setTransform(TransformState state, const Matrix& matrix);
    const Matrix& transform(TransformState state) const;
    void setMaterial(const Material& material) { material_ = material; }
    const Material& material() const { return material_; }
    void lightEnable(int index, bool enable);
    void setFvf(VertexFormat format) { fvf_ = format; }
    void setStreamSource(int stream, VertexBuffer* buffer, unsigned offset, unsigned stride);

    // Shader stages; null selects the fixed-function stage.
    void setVertexShader(Shader* shader) { vertexShader_ = shader; }
    void setPixelShader(Shader* shader) { pixelShader_ = shader; }
    Shader* vertexShader() const { return vertexShader_; }
    Shader* pixelShader() const { return pixelShader_; }

    void drawPrimitive(PrimitiveType type, unsigned startVertex, unsigned primitiveCount);
    // Fills an index buffer; element bindings belong to the device's vertex array.
    void uploadIndices(unsigned indexBuffer, const std::uint16_t* indices, std::size_t count);
    // Indexed triangle lists from a buffer pair (meshes); 16-bit indices.
    void drawIndexed(const VertexBuffer& vertices, unsigned indexBuffer, unsigned firstIndex,
                     unsigned triangleCount);

    // Size of the bound render target 0.
    int targetWidth() const;
    int targetHeight() const;

    // Test hooks.
    void forceLost(bool lost);
    // Waits until every submitted command has run (benchmarks time whole frames with it).
    void finish();
    std::size_t liveObjectCount() const { return liveObjects_; }
    // The pixels of a surface, row 0 at the top, each 0xAARRGGBB.
    std::vector<Argb> readPixels(const Surface& surface) const;
    // The same into `out`, whose storage is kept from call to call (a capture reads every
    // frame, and fresh pages for each would cost more than the read).
    void readPixels(const Surface& surface, std::vector<Argb>& out) const;
    // Off: present() ends the frame without copying it to the window, for a capture that
    // reads the back buffer itself and never shows the window.
    void setPresentToWindow(bool on) { presentToWindow_ = on; }
    // What the last present put in the window, row 0 at the top; `width` and `height`
    // receive the drawable size.
    std::vector<Argb> readWindow(int& width, int& height) const;
    // When set, every target bind, clear, effect pass, draw and present adds a line to
    // `trace`, so tests can check the order of a frame.
    void setTrace(std::vector<std::string>* trace) { trace_ = trace; }
    bool tracing() const { return trace_ != nullptr; }
    void trace(std::string line) {
        if (trace_) trace_->push_back(std::move(line));
    }

    const PresentDesc& presentDesc() const { return parameters_; }

    // For the resource classes and the effect layer.
    void countObject(int delta) { liveObjects_ += delta; }
    void forget(const void* object); // unbinds a resource that is being destroyed
    // Called after GL state was changed outside the draw path (bindings of a new or
    // updated object, a deleted name that GL may hand out again): the next draw sends
    // its whole state.
    void forgetGlState() { gl_.known = false; }
    void useProgram(unsigned program);
    unsigned programFor(Shader* vertex, Shader* pixel);
    // A uniform location of a program from programFor, looked up once and kept.
    int uniformLocation(unsigned program, const char* name);
    // Sets a uniform of the program in use unless it already holds these values
    // (ProgramCache::setUniform).
    void setUniform(unsigned program, int location, UniformKind kind, const float* values);
    // How many uniform values reached GL since the device's programs were made (tests).
    std::size_t uniformsSent() const;
    void forgetShader(Shader* shader);
    // Identities that are never reused (GL names are).
    std::uint64_t nextId() { return ++ids_; }

    // Takes over `context` (made by the backend, current on this thread). `window` is the
    // demo's window the context draws on, or null for a hidden surface of the backend's.
    static std::unique_ptr<Device> create(backend::Context* context, const platform::Window* window,
                                          const PresentDesc& parameters);

  private:
    Device() = default;
    void makeBackBuffer();
    void makeContextObjects();
    void dropContextObjects();
    void resetState();
    void applyTarget();
    void applyState(VertexFormat format);
    void bindVertexLayout(const VertexBuffer& buffer, unsigned offset, VertexFormat format);
    bool windowAway() const;

    // What the device last sent to GL, so that a draw sends only what changed (a frame
    // of the show draws about 400 times with much the same state; through WebGL every
    // call costs a trip through the browser). Valid only while `known`.
    struct GlState {
        bool known = false;
        unsigned framebuffer = 0;
        int viewportWidth = 0, viewportHeight = 0;
        bool depthTest = false, depthWrite = false, blend = false, cull = false;
        unsigned blendSource = 0, blendDestination = 0, cullFace = 0;
        unsigned program = 0;
        int activeUnit = 0;
        std::array<unsigned, kStageCount> textures{}, samplers{};
        const VertexBuffer* layoutBuffer = nullptr; // the vertex array's attributes
        unsigned layoutOffset = 0;
        VertexFormat layoutFormat = VertexFormat::None;
        unsigned elementBuffer = 0;
    };

    struct Stage {
        Texture* texture = nullptr;
        std::array<std::uint32_t, static_cast<int>(SamplerState::Count)> states{};
        unsigned sampler = 0;
        // A new sampler object holds GL's defaults, not `states`: every state is sent
        // until the reset has set them all; after that only changes are.
        bool samplerFresh = true;
    };

    backend::Context* context_ = nullptr;
    const platform::Window* window_ = nullptr;
    PresentDesc parameters_;

    SurfacePtr backBuffer_;
    DepthSurfacePtr backDepth_;
    Surface* target_ = nullptr;
    DepthSurface* depth_ = nullptr;
    std::array<Stage, kStageCount> stages_{};
    std::array<std::uint32_t, static_cast<int>(RenderState::Count)> renderStates_{};
    std::array<Matrix, 3> transforms_{};
    Material material_{};
    VertexFormat fvf_ = VertexFormat::None;
    VertexBuffer* stream_ = nullptr;
    unsigned streamOffset_ = 0;
    Shader* vertexShader_ = nullptr;
    Shader* pixelShader_ = nullptr;

    GlState gl_;
    std::unique_ptr<ProgramCache> programs_;
    std::unique_ptr<WindowCopy> windowCopy_;
    unsigned vertexArray_ = 0;
    std::uint64_t ids_ = 0;
    std::size_t liveObjects_ = 0;
    std::uint32_t generation_ = 0; // the backend's context generation of the objects
    bool forcedLost_ = false;
    bool lost_ = false;
    bool presentToWindow_ = true;
    std::vector<std::string>* trace_ = nullptr;
};

// A device drawing on the window; null and a reason in `error` on failure.
std::unique_ptr<Device> createDevice(platform::Window& window, const PresentDesc& parameters,
                                     std::string& error);

// A device on a hidden surface of its own (tests, off-screen rendering), as large as the
// back buffer. The display must be open.
std::unique_ptr<Device> createOffscreenDevice(const PresentDesc& parameters, std::string& error);

} // namespace tarvo::gfx
