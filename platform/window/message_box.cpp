/*
 * Shows modal SDL message boxes with no parent window: a Yes/No question, and an error notice that
 * is printed to stderr as well.
 */
#include "platform/window/message_box.h"

#include <SDL.h>
#include <cstdio>

namespace tarvo::platform {

bool askYesNo(const char* text, const char* caption) {
    // These are the button ids SDL writes into pressed; the default flags make Esc choose No and
    // Return choose Yes.
    enum { ButtonNo = 0, ButtonYes = 1 };
    const SDL_MessageBoxButtonData buttons[] = {
        {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, ButtonNo, "No"},
        {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, ButtonYes, "Yes"},
    };
    const SDL_MessageBoxData box = {SDL_MESSAGEBOX_INFORMATION, nullptr, caption, text,
                                    SDL_arraysize(buttons),     buttons, nullptr};
    int pressed = ButtonNo;
    // If no box can be shown, the answer is No, and any id other than ButtonYes is No as well.
    if (SDL_ShowMessageBox(&box, &pressed) != 0) return false;
    return pressed == ButtonYes;
}

void showMessage(const char* text, const char* caption) {
    if (!caption) caption = "Error";
    std::fprintf(stderr, "%s: %s\n", caption, text);
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, caption, text, nullptr);
}

} // namespace tarvo::platform
