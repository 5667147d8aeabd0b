/*
 * POSIX console control for play: stdin is switched to non-canonical, no-echo input. The old
 * settings are kept only when the switch succeeds, and the destructor puts them back. quitPressed
 * polls without waiting, so it never blocks.
 */
#include "tools/tarvo-xm/terminal.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace tarvo::xmtool {

struct RawTerminal::Saved {
    termios settings;
};

bool stderrIsTerminal() {
    return isatty(STDERR_FILENO) != 0;
}

RawTerminal::RawTerminal() {
    termios saved{};
    if (!isatty(STDIN_FILENO) || tcgetattr(STDIN_FILENO, &saved) != 0) return;
    termios raw = saved;
    raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    // saved_ stays null if tcsetattr fails, which leaves quitPressed always false and the
    // destructor a no-op.
    if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0) saved_ = std::make_unique<Saved>(saved);
}

RawTerminal::~RawTerminal() {
    if (saved_) tcsetattr(STDIN_FILENO, TCSANOW, &saved_->settings);
}

bool RawTerminal::quitPressed() {
    pollfd p{STDIN_FILENO, POLLIN, 0};
    if (!saved_ || poll(&p, 1, 0) <= 0) return false;
    char c = 0;
    return read(STDIN_FILENO, &c, 1) == 1 && (c == 'q' || c == 'Q');
}

} // namespace tarvo::xmtool
