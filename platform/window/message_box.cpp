#include "platform/window/message_box.h"

#include <SDL.h>
#include <cstdio>

namespace tarvo::platform {

bool askYesNo(const char* text, const char* caption) {
    enum { no = 0, yes = 1 };
    const SDL_MessageBoxButtonData buttons[] = {
        {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, no, "No"},
        {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, yes, "Yes"},
    };
    const SDL_MessageBoxData box = {SDL_MESSAGEBOX_INFORMATION, nullptr, caption, text,
                                    SDL_arraysize(buttons),     buttons, nullptr};
    int pressed = no;
    if (SDL_ShowMessageBox(&box, &pressed) != 0) return false;
    return pressed == yes;
}

void showMessage(const char* text, const char* caption) {
    if (!caption) caption = "Error";
    std::fprintf(stderr, "%s: %s\n", caption, text);
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, caption, text, nullptr);
}

} // namespace tarvo::platform
