// The page's program: the show in a browser tab, from the same shell, scene, techniques
// and music as the desktop demo.
//
// main reads the page's parameters and puts the "Full Screen ?" question up, or refuses
// the parameters with a message. The answer's click (the gesture that lets a page make
// sound) calls tarvo_web_start with the page state main handed to the question: window
// on the canvas, device, resources, gear field, song, frame clock, as the desktop starts. Then the
// browser's animation frames drive the main loop, one pass per message and one frame per animation
// frame; the ring of the music is polled every 5 ms by a page timer. Esc ends the loop as on the
// desktop: the music stops, the graphics are released, no further frame is drawn and the page says
// that the show has ended.
//
// For tests: after every frame the page's Module.tarvoFrames holds the number of frames
// drawn, and Module.tarvoFrameDone(frame), when set, is called with the frame's number
// (from 0) while its picture is still in the canvas.
#include "assets/asset_table.h"
#include "music/player.h"
#include "platform/audio/web_ring_device.h"
#include "platform/clock/clock.h"
#include "platform/window/window.h"
#include "shell/app.h"
#include "shell/main_loop.h"
#include "web/page_options.h"

#include <emscripten.h>
#include <emscripten/html5.h>

#include <cstdlib>
#include <memory>
#include <string>

// clang-format off
EM_JS(char*, tarvo_page_query, (), {
    var query = window.location.search;
    var length = lengthBytesUTF8(query) + 1;
    var text = _malloc(length);
    stringToUTF8(query, text, length);
    return text;
});

// The page shows the demo's icon from the start, before the window opens.
EM_JS(void, tarvo_page_set_icon, (const unsigned char* data, int size), {
    Module.tarvoPage.setIcon(HEAPU8.slice(data, data + size));
});

EM_JS(void, tarvo_page_ask, (void* page), { Module.tarvoPage.ask(page); });
EM_JS(void, tarvo_page_say, (const char* text), { Module.tarvoPage.say(UTF8ToString(text)); });

EM_JS(void, tarvo_page_frame_done, (int frame), {
    Module.tarvoFrames = frame + 1;
    if (Module.tarvoFrameDone) Module.tarvoFrameDone(frame);
});
// clang-format on

namespace {

using namespace tarvo;

// The main loop's view of the demo on a page: a page cannot sleep, and with the fps
// parameter every frame lasts exactly 1/fps s, as in tarvo-capture.
class PageLoop final : public shell::DemoLoop {
  public:
    PageLoop(shell::Demo& demo, float fixedFrameTime)
        : shell::DemoLoop(demo), fixedFrameTime_(fixedFrameTime) {}
    // While the context is lost the next animation frame comes soon enough.
    void sleep(int) override {}
    void tickFrameClock() override {
        if (fixedFrameTime_ > 0) {
            demo_.frameClock.frameTime = fixedFrameTime_;
            return;
        }
        shell::DemoLoop::tickFrameClock();
    }

  private:
    float fixedFrameTime_;
};

// The page's state, made by main and handed to every callback; it lives as long as the
// page.
struct Page {
    web::PageOptions options;
    audio::WebRingDevice speakers;
    shell::Demo demo;
    std::unique_ptr<PageLoop> loop;
    platform::Message message; // the last retrieved message, kept between passes
    long ringPoll = 0;         // the timer that polls the music's ring
    int frames = 0;
    bool started = false;
};

// The end of the loop, as on the desktop: the graphics are released and the window
// goes; the music stops with them, since a page outlives its program.
void endShow(Page& page) {
    audio::stopRingPoll(page.ringPoll);
    page.ringPoll = 0;
    music::stopPlayback(page.demo.player, music::currentSong(page.demo.player));
    shell::shutdown(page.demo);
    platform::showCursor(true);
    page.demo.window.reset();
    tarvo_page_say("The show has ended.");
}

void pollRing(void* user) {
    music::serviceRing(static_cast<Page*>(user)->demo.player);
}

EM_BOOL onAnimationFrame(double, void* user) {
    Page& page = *static_cast<Page*>(user);
    shell::LoopPass pass;
    do {
        pass = shell::runMainLoopPass(*page.loop, page.message);
    } while (pass == shell::LoopPass::Message);
    if (pass == shell::LoopPass::Quit) {
        endShow(page);
        return EM_FALSE; // no further animation frame
    }
    tarvo_page_frame_done(page.frames++);
    return EM_TRUE;
}

void refuse(const std::string& what, const std::string& reason) {
    tarvo_page_say((what + ": " + reason + ".").c_str());
}

} // namespace

extern "C" EMSCRIPTEN_KEEPALIVE void tarvo_web_start(void* state, int fullScreen) {
    if (!state) return;
    Page& page = *static_cast<Page*>(state);
    if (page.started) return;
    page.started = true;
    std::string error;
    platform::openDisplay(platform::DisplayKind::Visible, error);
    shell::Demo& demo = page.demo;
    music::setOutputDevice(demo.player, &page.speakers);

    if (!shell::openWindow(demo, {.fullScreen = fullScreen != 0}, error))
        return refuse("The canvas cannot be used", error);
    if (fullScreen) platform::showCursor(false);
    if (!shell::startDevice(demo, error, page.options.seed))
        return refuse("The graphics device could not be created", error);
    shell::startFrameClock(demo.frameClock, platform::performanceFrequency(),
                           platform::performanceCounter());

    const float fixed = page.options.fps ? 1.0f / static_cast<float>(*page.options.fps) : 0.0f;
    page.loop = std::make_unique<PageLoop>(demo, fixed);
    page.ringPoll = audio::startRingPoll(&pollRing, &page);
    emscripten_request_animation_frame_loop(&onAnimationFrame, &page);
}

int main() {
    char* query = tarvo_page_query();
    std::string error;
    const auto options = web::parsePageOptions(query, error);
    std::free(query);
    if (const assets::Asset* icon = assets::find("icon.bmp"))
        tarvo_page_set_icon(icon->data, static_cast<int>(icon->size));
    if (!options) {
        refuse("This page cannot start", error);
        return 0;
    }
    // The page's state lives as long as the page; the question's answer hands it back.
    auto* page = new Page();
    page->options = *options;
    tarvo_page_ask(page);
    return 0;
}
