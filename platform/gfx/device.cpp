/*
 * Emulates a Direct3D 9 style device over the common OpenGL subset. Setters only record render
 * states, sampler states, transforms, the stream and the shaders; drawPrimitive and drawIndexed
 * translate them at draw time through bindVertexLayout, applyTarget and applyState. The gl_ mirror
 * holds what was last sent, so those paths skip unchanged GL calls, and code that changes GL
 * bindings outside them calls forgetGlState so the next draw sends everything. Rendering goes into
 * the device's own back buffer, which present copies to the window before swapping. Loss follows
 * Direct3D: testCooperativeLevel reports it, and reset rebuilds the context objects once the
 * backend has restored the context.
 */
#include "platform/gfx/device.h"

#include <cstdio>
#include <span>
#include <string>

#include "platform/gfx/backend.h"
#include "platform/gfx/gl.h"
#include "platform/gfx/shader.h"
#include "platform/gfx/window_copy.h"
#include "platform/window/window.h"

namespace tarvo::gfx {

namespace {

// Turns the enums into indices for the stage states array and for renderStates_.
constexpr int ss(SamplerState s) {
    return static_cast<int>(s);
}
constexpr int rs(RenderState s) {
    return static_cast<int>(s);
}

// Only zero, source alpha and inverse source alpha have their own GL factors. BlendOne and any
// unknown value become GL_ONE.
GLenum glBlend(std::uint32_t blend) {
    switch (blend) {
    case BlendZero:
        return GL_ZERO;
    case BlendSrcAlpha:
        return GL_SRC_ALPHA;
    case BlendInvSrcAlpha:
        return GL_ONE_MINUS_SRC_ALPHA;
    default:
        return GL_ONE;
    }
}

// Clamp becomes clamp-to-edge and Mirror becomes mirrored repeat. Wrap and any unknown value
// become repeat.
GLint glAddress(std::uint32_t address) {
    switch (address) {
    case AddressClamp:
        return GL_CLAMP_TO_EDGE;
    case AddressMirror:
        return GL_MIRRORED_REPEAT;
    default:
        return GL_REPEAT;
    }
}

// Any value other than linear, including point, becomes nearest.
GLint glFilter(std::uint32_t filter) {
    return filter == FilterLinear ? GL_LINEAR : GL_NEAREST;
}

// Argb keeps alpha in the top byte. Example: 0x80FF0000 gives r 1, g 0, b 0 and a 128/255, about
// 0.502.
ColourValue colourOf(Argb c) {
    return {((c >> 16) & 0xFF) / 255.0f, ((c >> 8) & 0xFF) / 255.0f, (c & 0xFF) / 255.0f,
            (c >> 24) / 255.0f};
}

// The enumerators are used directly as vertex attribute indices, and AttributeCount bounds the
// loop in bindVertexLayout that disables unused attributes.
enum Attribute {
    AttributePosition,
    AttributeNormal,
    AttributeTexCoord0,
    AttributeTangent,
    AttributeBinormal,
    AttributeColour,
    AttributeCount
};

} // namespace

// The device takes ownership of context, which its destructor destroys. The context objects must
// exist before reset, because resetState sends sampler states to the stage samplers.
std::unique_ptr<Device> Device::create(backend::Context* context, const platform::Window* window,
                                       const PresentDesc& parameters) {
    std::unique_ptr<Device> device(new Device());
    device->context_ = context;
    device->window_ = window;
    device->parameters_ = parameters;
    device->makeContextObjects();
    device->reset(parameters);
    return device;
}

// The raw target and depth pointers are cleared and the back buffers released before the context
// objects go. The context is destroyed last, because every GL deletion needs it alive.
Device::~Device() {
    target_ = nullptr;
    depth_ = nullptr;
    backBuffer_.reset();
    backDepth_.reset();
    dropContextObjects();
    backend::destroyContext(context_);
}

// The device's own GL objects: the fixed-function and window-copy programs, the vertex
// array and the stage samplers.
void Device::makeContextObjects() {
    // Recording the generation lets reset and testCooperativeLevel detect a restore that happened
    // since.
    generation_ = backend::contextGeneration(*context_);
    programs_ = std::make_unique<ProgramCache>(*this);
    windowCopy_ = std::make_unique<WindowCopy>(*this);
    glGenVertexArrays(1, &vertexArray_);
    glBindVertexArray(vertexArray_);
    // countObject counts live GL objects up here, and dropContextObjects counts the same objects
    // down.
    countObject(1);
    // The mirror may describe the previous context's objects, so it is dropped.
    forgetGlState();
    for (Stage& stage : stages_) {
        glGenSamplers(1, &stage.sampler);
        // A new sampler has GL's defaults rather than the recorded states, so samplerFresh makes
        // setSamplerState send the next value even when it equals the stored one.
        stage.samplerFresh = true;
        countObject(1);
    }
}

// Releases exactly what makeContextObjects made, with the matching countObject calls.
void Device::dropContextObjects() {
    windowCopy_.reset(); // its shaders leave the program cache
    programs_.reset();
    for (Stage& stage : stages_) {
        glDeleteSamplers(1, &stage.sampler);
        countObject(-1);
    }
    glDeleteVertexArrays(1, &vertexArray_);
    countObject(-1);
}

// The depth surface is 16-bit and exists only with enableAutoDepthStencil. Without it backDepth_
// stays null, and applyState then never enables the depth test.
void Device::makeBackBuffer() {
    backBuffer_ =
        std::make_shared<Surface>(*this, parameters_.backBufferWidth, parameters_.backBufferHeight);
    backDepth_.reset();
    if (parameters_.enableAutoDepthStencil)
        backDepth_ = std::make_shared<DepthSurface>(*this, parameters_.backBufferWidth,
                                                    parameters_.backBufferHeight, 16);
}

// Direct3D 9's defaults after creation and after every reset.
void Device::resetState() {
    // Drawing goes back to the device's own back buffer and depth surface.
    target_ = backBuffer_.get();
    depth_ = backDepth_.get();
    // Depth testing starts on only when the device has its own depth surface.
    renderStates_[rs(RenderState::ZEnable)] = parameters_.enableAutoDepthStencil ? 1 : 0;
    renderStates_[rs(RenderState::ZWriteEnable)] = 1;
    renderStates_[rs(RenderState::Lighting)] = 1;
    renderStates_[rs(RenderState::AlphaBlendEnable)] = 0;
    renderStates_[rs(RenderState::SrcBlend)] = BlendOne;
    renderStates_[rs(RenderState::DestBlend)] = BlendZero;
    renderStates_[rs(RenderState::CullMode)] = CullCounterClockwise;
    renderStates_[rs(RenderState::Ambient)] = 0;
    // The sampler states go through setSamplerState so that fresh samplers receive every value;
    // samplerFresh is cleared only afterwards. Existing samplers skip values they already hold.
    for (int i = 0; i < kStageCount; ++i) {
        stages_[i].texture = nullptr;
        setSamplerState(i, SamplerState::MagFilter, FilterPoint);
        setSamplerState(i, SamplerState::MinFilter, FilterPoint);
        setSamplerState(i, SamplerState::MipFilter, FilterNone);
        setSamplerState(i, SamplerState::AddressU, AddressWrap);
        setSamplerState(i, SamplerState::AddressV, AddressWrap);
        stages_[i].samplerFresh = false;
    }
    for (Matrix& m : transforms_) matrixIdentity(&m);
    material_ = {};
    // With no format set, drawPrimitive takes the format of the stream's buffer.
    fvf_ = VertexFormat::None;
    stream_ = nullptr;
    vertexShader_ = pixelShader_ = nullptr;
}

void Device::reset(const PresentDesc& parameters) {
    parameters_ = parameters;
    // These are cleared before the back buffers may be released, so no dangling pointer is left.
    target_ = nullptr;
    depth_ = nullptr;
    // A restored context has lost every object: the device's own are made again too.
    if (backend::contextGeneration(*context_) != generation_) {
        // The old objects of a lost context are released before new ones are made.
        backBuffer_.reset();
        backDepth_.reset();
        dropContextObjects();
        makeContextObjects();
    }
    // A new back buffer is made on every reset, so a SurfacePtr taken before the reset still
    // refers to the old surface.
    makeBackBuffer();
    resetState();
    forgetGlState();
    backend::setSwapInterval(*context_, parameters_.presentationInterval);
    lost_ = false;
}

// Only a full-screen device counts as away. A window reads its own flag; an offscreen device falls
// back to the windowed parameter.
bool Device::windowAway() const {
    const bool fullScreen = window_ ? window_->fullScreen() : !parameters_.windowed;
    return fullScreen && backend::surfaceHidden(*context_);
}

// Follows Direct3D's three answers: DeviceLost while a cause persists, DeviceNotReset once it is
// gone, and Ok only after reset clears lost_. Example: the context is lost, giving DeviceLost;
// after the restore, generation 1 against generation_ 0 gives DeviceNotReset until reset rebuilds
// the objects.
CooperativeLevel Device::testCooperativeLevel() {
    if (forcedLost_ || windowAway() || backend::contextLost(*context_)) {
        lost_ = true;
        return CooperativeLevel::DeviceLost;
    }
    // A context lost and restored between two calls has still lost every object.
    if (backend::contextGeneration(*context_) != generation_) lost_ = true;
    return lost_ ? CooperativeLevel::DeviceNotReset : CooperativeLevel::Ok;
}

void Device::forceLost(bool lost) {
    forcedLost_ = lost;
    // Lifting the forced loss leaves lost_ set, so the next test answers DeviceNotReset until
    // reset.
    if (lost) lost_ = true;
}

void Device::finish() {
    glFinish();
}

void Device::present() {
    if (trace_) trace("present");
    // Nothing is shown while lost, without a back buffer, or while presentToWindow_ is off; the
    // frame is simply dropped.
    if (lost_ || !backBuffer_ || !presentToWindow_) return;
    int w = 0, h = 0;
    backend::drawableSize(*context_, w, h);
    // Framebuffer 0 is the window. The window copy gets the back buffer's colour texture together
    // with both sizes, since the drawable may differ from the back buffer.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    windowCopy_->draw(backBuffer_->colourTexture(), backBuffer_->width(), backBuffer_->height(), w,
                      h);
    // The window copy changed the program and the bindings outside the mirror.
    forgetGlState();
    backend::swapBuffers(*context_);
}

TexturePtr Device::createTexture(int width, int height, bool renderTarget) {
    return std::make_shared<Texture>(*this, width, height, renderTarget);
}

DepthSurfacePtr Device::createDepthStencilSurface(int width, int height) {
    // Surfaces made here have 24 bits, which clear requires before it clears stencil; the 16-bit
    // back-buffer depth is never stencil-cleared.
    return std::make_shared<DepthSurface>(*this, width, height, 24);
}

VertexBufferPtr Device::createVertexBuffer(unsigned bytes, VertexFormat format) {
    return std::make_shared<VertexBuffer>(*this, bytes, format);
}

// Only target 0 exists; any other index gives null.
SurfacePtr Device::getRenderTarget(int index) const {
    return index == 0 ? backBuffer_ : nullptr;
}
DepthSurfacePtr Device::getDepthStencilSurface() const {
    return backDepth_;
}

void Device::setRenderTarget(int index, Surface* surface) {
    // Only index 0 is stored; other indices are ignored but still traced.
    if (index == 0) target_ = surface;
    if (trace_ && surface)
        trace("target " + std::to_string(surface->width()) + "x" +
              std::to_string(surface->height()));
}
void Device::setDepthStencilSurface(DepthSurface* surface) {
    depth_ = surface;
}

void Device::setTexture(int stage, Texture* texture) {
    // A stage outside 0..kStageCount-1 is ignored.
    if (stage >= 0 && stage < kStageCount) stages_[stage].texture = texture;
}

void Device::setSamplerState(int stage, SamplerState state, std::uint32_t value) {
    if (stage < 0 || stage >= kStageCount) return;
    Stage& s = stages_[stage];
    // Repeated values cost no GL call unless the sampler is fresh.
    if (!s.samplerFresh && s.states[ss(state)] == value) return;
    s.states[ss(state)] = value;
    switch (state) {
    case SamplerState::MagFilter:
        glSamplerParameteri(s.sampler, GL_TEXTURE_MAG_FILTER, glFilter(value));
        break;
    case SamplerState::MinFilter:
        glSamplerParameteri(s.sampler, GL_TEXTURE_MIN_FILTER, glFilter(value));
        break;
    case SamplerState::AddressU:
        glSamplerParameteri(s.sampler, GL_TEXTURE_WRAP_S, glAddress(value));
        break;
    case SamplerState::AddressV:
        glSamplerParameteri(s.sampler, GL_TEXTURE_WRAP_T, glAddress(value));
        break;
    default:
        break; // every texture has one level: the mip filter has nothing to choose
    }
}

std::uint32_t Device::samplerState(int stage, SamplerState state) const {
    // at throws std::out_of_range for a bad stage, whereas the setters ignore one.
    return stages_.at(stage).states[ss(state)];
}

void Device::setRenderState(RenderState state, std::uint32_t value) {
    renderStates_[rs(state)] = value;
}
std::uint32_t Device::renderState(RenderState state) const {
    return renderStates_[rs(state)];
}

void Device::setTransform(TransformState state, const Matrix& matrix) {
    transforms_[static_cast<int>(state)] = matrix;
}
const Matrix& Device::transform(TransformState state) const {
    return transforms_[static_cast<int>(state)];
}

void Device::lightEnable(int, bool) {} // the demo never enables a light

// Only stream 0 is used. The stride argument is ignored; bindVertexLayout derives the stride from
// the vertex format.
void Device::setStreamSource(int stream, VertexBuffer* buffer, unsigned offset, unsigned) {
    if (stream != 0) return;
    stream_ = buffer;
    streamOffset_ = offset;
}

int Device::targetWidth() const {
    return target_ ? target_->width() : 0;
}
int Device::targetHeight() const {
    return target_ ? target_->height() : 0;
}

// Clears every raw pointer the device holds to object, so a later draw finds null instead of a
// released surface, texture or buffer.
void Device::forget(const void* object) {
    forgetGlState(); // its GL name may be handed out again
    if (target_ == object) target_ = nullptr;
    if (depth_ == object) depth_ = nullptr;
    for (Stage& stage : stages_)
        if (stage.texture == object) stage.texture = nullptr;
    if (stream_ == object) stream_ = nullptr;
}

unsigned Device::programFor(Shader* vertex, Shader* pixel) {
    return programs_->get(vertex, pixel);
}

int Device::uniformLocation(unsigned program, const char* name) {
    return programs_->location(program, name);
}

void Device::setUniform(unsigned program, int location, UniformKind kind, const float* values) {
    programs_->setUniform(program, location, kind, values);
}

std::size_t Device::uniformsSent() const {
    return programs_ ? programs_->uniformsSent() : 0;
}

void Device::useProgram(unsigned program) {
    // Skipped only while the mirror is valid and already names this program.
    if (gl_.known && gl_.program == program) return;
    glUseProgram(program);
    gl_.program = program;
}

// The shader's programs leave the cache, and the mirror is dropped because a program name may be
// handed out again.
void Device::forgetShader(Shader* shader) {
    forgetGlState();
    if (vertexShader_ == shader) vertexShader_ = nullptr;
    if (pixelShader_ == shader) pixelShader_ = nullptr;
    if (programs_) programs_->forget(shader);
}

// Requires target_ to be set; every caller checks it first. The viewport always covers the whole
// target.
void Device::applyTarget() {
    if (!gl_.known || gl_.framebuffer != target_->framebuffer()) {
        glBindFramebuffer(GL_FRAMEBUFFER, target_->framebuffer());
        gl_.framebuffer = target_->framebuffer();
    }
    target_->attachDepth(depth_);
    if (!gl_.known || gl_.viewportWidth != target_->width() ||
        gl_.viewportHeight != target_->height()) {
        glViewport(0, 0, target_->width(), target_->height());
        gl_.viewportWidth = target_->width();
        gl_.viewportHeight = target_->height();
    }
}

void Device::clear(std::uint32_t flags, Argb colour, float depth, std::uint32_t stencil) {
    if (trace_) {
        char line[32];
        // The trace comes before the target check, so a clear with no target is traced too.
        std::snprintf(line, sizeof line, "clear %08X", colour);
        trace(line);
    }
    if (!target_) return;
    applyTarget();
    GLbitfield bits = 0;
    if (flags & ClearTarget) {
        const ColourValue c = colourOf(colour);
        // glClear honours the write masks, so colour writes are opened fully first.
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glClearColor(c.r, c.g, c.b, c.a);
        bits |= GL_COLOR_BUFFER_BIT;
    }
    if ((flags & ClearZBuffer) && depth_) {
        // Depth is cleared only through an open depth mask, and gl_.depthWrite records it so
        // applyState restores the state's own mask.
        glDepthMask(GL_TRUE);
        gl_.depthWrite = true;
        backend::clearDepth(depth);
        bits |= GL_DEPTH_BUFFER_BIT;
    }
    // Stencil is cleared only on a 24-bit depth surface, as made by createDepthStencilSurface.
    if ((flags & ClearStencil) && depth_ && depth_->bits() == 24) {
        glStencilMask(0xFF);
        glClearStencil(static_cast<GLint>(stencil));
        bits |= GL_STENCIL_BUFFER_BIT;
    }
    glClear(bits);
}

// Offsets are in bytes of packed floats. Example: in XyzNormalTex1 the normal follows three
// position floats at 12 and the texture coordinates sit at 24; with a stream offset of 64, the
// normal pointer is 76.
void Device::bindVertexLayout(const VertexBuffer& buffer, unsigned offset, VertexFormat format) {
    struct Element {
        int attribute, components, offset;
    };
    static constexpr Element xyzNormalTex1[] = {
        {AttributePosition, 3, 0}, {AttributeNormal, 3, 12}, {AttributeTexCoord0, 2, 24}};
    static constexpr Element tangentFrame[] = {{AttributePosition, 3, 0},
                                               {AttributeNormal, 3, 12},
                                               {AttributeTexCoord0, 2, 24},
                                               {AttributeTangent, 3, 32},
                                               {AttributeBinormal, 3, 44}};
    static constexpr Element screen[] = {
        {AttributePosition, 3, 0}, {AttributeColour, 4, 12}, {AttributeTexCoord0, 2, 28}};
    std::span<const Element> elements;
    switch (format) {
    case VertexFormat::XyzNormalTex1:
        elements = xyzNormalTex1;
        break;
    case VertexFormat::TangentFrame:
        elements = tangentFrame;
        break;
    case VertexFormat::Screen:
        elements = screen;
        break;
    case VertexFormat::None:
        break;
    }
    // The lookup comes first and the cache test after, so an unchanged buffer, offset and format
    // sends nothing.
    if (gl_.known && gl_.layoutBuffer == &buffer && gl_.layoutOffset == offset &&
        gl_.layoutFormat == format)
        return;
    const GLsizei stride = static_cast<GLsizei>(vertexStride(format));
    // The attribute pointers belong to the single vertex array, which is bound again before they
    // are set.
    glBindVertexArray(vertexArray_);
    glBindBuffer(GL_ARRAY_BUFFER, buffer.glName());
    gl_.layoutBuffer = &buffer;
    gl_.layoutOffset = offset;
    gl_.layoutFormat = format;
    bool enabled[AttributeCount] = {};
    for (const Element& e : elements) {
        glEnableVertexAttribArray(e.attribute);
        glVertexAttribPointer(
            e.attribute, e.components, GL_FLOAT, GL_FALSE, stride,
            reinterpret_cast<const void*>(static_cast<std::uintptr_t>(offset + e.offset)));
        enabled[e.attribute] = true;
    }
    // Disabled attributes read a constant value: white for colour, so unlit screen vertices keep
    // their texture colour, and (0,0,0,1) for the rest.
    for (int a = 0; a < AttributeCount; ++a) {
        if (enabled[a]) continue;
        glDisableVertexAttribArray(a);
        if (a == AttributeColour)
            glVertexAttrib4f(a, 1, 1, 1, 1);
        else
            glVertexAttrib4f(a, 0, 0, 0, 1);
    }
}

void Device::applyState(VertexFormat) {
    const bool sendAll = !gl_.known;
    // Sends a capability only when it changes, or always while the mirror is unknown.
    const auto enable = [sendAll](GLenum capability, bool on, bool& sent) {
        if (!sendAll && sent == on) return;
        if (on)
            glEnable(capability);
        else
            glDisable(capability);
        sent = on;
    };
    // Depth test LEQUAL and counter-clockwise front faces never change: sent with the rest.
    if (sendAll) {
        glDepthFunc(GL_LEQUAL);
        glFrontFace(GL_CCW);
    }
    // The depth test needs both ZEnable and a depth surface bound.
    enable(GL_DEPTH_TEST, renderStates_[rs(RenderState::ZEnable)] != 0 && depth_, gl_.depthTest);
    const bool depthWrite = renderStates_[rs(RenderState::ZWriteEnable)] != 0;
    if (sendAll || gl_.depthWrite != depthWrite) {
        glDepthMask(depthWrite ? GL_TRUE : GL_FALSE);
        gl_.depthWrite = depthWrite;
    }
    const bool blend = renderStates_[rs(RenderState::AlphaBlendEnable)] != 0;
    enable(GL_BLEND, blend, gl_.blend);
    // The blend factors are sent only while blending is on; the mirror keeps the last pair sent.
    if (blend) {
        const GLenum source = glBlend(renderStates_[rs(RenderState::SrcBlend)]);
        const GLenum destination = glBlend(renderStates_[rs(RenderState::DestBlend)]);
        if (sendAll || gl_.blendSource != source || gl_.blendDestination != destination) {
            glBlendFunc(source, destination);
            gl_.blendSource = source;
            gl_.blendDestination = destination;
        }
    }
    // The vertex epilogue keeps Direct3D's on-screen winding as GL's counter-clockwise.
    const std::uint32_t cullMode = renderStates_[rs(RenderState::CullMode)];
    enable(GL_CULL_FACE, cullMode != CullNone, gl_.cull);
    if (cullMode != CullNone) {
        // CullClockwise culls GL front faces and CullCounterClockwise culls back faces.
        const GLenum face = cullMode == CullClockwise ? GL_FRONT : GL_BACK;
        if (sendAll || gl_.cullFace != face) {
            glCullFace(face);
            gl_.cullFace = face;
        }
    }
    for (int i = 0; i < kStageCount; ++i) {
        // A stage without a texture binds 0. The active unit is switched only for a changed
        // texture, because glBindSampler takes the unit index directly.
        const unsigned texture = stages_[i].texture ? stages_[i].texture->glName() : 0;
        const bool textureChanged = sendAll || gl_.textures[i] != texture;
        if (textureChanged) {
            if (sendAll || gl_.activeUnit != i) {
                glActiveTexture(GL_TEXTURE0 + i);
                gl_.activeUnit = i;
            }
            glBindTexture(GL_TEXTURE_2D, texture);
            gl_.textures[i] = texture;
        }
        if (sendAll || gl_.samplers[i] != stages_[i].sampler) {
            glBindSampler(i, stages_[i].sampler);
            gl_.samplers[i] = stages_[i].sampler;
        }
    }

    const unsigned program = programs_->get(vertexShader_, pixelShader_);
    useProgram(program);
    // The mirror becomes valid only after every piece of state above has been sent.
    gl_.known = true;
    if (!vertexShader_) {
        Matrix wvp;
        // The first three transforms are multiplied in index order into a single matrix.
        matrixMultiply(&wvp, &transforms_[0], &transforms_[1]);
        matrixMultiply(&wvp, &wvp, &transforms_[2]);
        setUniform(program, programs_->location(program, "tarvoWorldViewProj"),
                   UniformKind::Matrix4, &wvp.m[0][0]);
        const bool lit = renderStates_[rs(RenderState::Lighting)] != 0;
        const ColourValue ambient = colourOf(renderStates_[rs(RenderState::Ambient)]);
        const ColourValue& e = material_.emissive;
        const ColourValue& a = material_.ambient;
        auto sat = [](float v) { return v < 0 ? 0.0f : v > 1 ? 1.0f : v; };
        // With no lights, the lit colour is emissive plus material ambient times the Ambient
        // state, clamped per channel, with the diffuse alpha. Example: emissive 0.2, ambient 0.5
        // and Ambient 0xFF808080 give 0.2 + 0.5 × 0.502, about 0.451.
        const float litColour[4] = {sat(e.r + a.r * ambient.r), sat(e.g + a.g * ambient.g),
                                    sat(e.b + a.b * ambient.b), sat(material_.diffuse.a)};
        setUniform(program, programs_->location(program, "tarvoLitColour"), UniformKind::Float4,
                   litColour);
        const float lighting = lit ? 1.0f : 0.0f;
        setUniform(program, programs_->location(program, "tarvoLighting"), UniformKind::Float,
                   &lighting);
    }
    if (!pixelShader_) {
        // The fixed pixel path looks only at stage 0.
        const float hasTexture = stages_[0].texture ? 1.0f : 0.0f;
        setUniform(program, programs_->location(program, "tarvoHasTexture"), UniformKind::Float,
                   &hasTexture);
    }
}

// Vertex counts come from primitive counts: a strip of n triangles uses n+2 vertices and a list
// uses 3n, so two triangles take 4 or 6.
void Device::drawPrimitive(PrimitiveType type, unsigned startVertex, unsigned primitiveCount) {
    if (trace_) trace(type == PrimitiveType::TriangleStrip ? "draw strip" : "draw triangles");
    if (!target_ || !stream_ || lost_) return;
    // A format set on the device overrides the buffer's own.
    const VertexFormat format = fvf_ != VertexFormat::None ? fvf_ : stream_->format();
    bindVertexLayout(*stream_, streamOffset_, format);
    applyTarget();
    applyState(format);
    if (type == PrimitiveType::TriangleStrip)
        glDrawArrays(GL_TRIANGLE_STRIP, static_cast<GLint>(startVertex),
                     static_cast<GLsizei>(primitiveCount + 2));
    else
        glDrawArrays(GL_TRIANGLES, static_cast<GLint>(startVertex),
                     static_cast<GLsizei>(primitiveCount * 3));
}

void Device::uploadIndices(unsigned indexBuffer, const std::uint16_t* indices, std::size_t count) {
    // The element-buffer binding belongs to the vertex array, so the array is bound first. The
    // mirror's elementBuffer is then stale, hence the forget.
    glBindVertexArray(vertexArray_);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(count * 2),
                 count ? indices : nullptr, GL_STATIC_DRAW);
    forgetGlState();
}

void Device::drawIndexed(const VertexBuffer& vertices, unsigned indexBuffer, unsigned firstIndex,
                         unsigned triangleCount) {
    if (trace_) trace("draw mesh");
    // The mesh path ignores the stream and its offset: the buffer is bound at offset 0 with its
    // own format.
    if (!target_ || lost_ || triangleCount == 0) return;
    bindVertexLayout(vertices, 0, vertices.format());
    if (!gl_.known || gl_.elementBuffer != indexBuffer) {
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer);
        gl_.elementBuffer = indexBuffer;
    }
    applyTarget();
    applyState(vertices.format());
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(triangleCount * 3), GL_UNSIGNED_SHORT,
                   reinterpret_cast<const void*>(static_cast<std::uintptr_t>(firstIndex) * 2));
}

std::vector<Argb> Device::readPixels(const Surface& surface) const {
    std::vector<Argb> out;
    readPixels(surface, out);
    return out;
}

// Rows come out bottom first, as GL stores them, and the read framebuffer goes back to the window
// afterwards.
void Device::readPixels(const Surface& surface, std::vector<Argb>& out) const {
    out.resize(static_cast<std::size_t>(surface.width()) * surface.height());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, surface.framebuffer());
    backend::readPixels(surface.width(), surface.height(), out.data());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
}

std::vector<Argb> Device::readWindow(int& width, int& height) const {
    backend::drawableSize(*context_, width, height);
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(width) * height * 4);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    // Alignment 1 keeps rows tightly packed for any width.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    // The window's row 0 is its bottom.
    std::vector<Argb> out(rgba.size() / 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Rows are flipped so that row 0 of the result is the top. With a height of 720,
            // output row 0 comes from GL row 719.
            const std::uint8_t* p = &rgba[(std::size_t(height - 1 - y) * width + x) * 4];
            out[std::size_t(y) * width + x] =
                Argb(p[3]) << 24 | Argb(p[0]) << 16 | Argb(p[1]) << 8 | p[2];
        }
    return out;
}

std::unique_ptr<Device> createDevice(platform::Window& window, const PresentDesc& parameters,
                                     std::string& error) {
    // On failure the backend's reason stays in error and null is returned. On success the device
    // owns the context.
    backend::Context* context = backend::createContext({.window = &window}, error);
    return context ? Device::create(context, &window, parameters) : nullptr;
}

std::unique_ptr<Device> createOffscreenDevice(const PresentDesc& parameters, std::string& error) {
    // The hidden surface takes the back buffer's size. With no window, windowAway reads the
    // windowed parameter instead.
    backend::Context* context = backend::createContext(
        {.width = parameters.backBufferWidth, .height = parameters.backBufferHeight}, error);
    return context ? Device::create(context, nullptr, parameters) : nullptr;
}

} // namespace tarvo::gfx
