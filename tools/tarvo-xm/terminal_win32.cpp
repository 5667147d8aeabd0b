/*
 * Windows console control for play: stdin's echo and line input are turned off. The previous mode
 * is kept only when SetConsoleMode succeeds, and the destructor restores it. Keys are read with
 * _kbhit and _getch.
 */
#include "tools/tarvo-xm/terminal.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <conio.h>
#include <io.h>

#include <cstdio>

namespace tarvo::xmtool {

struct RawTerminal::Saved {
    DWORD mode;
};

bool stderrIsTerminal() {
    return _isatty(_fileno(stderr)) != 0;
}

RawTerminal::RawTerminal() {
    // The console reads keys one by one already; only its echo is turned off.
    HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode = 0;
    if (!_isatty(_fileno(stdin)) || !GetConsoleMode(input, &mode)) return;
    if (SetConsoleMode(input, mode & ~static_cast<DWORD>(ENABLE_ECHO_INPUT | ENABLE_LINE_INPUT)))
        saved_ = std::make_unique<Saved>(mode);
}

RawTerminal::~RawTerminal() {
    if (saved_) SetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), saved_->mode);
}

bool RawTerminal::quitPressed() {
    // _kbhit checks without waiting, so a call returns at once when no key is pending.
    if (!saved_ || !_kbhit()) return false;
    const int c = _getch();
    return c == 'q' || c == 'Q';
}

} // namespace tarvo::xmtool
