#include "shell/main_loop.h"
#include "shell/window_procedure.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

namespace tarvo::shell {
namespace {

using platform::Message;
using platform::MessageType;

// Records every call; messages come from a script, the device answers from another,
// and the window procedure is the real one.
class RecordingHost : public LoopHost {
  public:
    std::vector<std::string> calls;
    std::deque<std::deque<Message>> messagesPerPass; // messages arriving before each idle pass
    std::deque<DeviceState> deviceAnswers;           // then `ok`
    std::deque<Message> posted;
    int idlePasses = 0;
    int maxIdlePasses = 100;

    bool peekMessage(Message& m) override {
        if (!posted.empty()) {
            m = posted.front();
            posted.pop_front();
            return true;
        }
        if (!messagesPerPass.empty() && !messagesPerPass.front().empty()) {
            m = messagesPerPass.front().front();
            messagesPerPass.front().pop_front();
            return true;
        }
        return false;
    }
    void dispatchMessage(const Message& m) override {
        calls.push_back("dispatch " + std::to_string(static_cast<unsigned>(m.type)));
        if (auto outcome = windowProcedure(m); outcome.post) posted.push_back(*outcome.post);
    }
    DeviceState testCooperativeLevel() override {
        DeviceState s = DeviceState::ok;
        if (!deviceAnswers.empty()) {
            s = deviceAnswers.front();
            deviceAnswers.pop_front();
        }
        calls.push_back(s == DeviceState::ok     ? "test ok"
                        : s == DeviceState::lost ? "test lost"
                                                 : "test notReset");
        return s;
    }
    void sleep(int ms) override { calls.push_back("sleep " + std::to_string(ms)); }
    void releaseAllResources() override { calls.push_back("release"); }
    void resetDevice() override { calls.push_back("reset"); }
    void createAllResources() override { calls.push_back("create"); }
    void tickFrameClock() override { calls.push_back("tick"); }
    void renderFrame() override {
        calls.push_back("frame");
        if (!messagesPerPass.empty()) messagesPerPass.pop_front();
        if (++idlePasses >= maxIdlePasses) posted.push_back({MessageType::quit, 0, 0});
    }
};

using Calls = std::vector<std::string>;

TEST(MainLoop, HealthyDeviceTestsTwiceThenTicksAndRenders) {
    RecordingHost host;
    host.maxIdlePasses = 2;
    runMainLoop(host);
    EXPECT_EQ(host.calls, (Calls{"test ok", "test ok", "tick", "frame", "test ok", "test ok",
                                 "tick", "frame", "dispatch 18"}));
}

TEST(MainLoop, LostDeviceSleepsThenStillRendersAFrame) {
    RecordingHost host;
    host.maxIdlePasses = 1;
    host.deviceAnswers = {DeviceState::lost, DeviceState::lost};
    runMainLoop(host);
    EXPECT_EQ(host.calls,
              (Calls{"test lost", "sleep 100", "test lost", "tick", "frame", "dispatch 18"}));
}

TEST(MainLoop, NotResetReleasesResetsAndRecreatesBeforeTheFrame) {
    RecordingHost host;
    host.maxIdlePasses = 1;
    host.deviceAnswers = {DeviceState::lost, DeviceState::notReset};
    runMainLoop(host);
    EXPECT_EQ(host.calls, (Calls{"test lost", "sleep 100", "test notReset", "release", "reset",
                                 "create", "tick", "frame", "dispatch 18"}));
}

TEST(MainLoop, EscapeEndsTheLoopWithoutAnotherFrame) {
    RecordingHost host;
    host.messagesPerPass = {{}, {{MessageType::keyDown, 'Q', 0}, {MessageType::keyDown, 0x1B, 0}}};
    runMainLoop(host);
    // Esc -> close -> quit are all retrieved before the next idle pass.
    EXPECT_EQ(host.calls, (Calls{"test ok", "test ok", "tick", "frame", "dispatch 256",
                                 "dispatch 256", "dispatch 16", "dispatch 18"}));
    EXPECT_EQ(host.idlePasses, 1);
}

TEST(MainLoop, CloseButtonTakesTheSamePath) {
    RecordingHost host;
    host.messagesPerPass = {{{MessageType::close, 0, 0}}};
    runMainLoop(host);
    EXPECT_EQ(host.calls, (Calls{"dispatch 16", "dispatch 18"}));
    EXPECT_EQ(host.idlePasses, 0);
}

// The page runs the loop one pass at a time: each pass is one message or one frame,
// and a pass after the quit message does nothing.
TEST(MainLoop, PassesDispatchOneMessageOrRenderOneFrameThenStayQuit) {
    RecordingHost host;
    host.messagesPerPass = {{}, {{MessageType::keyDown, 'Q', 0}, {MessageType::keyDown, 0x1B, 0}}};
    Message message;
    std::vector<LoopPass> passes;
    for (int i = 0; i < 7; ++i) passes.push_back(runMainLoopPass(host, message));
    EXPECT_EQ(passes, (std::vector<LoopPass>{LoopPass::frame, LoopPass::message, LoopPass::message,
                                             LoopPass::message, LoopPass::quit, LoopPass::quit,
                                             LoopPass::quit}));
    EXPECT_EQ(host.calls, (Calls{"test ok", "test ok", "tick", "frame", "dispatch 256",
                                 "dispatch 256", "dispatch 16", "dispatch 18"}));
}

} // namespace
} // namespace tarvo::shell
