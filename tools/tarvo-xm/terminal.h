#pragma once
// The console around `tarvo-xm play`: whether standard error shows a progress line, and
// single key presses without Enter. terminal_posix.cpp or terminal_win32.cpp.
#include <memory>

namespace tarvo::xmtool {

bool stderrIsTerminal();

// Keys without Enter while playing; the console is restored on every exit path.
class RawTerminal {
  public:
    RawTerminal();
    ~RawTerminal();
    RawTerminal(const RawTerminal&) = delete;
    RawTerminal& operator=(const RawTerminal&) = delete;

    // True once q has been pressed; never blocks.
    bool quitPressed();

  private:
    struct Saved; // the console's settings before; null when they were left alone
    std::unique_ptr<Saved> saved_;
};

} // namespace tarvo::xmtool
