#pragma once
// The main loop: drain messages; on every pass without one, handle device loss,
// tick the frame clock and render a frame. Ends on the quit message.
#include "platform/window/window.h"

namespace tarvo::shell {

enum class DeviceState { Ok, Lost, NotReset };

// What the loop drives. The demo implements it over the real window and device;
// tests implement it with a recorder.
class LoopHost {
  public:
    virtual ~LoopHost() = default;
    virtual bool peekMessage(platform::Message& message) = 0;
    virtual void dispatchMessage(const platform::Message& message) = 0;
    virtual DeviceState testCooperativeLevel() = 0;
    virtual void sleep(int milliseconds) = 0;
    virtual void releaseAllResources() = 0;
    virtual void resetDevice() = 0;
    virtual void createAllResources() = 0;
    virtual void tickFrameClock() = 0;
    virtual void renderFrame() = 0;
};

inline constexpr int kLostDeviceSleepMilliseconds = 100;

void runMainLoop(LoopHost& host);

// One pass of that loop, for hosts that cannot block (the page, driven by the
// browser's animation frames): dispatches one pending message, or else handles
// device loss, ticks the clock and renders a frame. `message` keeps the last
// retrieved message between passes, as the loop does.
enum class LoopPass { Message, Frame, Quit };
LoopPass runMainLoopPass(LoopHost& host, platform::Message& message);

} // namespace tarvo::shell
