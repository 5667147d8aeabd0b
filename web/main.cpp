// The page's program: the show in a browser tab. main reads the page's parameters
// and either puts the "Full Screen ?" question up or refuses them with a message;
// the answer's click (the gesture that lets the page make sound) calls
// tarvo_web_start, which starts the music. Esc ends the show: the music stops and
// the page says so.
#include "assets/asset_table.h"
#include "music/playback.h"
#include "music/xm_module.h"
#include "platform/audio/web_ring_device.h"
#include "web/page_options.h"

#include <emscripten.h>
#include <emscripten/html5.h>

#include <cstdlib>
#include <string>

// clang-format off
EM_JS(char*, tarvo_page_query, (), {
    var query = window.location.search;
    var length = lengthBytesUTF8(query) + 1;
    var text = _malloc(length);
    stringToUTF8(query, text, length);
    return text;
});

EM_JS(void, tarvo_page_set_icon, (const unsigned char* data, int size), {
    var text = "";
    for (var i = 0; i < size; ++i) text += String.fromCharCode(HEAPU8[data + i]);
    Module.tarvoPage.setIcon('data:image/bmp;base64,' + btoa(text));
});

EM_JS(void, tarvo_page_ask, (), { Module.tarvoPage.ask(); });
EM_JS(void, tarvo_page_say, (const char* text), { Module.tarvoPage.say(UTF8ToString(text)); });
// clang-format on

namespace {

using namespace tarvo;

// The page's process-wide state.
struct Page {
    web::PageOptions options;
    audio::WebRingDevice speakers;
    bool running = false;
};

Page gPage;

void endShow() {
    if (!gPage.running) return;
    gPage.running = false;
    audio::stopRingPoll();
    music::stopPlayback(music::currentSong());
    tarvo_page_say("The show has ended.");
}

// Esc ends the show; every key is consumed so that the page does not act on it.
EM_BOOL onKeyDown(int, const EmscriptenKeyboardEvent* event, void*) {
    if (std::string(event->key) == "Escape") endShow();
    return EM_TRUE;
}

} // namespace

extern "C" EMSCRIPTEN_KEEPALIVE void tarvo_web_start(int fullScreen) {
    (void)fullScreen; // the page asks for full screen itself, inside the click
    if (gPage.running) return;
    const assets::Asset* song = assets::find("song.xm");
    if (!song || !music::loadModuleFromMemory(song->data, static_cast<std::int32_t>(song->size))) {
        tarvo_page_say("The song could not be loaded.");
        return;
    }
    gPage.running = true;
    emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_TRUE, &onKeyDown);
    music::setOutputDevice(&gPage.speakers);
    music::startSong();
    audio::startRingPoll(&music::serviceRing);
}

int main() {
    char* query = tarvo_page_query();
    std::string error;
    const auto options = web::parsePageOptions(query, error);
    std::free(query);
    if (const assets::Asset* icon = assets::find("icon.bmp"))
        tarvo_page_set_icon(icon->data, static_cast<int>(icon->size));
    if (!options) {
        tarvo_page_say(("This page cannot start: " + error + ".").c_str());
        return 0;
    }
    gPage.options = *options;
    tarvo_page_ask();
    return 0;
}
