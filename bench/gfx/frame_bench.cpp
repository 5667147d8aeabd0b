// One frame of the show on the software renderer, whole and by pass, each waited for
// with finish(). The show is past its curtains: the box near, every pass draws.
//   build-perf/bench/gfx/bench_gfx_frame --benchmark_repetitions=5
//       --benchmark_report_aggregates_only=true
// The engine's post passes beside the same passes as bare GL, interleaved in one run (one
// command line):
//   SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy LIBGL_ALWAYS_SOFTWARE=1
//   build-perf/bench/gfx/bench_gfx_frame --benchmark_filter='PostPasses'
//       --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true
//       --benchmark_report_aggregates_only=true
#include "platform/window/window.h"
#include "scene/gear_field.h"
#include "shell/app.h"
#include "techniques/bind_target.h"
#include "techniques/full_screen_passes.h"
#include "techniques/lit_box_pass.h"
#include "techniques/loaded_mesh.h"
#include "tools/writers/writers.h"

#include <GL/glcorearb.h>
#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>
#include <stb/stb_image_write.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

namespace {

using namespace tarvo;

constexpr float sixtieth = 1.0f / 60.0f;

struct Show {
    Show() {
        std::string error;
        if (!platform::openDisplay(platform::DisplayKind::Any, error) ||
            !shell::openWindow(demo, {.hidden = true}, error) || !shell::startDevice(demo, error)) {
            std::fprintf(stderr, "no device: %s\n", error.c_str());
            std::exit(1);
        }
        scene::OpeningState& o = demo.frame.opening;
        o.curtainsOpen = true;
        o.curtainWidth = 0.0f;
        o.litBoxOffset = -0.5f;
        o.litBoxDistance = 1.5f;
        for (int i = 0; i < 5; ++i) frame();
        demo.device->finish();
    }
    void frame() {
        demo.frameClock.frameTime = sixtieth;
        shell::renderFrame(demo);
    }
    shell::Demo demo;
};

Show& show() {
    static Show* s = new Show(); // lives as long as the process, like the demo's
    return *s;
}

class PlainGears final : public scene::GearDrawer {
  public:
    PlainGears(shell::Demo& d) : d_(d) {}
    void place(const scene::GearPlacement& p) override {
        techniques::worldTransform(*d_.device, d_.frame.transforms, p);
    }
    void draw() override {
        d_.device->setTexture(0, d_.resources.baseMap.get());
        techniques::drawMesh(*d_.device, d_.resources.gearMesh);
    }

  private:
    shell::Demo& d_;
};

void BM_Frame(benchmark::State& state) {
    Show& s = show();
    for (auto _ : state) {
        s.frame();
        s.demo.device->finish();
    }
    state.counters["fps"] = benchmark::Counter(state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Frame)->Unit(benchmark::kMillisecond)->UseRealTime();

// The scene target: clear, camera and 200 gears (no box), as the frame draws them.
void BM_GearScene(benchmark::State& state) {
    Show& s = show();
    gfx::Device& device = *s.demo.device;
    PlainGears gears(s.demo);
    for (auto _ : state) {
        techniques::bindAndClear(device, s.demo.resources.sceneTarget, scene::kSceneClear,
                                 techniques::Stage0::Empty);
        techniques::camera(device, s.demo.frame.transforms,
                           {.eye = {0, 0, -1}, .fieldOfViewDegrees = 45});
        scene::updateAndDrawGearField(s.demo.frame.gearField, s.demo.random,
                                      {.sceneClock = s.demo.frame.sceneClock}, gears);
        device.finish();
    }
}
BENCHMARK(BM_GearScene)->Unit(benchmark::kMillisecond)->UseRealTime();

// The depth target: box and gears through the depth pass.
void BM_DepthPass(benchmark::State& state) {
    Show& s = show();
    gfx::Device& device = *s.demo.device;
    techniques::GraphicsResources& r = s.demo.resources;
    PlainGears gears(s.demo);
    techniques::EffectFailure failure;
    for (auto _ : state) {
        techniques::bindAndClear(device, r.depthTarget, scene::kSceneClear,
                                 techniques::Stage0::OwnTexture);
        techniques::depthPass(
            device, r, s.demo.frame.transforms,
            [&] {
                scene::updateAndDrawGearField(s.demo.frame.gearField, s.demo.random,
                                              {.sceneClock = s.demo.frame.sceneClock}, gears);
            },
            failure);
        device.finish();
    }
}
BENCHMARK(BM_DepthPass)->Unit(benchmark::kMillisecond)->UseRealTime();

// The post passes and present: two blurs, the mix by depth, the vignette, present; the
// first `steps` of them.
void enginePostPasses(Show& s, int steps) {
    gfx::Device& device = *s.demo.device;
    techniques::GraphicsResources& r = s.demo.resources;
    techniques::Transforms& t = s.demo.frame.transforms;
    using techniques::Stage0;
    techniques::EffectFailure failure;
    techniques::bindAndClear(device, r.firstBlurTarget, scene::kBlurClear, Stage0::OwnTexture);
    techniques::depthOfFieldPass(device, r, t, {.pass = 0, .stage0 = r.sceneTarget.texture.get()},
                                 failure);
    if (steps < 2) return;
    techniques::bindAndClear(device, r.secondBlurTarget, scene::kBlurClear, Stage0::OwnTexture);
    techniques::depthOfFieldPass(device, r, t,
                                 {.pass = 1, .stage0 = r.firstBlurTarget.texture.get()}, failure);
    if (steps < 3) return;
    techniques::bindAndClear(device, r.combinedTarget, scene::kBlurClear, Stage0::OwnTexture);
    techniques::depthOfFieldPass(device, r, t,
                                 {.pass = 2,
                                  .stage0 = r.sceneTarget.texture.get(),
                                  .stage1 = r.secondBlurTarget.texture.get(),
                                  .stage2 = r.depthTarget.texture.get()},
                                 failure);
    if (steps < 4) return;
    techniques::bindTarget(device,
                           {.colour = r.savedBackBuffer.get(), .depth = r.savedDepthSurface.get()});
    techniques::clearTarget(device, scene::kBackBufferClear);
    techniques::framePass(device, r, t, r.combinedTarget.texture.get(),
                          {.fixedFunction = false, .depthTest = false}, failure);
    if (steps >= 5) device.present();
}

void BM_PostPasses(benchmark::State& state) {
    Show& s = show();
    const int steps = static_cast<int>(state.range(0));
    for (auto _ : state) {
        enginePostPasses(s, steps);
        s.demo.device->finish();
    }
}
// Arg: how many of blur 1, blur 2, mix, vignette, present. CPU is the whole process's, the
// renderer's threads included: the work done, steadier than real time on shared cores.
BENCHMARK(BM_PostPasses)
    ->DenseRange(1, 5)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

// The same passes as bare GL 3.3 core on a context and hidden window of their own: no
// device, effects or state cache between the loop and the driver, so what BM_PostPasses
// takes beyond this is the engine's and the rest is the software renderer's.

constexpr const char* bareVertex = R"(#version 330 core
out vec2 uv;
void main() {
    uv = vec2(gl_VertexID & 1, gl_VertexID >> 1);
    gl_Position = vec4(2.0 * uv - 1.0, 0.0, 1.0);
}
)";

constexpr const char* bareBlur = R"(#version 330 core
uniform sampler2D image;
uniform float radius;
in vec2 uv;
out vec4 colour;
const vec2 taps[12] = vec2[12](
    vec2(-0.326212, -0.405805), vec2(-0.840144, -0.073580), vec2(-0.695914, 0.457137),
    vec2(-0.203345, 0.620716), vec2(0.962340, -0.194983), vec2(0.473434, -0.480026),
    vec2(0.519456, 0.767022), vec2(0.185461, -0.893124), vec2(0.507431, 0.064425),
    vec2(0.896420, 0.412458), vec2(-0.321940, -0.932615), vec2(-0.791559, -0.597705));
void main() {
    vec4 sum = texture(image, uv);
    for (int i = 0; i < 12; ++i) sum += texture(image, uv + radius * taps[i]);
    colour = sum / 13.0;
}
)";

constexpr const char* bareMix = R"(#version 330 core
uniform sampler2D sharp;
uniform sampler2D blurred;
uniform sampler2D depth;
uniform float focus;
uniform float range;
in vec2 uv;
out vec4 colour;
void main() {
    vec4 s = texture(sharp, uv);
    vec4 b = texture(blurred, uv);
    float z = texture(depth, uv).r;
    colour = s + (b - s) * clamp(range * abs(focus - z), 0.0, 1.0);
}
)";

constexpr const char* bareVignette = R"(#version 330 core
uniform sampler2D frame;
in vec2 uv;
out vec4 colour;
void main() {
    vec4 c = texture(frame, uv);
    vec2 q = 16.0 * uv - 8.0;
    float k = (q.x * q.x + q.y * q.y) / 500.0;
    colour = vec4(c.rgb - k, c.a);
}
)";

// A texture and the framebuffer that draws into it.
struct BareTarget {
    GLuint texture = 0, framebuffer = 0;
    int width = 0, height = 0;
};

struct BarePost {
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    int windowWidth = 0, windowHeight = 0;
    GLuint vertexArray = 0;
    GLuint blur = 0, mix = 0, vignette = 0;
    BareTarget scene, firstBlur, secondBlur, combined, depth;
    GLuint output = 0, outputFramebuffer = 0; // 1280x720 RGBA8, like the back buffer
};

// Makes the bare context current for its lifetime. The device keeps its window and context
// to itself, so the show's are taken from SDL as they are current on entry and made current
// again on leaving: the device finds its context and the state it cached untouched.
class BareContext {
  public:
    explicit BareContext(const BarePost& b)
        : window_(SDL_GL_GetCurrentWindow()), context_(SDL_GL_GetCurrentContext()) {
        SDL_GL_MakeCurrent(b.window, b.context);
    }
    ~BareContext() { SDL_GL_MakeCurrent(window_, context_); }
    BareContext(const BareContext&) = delete;
    BareContext& operator=(const BareContext&) = delete;

  private:
    SDL_Window* window_;
    SDL_GLContext context_;
};

[[noreturn]] void bareFailure(const std::string& what) {
    std::fprintf(stderr, "bare post passes: %s\n", what.c_str());
    std::exit(1);
}

GLuint compileStage(GLenum type, const char* source) {
    const GLuint shader = glCreateShader(type);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[1024] = {};
        glGetShaderInfoLog(shader, sizeof log, nullptr, log);
        bareFailure(log);
    }
    return shader;
}

// A full-screen program; each sampler named in `units` reads the unit at its index.
GLuint linkProgram(const char* fragment, std::initializer_list<const char*> units) {
    const GLuint vs = compileStage(GL_VERTEX_SHADER, bareVertex);
    const GLuint fs = compileStage(GL_FRAGMENT_SHADER, fragment);
    const GLuint program = glCreateProgram();
    glAttachShader(program, vs);
    glAttachShader(program, fs);
    glLinkProgram(program);
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (!ok) bareFailure("link failed");
    glUseProgram(program);
    GLint unit = 0;
    for (const char* name : units) glUniform1i(glGetUniformLocation(program, name), unit++);
    return program;
}

// `pixels` (row 0 at the top, as the device reads them) go to row 0 of the texture, where
// the device keeps an image's top.
BareTarget makeTarget(int width, int height, GLint filter, GLint wrap,
                      const std::vector<gfx::Argb>* pixels) {
    std::vector<std::uint8_t> rgba;
    if (pixels) {
        rgba.resize(pixels->size() * 4);
        for (std::size_t i = 0; i < pixels->size(); ++i) {
            const gfx::Argb p = (*pixels)[i];
            rgba[4 * i + 0] = static_cast<std::uint8_t>(p >> 16);
            rgba[4 * i + 1] = static_cast<std::uint8_t>(p >> 8);
            rgba[4 * i + 2] = static_cast<std::uint8_t>(p);
            rgba[4 * i + 3] = static_cast<std::uint8_t>(p >> 24);
        }
    }
    BareTarget t;
    t.width = width;
    t.height = height;
    glGenTextures(1, &t.texture);
    glBindTexture(GL_TEXTURE_2D, t.texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 pixels ? rgba.data() : nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
    glGenFramebuffers(1, &t.framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, t.framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t.texture, 0);
    return t;
}

// Each texture is read by one kind of sampler only, so its filter and wrap are set once:
// linear and clamped where the engine sets stage 0 so, point and wrapped on the mix's
// stages 1 and 2, which keep the device defaults.
BarePost makeBarePost(Show& s) {
    gfx::Device& device = *s.demo.device;
    techniques::GraphicsResources& r = s.demo.resources;
    const std::vector<gfx::Argb> scene = device.readPixels(*r.sceneTarget.surface);
    const std::vector<gfx::Argb> depth = device.readPixels(*r.depthTarget.surface);

    BarePost b;
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    b.window = SDL_CreateWindow("tarvo bare", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                                1280, 720, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!b.window) bareFailure(SDL_GetError());
    SDL_Window* showWindow = SDL_GL_GetCurrentWindow();
    SDL_GLContext showContext = SDL_GL_GetCurrentContext();
    b.context = SDL_GL_CreateContext(b.window); // and makes it current
    if (!b.context) bareFailure(SDL_GetError());
    SDL_GL_SetSwapInterval(device.presentDesc().presentationInterval);
    SDL_GL_GetDrawableSize(b.window, &b.windowWidth, &b.windowHeight);

    glGenVertexArrays(1, &b.vertexArray);
    glBindVertexArray(b.vertexArray);
    b.blur = linkProgram(bareBlur, {"image"});
    static_assert(techniques::sampleDist0 == techniques::sampleDist1, "one radius, both blurs");
    glUniform1f(glGetUniformLocation(b.blur, "radius"), techniques::sampleDist0);
    b.mix = linkProgram(bareMix, {"sharp", "blurred", "depth"});
    glUniform1f(glGetUniformLocation(b.mix, "focus"), techniques::focus);
    glUniform1f(glGetUniformLocation(b.mix, "range"), techniques::range);
    b.vignette = linkProgram(bareVignette, {"frame"});

    b.scene = makeTarget(1024, 1024, GL_LINEAR, GL_CLAMP_TO_EDGE, &scene);
    b.firstBlur = makeTarget(512, 512, GL_LINEAR, GL_CLAMP_TO_EDGE, nullptr);
    b.secondBlur = makeTarget(512, 512, GL_NEAREST, GL_REPEAT, nullptr);
    b.combined = makeTarget(512, 512, GL_LINEAR, GL_CLAMP_TO_EDGE, nullptr);
    b.depth = makeTarget(512, 512, GL_NEAREST, GL_REPEAT, &depth);
    glGenRenderbuffers(1, &b.output);
    glBindRenderbuffer(GL_RENDERBUFFER, b.output);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, 1280, 720);
    glGenFramebuffers(1, &b.outputFramebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, b.outputFramebuffer);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, b.output);
    glFinish();
    SDL_GL_MakeCurrent(showWindow, showContext);
    return b;
}

void drawFullScreen(GLuint framebuffer, int width, int height, GLuint program) {
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glViewport(0, 0, width, height);
    glUseProgram(program);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
}

void bind(GLuint unit, const BareTarget& t) {
    glActiveTexture(GL_TEXTURE0 + unit);
    glBindTexture(GL_TEXTURE_2D, t.texture);
}

void blurPass(const BarePost& b, const BareTarget& from, const BareTarget& to) {
    bind(0, from);
    drawFullScreen(to.framebuffer, to.width, to.height, b.blur);
}

void mixPass(const BarePost& b) {
    bind(0, b.scene);
    bind(1, b.secondBlur);
    bind(2, b.depth);
    drawFullScreen(b.combined.framebuffer, b.combined.width, b.combined.height, b.mix);
}

void vignettePass(const BarePost& b) {
    bind(0, b.combined);
    drawFullScreen(b.outputFramebuffer, 1280, 720, b.vignette);
}

// The output flipped into the window (its row 0 is the window's bottom), as Device::present.
void presentPass(const BarePost& b) {
    glBindFramebuffer(GL_READ_FRAMEBUFFER, b.outputFramebuffer);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    const bool sameSize = b.windowWidth == 1280 && b.windowHeight == 720;
    glBlitFramebuffer(0, 0, 1280, 720, 0, b.windowHeight, b.windowWidth, 0, GL_COLOR_BUFFER_BIT,
                      sameSize ? GL_NEAREST : GL_LINEAR);
    SDL_GL_SwapWindow(b.window);
}

void barePostPasses(const BarePost& b, int steps) {
    blurPass(b, b.scene, b.firstBlur);
    if (steps >= 2) blurPass(b, b.firstBlur, b.secondBlur);
    if (steps >= 3) mixPass(b);
    if (steps >= 4) vignettePass(b);
    if (steps >= 5) presentPass(b);
}

std::vector<gfx::Argb> readOutput(const BarePost& b) {
    std::vector<std::uint8_t> rgba(1280 * 720 * 4);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, b.outputFramebuffer);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, 1280, 720, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    std::vector<gfx::Argb> out(1280 * 720);
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = gfx::Argb(rgba[4 * i + 3]) << 24 | gfx::Argb(rgba[4 * i]) << 16 |
                 gfx::Argb(rgba[4 * i + 1]) << 8 | rgba[4 * i + 2];
    return out;
}

// The largest difference of a channel between the engine's vignetted picture and the bare
// one, from the same scene and depth images: the two must do the same pixel work.
int largestDifference(Show& s, const BarePost& b) {
    enginePostPasses(s, 4);
    const std::vector<gfx::Argb> engine =
        s.demo.device->readPixels(*s.demo.resources.savedBackBuffer);
    std::vector<gfx::Argb> bare;
    {
        BareContext current(b);
        barePostPasses(b, 4);
        bare = readOutput(b);
    }
    int largest = 0;
    for (std::size_t i = 0; i < engine.size(); ++i)
        for (int shift = 0; shift < 32; shift += 8)
            largest = std::max(largest, std::abs(static_cast<int>((engine[i] >> shift) & 0xFF) -
                                                 static_cast<int>((bare[i] >> shift) & 0xFF)));
    return largest;
}

const BarePost& barePost() {
    static const BarePost* b = new BarePost(makeBarePost(show())); // lives as long as the show
    return *b;
}

void BM_BarePostPasses(benchmark::State& state) {
    Show& s = show();
    const BarePost& b = barePost();
    static const int difference = largestDifference(s, b);
    if (difference > 1) {
        state.SkipWithError("the bare passes draw another picture than the engine's");
        return;
    }
    const int steps = static_cast<int>(state.range(0));
    BareContext current(b);
    for (auto _ : state) {
        barePostPasses(b, steps);
        glFinish();
    }
}
// Arg: as BM_PostPasses's.
BENCHMARK(BM_BarePostPasses)
    ->DenseRange(1, 5)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

// tarvo-capture's frame file: one frame of the show read back and written as PNG by the
// writer the capture uses (tools/writers: Up filter, zlib's fastest level, buffers and
// deflate state kept from frame to frame), and, side by side, by stb_image_write as the
// bare reference (a filter chosen per row, level 8).
std::vector<gfx::Argb> frameForPng() {
    Show& s = show();
    s.frame();
    return s.demo.device->readPixels(*s.demo.resources.savedBackBuffer);
}

void BM_ReadBackFrame(benchmark::State& state) {
    Show& s = show();
    for (auto _ : state)
        benchmark::DoNotOptimize(s.demo.device->readPixels(*s.demo.resources.savedBackBuffer));
}
BENCHMARK(BM_ReadBackFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_WritePng(benchmark::State& state) {
    const std::vector<gfx::Argb> pixels = frameForPng();
    writers::PngEncoder encoder;
    const writers::PngImage frame{.width = 1280, .height = 720, .argb = pixels.data()};
    for (auto _ : state)
        if (!encoder.write("/tmp/tarvo-bench-frame.png", frame))
            state.SkipWithError("cannot write");
    state.counters["file_bytes"] = static_cast<double>(encoder.encode(frame).size());
}
BENCHMARK(BM_WritePng)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_WritePngStb(benchmark::State& state) {
    const std::vector<gfx::Argb> pixels = frameForPng();
    for (auto _ : state) {
        std::vector<std::uint8_t> rgb(pixels.size() * 3);
        for (std::size_t i = 0; i < pixels.size(); ++i) {
            rgb[3 * i + 0] = static_cast<std::uint8_t>(pixels[i] >> 16);
            rgb[3 * i + 1] = static_cast<std::uint8_t>(pixels[i] >> 8);
            rgb[3 * i + 2] = static_cast<std::uint8_t>(pixels[i]);
        }
        if (!stbi_write_png("/tmp/tarvo-bench-frame-stb.png", 1280, 720, 3, rgb.data(), 1280 * 3))
            state.SkipWithError("cannot write");
    }
    state.counters["file_bytes"] =
        static_cast<double>(std::filesystem::file_size("/tmp/tarvo-bench-frame-stb.png"));
}
BENCHMARK(BM_WritePngStb)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
