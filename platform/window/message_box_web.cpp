// Message boxes on a web page (emscripten builds). The page puts its own "Full Screen ?"
// buttons up before the show starts, since a page cannot wait for an answer; askYesNo
// is the browser's confirm box for anything else. A message goes to the page's message
// box when it has one (Module.tarvoPage.say), else to an alert, and to the console.
#include "platform/window/message_box.h"

#include <emscripten.h>

#include <cstdio>

// clang-format off
EM_JS(int, tarvo_confirm, (const char* text), {
    return window.confirm(UTF8ToString(text)) ? 1 : 0;
});

EM_JS(void, tarvo_say, (const char* caption, const char* text), {
    var message = UTF8ToString(caption) + ": " + UTF8ToString(text);
    if (Module.tarvoPage && Module.tarvoPage.say) Module.tarvoPage.say(message);
    else window.alert(message);
});
// clang-format on

namespace tarvo::platform {

bool askYesNo(const char* text, const char*) {
    return tarvo_confirm(text) != 0;
}

void showMessage(const char* text, const char* caption) {
    if (!caption) caption = "Error";
    std::fprintf(stderr, "%s: %s\n", caption, text);
    tarvo_say(caption, text);
}

} // namespace tarvo::platform
