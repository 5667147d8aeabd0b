// Start-up, step by step, on SDL's offscreen driver and the software renderer: the
// context, the textures, the meshes, the effects, the song, the one-second pre-fill, and
// the whole way from nothing to the first presented frame (without the question).
//   build-perf/bench/shell/bench_shell_startup --benchmark_repetitions=5
//       --benchmark_report_aggregates_only=true
// BM_BareStart is the same way without the engine (a context with three programs), to
// run beside the others with --benchmark_enable_random_interleaving=true.
// BM_FreshProcess* start a new process each time and report its peak memory (peak_mb).
#include "assets/asset_table.h"
#include "music/offline_render.h"
#include "music/player.h"
#include "music/xm_module.h"
#include "platform/gfx/image.h"
#include "platform/window/window.h"
#include "shell/app.h"
#include "techniques/effect_library.h"
#include "techniques/loaded_mesh.h"

#include <GL/glcorearb.h>
#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>

extern char** environ;

namespace {

using namespace tarvo;

const assets::Asset& asset(const char* name) {
    const assets::Asset* a = assets::find(name);
    if (!a) std::abort();
    return *a;
}

// A window and a device, as the demo makes them.
struct Context {
    Context() {
        std::string error;
        if (!platform::openDisplay(platform::DisplayKind::Any, error) ||
            !shell::openWindow(demo, {.hidden = true}, error)) {
            std::fprintf(stderr, "no display: %s\n", error.c_str());
            std::exit(1);
        }
        gfx::PresentDesc pp;
        pp.backBufferWidth = 1280;
        pp.backBufferHeight = 720;
        pp.windowed = true;
        pp.enableAutoDepthStencil = true;
        pp.presentationInterval = 1;
        demo.presentDesc = pp;
        demo.device = gfx::createDevice(*demo.window, pp, error);
        if (!demo.device) std::exit(1);
    }
    ~Context() {
        demo.device.reset();
        demo.window.reset();
        platform::closeDisplay();
    }
    shell::Demo demo;
};

void BM_Context(benchmark::State& state) {
    for (auto _ : state) {
        std::optional<Context> c(std::in_place);
        c->demo.device->present(); // a bare context's first frame
        c->demo.device->finish();
        state.PauseTiming();
        c.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_Context)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Textures(benchmark::State& state) {
    Context c;
    gfx::Device& device = *c.demo.device;
    for (auto _ : state) {
        const assets::Asset& base = asset("basemap.jpg");
        const assets::Asset& title = asset("title.png");
        auto a =
            gfx::createTextureFromFileInMemory(device, base.data, base.size, 256, 256, 0xFF000000);
        auto b = gfx::createTextureFromFileInMemory(device, title.data, title.size, 512, 512,
                                                    0xFF000000);
        device.finish();
    }
}
BENCHMARK(BM_Textures)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Meshes(benchmark::State& state) {
    Context c;
    gfx::Device& device = *c.demo.device;
    std::vector<std::string> errors;
    for (auto _ : state) {
        techniques::LoadedMesh gear, box;
        const assets::Asset& g = asset("gear.x");
        const assets::Asset& b = asset("litbox.x");
        if (!techniques::loadMesh(device, g.data, g.size, gear, errors) ||
            !techniques::loadMesh(device, b.data, b.size, box, errors))
            std::abort();
        device.finish();
        techniques::releaseMesh(box);
        techniques::releaseMesh(gear);
    }
}
BENCHMARK(BM_Meshes)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Effects(benchmark::State& state) {
    Context c;
    gfx::Device& device = *c.demo.device;
    for (auto _ : state) {
        techniques::Effects effects;
        techniques::EffectFailure failure;
        if (!techniques::createEffects(device, effects, failure)) std::abort();
        device.finish();
        techniques::releaseEffects(effects);
    }
}
BENCHMARK(BM_Effects)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SongLoad(benchmark::State& state) {
    const assets::Asset& song = asset("song.xm");
    music::Player player;
    for (auto _ : state) {
        if (!music::loadModuleFromMemory(player, song.data, static_cast<std::int32_t>(song.size)))
            std::abort();
        music::freeModule(player, music::currentSong(player));
    }
}
BENCHMARK(BM_SongLoad)->Unit(benchmark::kMillisecond)->UseRealTime();

// Starting the song: the whole ring (one second) mixed before the first block plays.
void BM_PreFill(benchmark::State& state) {
    const assets::Asset& song = asset("song.xm");
    music::VirtualRingDevice speakers;
    music::Player player{{.device = &speakers}};
    for (auto _ : state) {
        state.PauseTiming();
        if (!music::loadModuleFromMemory(player, song.data, static_cast<std::int32_t>(song.size)))
            std::abort();
        state.ResumeTiming();
        if (!music::startSong(player)) std::abort();
        state.PauseTiming();
        music::stopPlayback(player, music::currentSong(player));
        music::freeModule(player, music::currentSong(player));
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PreFill)->Unit(benchmark::kMillisecond)->UseRealTime();

// The reference without the engine: SDL's video, a hidden window, a GL 3.3 core context,
// three programs built and each drawn once over the window, presented.
GLuint bareProgram(const char* colour) {
    const std::string vs = "#version 330 core\nvoid main() { vec2 p = vec2(gl_VertexID & 1, "
                           "gl_VertexID >> 1) * 2.0 - 1.0; gl_Position = vec4(p, 0.0, 1.0); }\n";
    const std::string fs =
        std::string("#version 330 core\nout vec4 c;\nvoid main() { c = ") + colour + "; }\n";
    const GLuint program = glCreateProgram();
    for (auto [type, text] : {std::pair{GL_VERTEX_SHADER, vs}, std::pair{GL_FRAGMENT_SHADER, fs}}) {
        const GLuint shader = glCreateShader(type);
        const char* source = text.c_str();
        glShaderSource(shader, 1, &source, nullptr);
        glCompileShader(shader);
        glAttachShader(program, shader);
        glDeleteShader(shader);
    }
    glLinkProgram(program);
    return program;
}

// Up to its first presented frame; stop() undoes it.
struct BareStart {
    void start() {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) std::abort();
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
        window = SDL_CreateWindow("bare", 0, 0, 1280, 720, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        context = window ? SDL_GL_CreateContext(window) : nullptr;
        if (!context) std::abort();
        SDL_GL_SetSwapInterval(1);
        glGenVertexArrays(1, &vertexArray);
        glBindVertexArray(vertexArray);
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        programs[0] = bareProgram("vec4(0.4)");
        programs[1] = bareProgram("vec4(gl_FragCoord.xy / 1280.0, 0.0, 1.0)");
        programs[2] = bareProgram("vec4(0.0, 0.0, 0.0, 0.5)");
        for (GLuint program : programs) {
            glUseProgram(program);
            glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        }
        SDL_GL_SwapWindow(window);
        glFinish();
    }
    void stop() {
        for (GLuint program : programs) glDeleteProgram(program);
        glDeleteVertexArrays(1, &vertexArray);
        SDL_GL_DeleteContext(context);
        SDL_DestroyWindow(window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    GLuint vertexArray = 0;
    GLuint programs[3] = {};
};

void BM_BareStart(benchmark::State& state) {
    for (auto _ : state) {
        BareStart bare;
        bare.start();
        state.PauseTiming();
        bare.stop();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_BareStart)->Unit(benchmark::kMillisecond)->UseRealTime();

// From nothing to the first presented frame, as the demo starts.
void startToFirstFrame(shell::Demo& demo) {
    std::string error;
    if (!platform::openDisplay(platform::DisplayKind::Any, error) ||
        !shell::openWindow(demo, {.hidden = true}, error) || !shell::startDevice(demo, error))
        std::abort();
    shell::renderFrame(demo); // frame time 0: the clock has not ticked
    demo.device->finish();
}

// The same, the music started on a virtual device.
void BM_StartToFirstFrame(benchmark::State& state) {
    double laterFrames = 0.0;
    music::VirtualRingDevice speakers;
    for (auto _ : state) {
        shell::Demo demo;
        music::setOutputDevice(demo.player, &speakers);
        startToFirstFrame(demo);
        state.PauseTiming();
        // The frames after it, for comparison: the first costs what any frame costs.
        const auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < 3; ++i) shell::renderFrame(demo);
        demo.device->finish();
        laterFrames +=
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0)
                .count() /
            3;
        music::freeModule(demo.player, music::currentSong(demo.player)); // stops it first
        shell::shutdown(demo);
        demo.window.reset();
        platform::closeDisplay();
        state.ResumeTiming();
    }
    state.counters["later_frame_ms"] = laterFrames / static_cast<double>(state.iterations());
}
BENCHMARK(BM_StartToFirstFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

// Both again in a process of their own each time, as a user starts the demo: from the
// spawn, through loading the libraries and the renderer's first use of everything, to the
// child's word that its first frame is presented. Each child's peak memory comes with it.
constexpr const char* onceFlag = "--start-once";

// The peak resident size of this process's own memory since its exec, in KiB. (The
// resource usage's maximum would also count the parent's pages that a spawned child
// shares until its exec.)
long peakResidentKb() {
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (!status) return -1;
    char line[256];
    long kb = -1;
    while (std::fgets(line, sizeof line, status))
        if (std::sscanf(line, "VmHWM: %ld kB", &kb) == 1) break;
    std::fclose(status);
    return kb;
}

void freshProcess(benchmark::State& state, const char* which) {
    double peakKb = 0.0;
    for (auto _ : state) {
        int out[2];
        if (pipe(out) != 0) std::abort();
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        char* argv[] = {const_cast<char*>("/proc/self/exe"), const_cast<char*>(onceFlag),
                        const_cast<char*>(which), nullptr};
        const auto t0 = std::chrono::steady_clock::now();
        pid_t child = 0;
        if (posix_spawn(&child, argv[0], &actions, nullptr, argv, environ) != 0) std::abort();
        close(out[1]);
        char word[32] = {};
        const bool told = read(out[0], word, sizeof word - 1) > 0; // one short write
        const auto t1 = std::chrono::steady_clock::now();
        close(out[0]);
        posix_spawn_file_actions_destroy(&actions);
        int status = 0;
        waitpid(child, &status, 0);
        if (!told || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("the child did not present a frame");
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
        peakKb = std::max(peakKb, std::atof(word));
    }
    state.counters["peak_mb"] = peakKb / 1024.0;
}

void BM_FreshProcessStartToFirstFrame(benchmark::State& state) {
    freshProcess(state, "demo");
}
BENCHMARK(BM_FreshProcessStartToFirstFrame)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_FreshProcessBareStart(benchmark::State& state) {
    freshProcess(state, "bare");
}
BENCHMARK(BM_FreshProcessBareStart)->Unit(benchmark::kMillisecond)->UseManualTime();

// The child: starts, says so on stdout and ends without tearing down.
[[noreturn]] void startOnce(const std::string& which) {
    music::VirtualRingDevice speakers;
    if (which == "bare") {
        BareStart().start();
    } else {
        shell::Demo* demo = new shell::Demo(); // left to the exit, as the demo leaves it
        music::setOutputDevice(demo->player, &speakers);
        startToFirstFrame(*demo);
    }
    char word[32];
    const int length = std::snprintf(word, sizeof word, "%ld\n", peakResidentKb());
    const bool told = write(STDOUT_FILENO, word, static_cast<std::size_t>(length)) == length;
    std::_Exit(told ? 0 : 1);
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == onceFlag) startOnce(argv[2]);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
