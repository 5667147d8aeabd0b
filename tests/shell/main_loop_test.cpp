#include "shell/main_loop.h"
#include "shell/window_procedure.h"

#include <gtest/gtest.h>

#include <deque>
#include <ostream>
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
        DeviceState s = DeviceState::Ok;
        if (!deviceAnswers.empty()) {
            s = deviceAnswers.front();
            deviceAnswers.pop_front();
        }
        calls.push_back(s == DeviceState::Ok     ? "test ok"
                        : s == DeviceState::Lost ? "test lost"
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
        if (++idlePasses >= maxIdlePasses) posted.push_back({MessageType::Quit, 0, 0});
    }
};

using Calls = std::vector<std::string>;

// One script for the loop: the messages that arrive before each idle pass, the device's
// answers, and after how many frames the host posts a quit; then every call in order.
struct LoopCase {
    const char* name;
    std::deque<std::deque<Message>> messagesPerPass;
    std::deque<DeviceState> deviceAnswers;
    int maxIdlePasses;
    Calls calls;
};

void PrintTo(const LoopCase& c, std::ostream* os) {
    *os << c.name;
}

class MainLoopTable : public ::testing::TestWithParam<LoopCase> {};

TEST_P(MainLoopTable, CallsInOrder) {
    const LoopCase& c = GetParam();
    RecordingHost host;
    host.messagesPerPass = c.messagesPerPass;
    host.deviceAnswers = c.deviceAnswers;
    host.maxIdlePasses = c.maxIdlePasses;
    runMainLoop(host);
    EXPECT_EQ(host.calls, c.calls);
}

// Message numbers: 16 close, 18 quit, 256 key down.
INSTANTIATE_TEST_SUITE_P(
    MainLoop, MainLoopTable,
    ::testing::Values(
        // A healthy device is tested twice (the loss check, then the reset check), then
        // the clock ticks and a frame is drawn; the host's quit ends the loop.
        LoopCase{"HealthyDeviceTestsTwiceThenTicksAndRenders",
                 {},
                 {},
                 2,
                 {"test ok", "test ok", "tick", "frame", "test ok", "test ok", "tick", "frame",
                  "dispatch 18"}},
        LoopCase{"LostDeviceSleepsThenStillRendersAFrame",
                 {},
                 {DeviceState::Lost, DeviceState::Lost},
                 1,
                 {"test lost", "sleep 100", "test lost", "tick", "frame", "dispatch 18"}},
        LoopCase{"NotResetReleasesResetsAndRecreatesBeforeTheFrame",
                 {},
                 {DeviceState::Lost, DeviceState::NotReset},
                 1,
                 {"test lost", "sleep 100", "test notReset", "release", "reset", "create", "tick",
                  "frame", "dispatch 18"}},
        // Esc -> close -> quit are all retrieved before the next idle pass: no second frame.
        LoopCase{"EscapeEndsTheLoopWithoutAnotherFrame",
                 {{}, {{MessageType::KeyDown, 'Q', 0}, {MessageType::KeyDown, 0x1B, 0}}},
                 {},
                 100,
                 {"test ok", "test ok", "tick", "frame", "dispatch 256", "dispatch 256",
                  "dispatch 16", "dispatch 18"}},
        // The close button before any idle pass: no frame at all.
        LoopCase{"CloseButtonTakesTheSamePath",
                 {{{MessageType::Close, 0, 0}}},
                 {},
                 100,
                 {"dispatch 16", "dispatch 18"}}),
    [](const auto& info) { return std::string(info.param.name); });

// The page runs the loop one pass at a time: each pass is one message or one frame,
// and a pass after the quit message does nothing.
TEST(MainLoop, PassesDispatchOneMessageOrRenderOneFrameThenStayQuit) {
    RecordingHost host;
    host.messagesPerPass = {{}, {{MessageType::KeyDown, 'Q', 0}, {MessageType::KeyDown, 0x1B, 0}}};
    Message message;
    std::vector<LoopPass> passes;
    for (int i = 0; i < 7; ++i) passes.push_back(runMainLoopPass(host, message));
    EXPECT_EQ(passes, (std::vector<LoopPass>{LoopPass::Frame, LoopPass::Message, LoopPass::Message,
                                             LoopPass::Message, LoopPass::Quit, LoopPass::Quit,
                                             LoopPass::Quit}));
    EXPECT_EQ(host.calls, (Calls{"test ok", "test ok", "tick", "frame", "dispatch 256",
                                 "dispatch 256", "dispatch 16", "dispatch 18"}));
}

} // namespace
} // namespace tarvo::shell
