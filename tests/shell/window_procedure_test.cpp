#include "shell/window_procedure.h"

#include <gtest/gtest.h>

namespace tarvo::shell {
namespace {

using platform::Message;
using platform::MessageType;

struct ProcedureCase {
    const char* name;
    Message message;
    std::int64_t result;
    MessageType posted; // MessageType::null: nothing posted
    bool useDefault;
};

class WindowProcedureTable : public ::testing::TestWithParam<ProcedureCase> {};

TEST_P(WindowProcedureTable, AnswersAsItMust) {
    const ProcedureCase& c = GetParam();
    const ProcedureOutcome outcome = windowProcedure(c.message);
    EXPECT_EQ(outcome.useDefault, c.useDefault);
    if (!c.useDefault) {
        EXPECT_EQ(outcome.result, c.result);
    }
    if (c.posted == MessageType::null) {
        EXPECT_FALSE(outcome.post.has_value());
    } else {
        ASSERT_TRUE(outcome.post.has_value());
        EXPECT_EQ(outcome.post->type, c.posted);
        EXPECT_EQ(outcome.post->wParam, 0u);
        EXPECT_EQ(outcome.post->lParam, 0);
    }
}

constexpr auto none = MessageType::null;

INSTANTIATE_TEST_SUITE_P(
    Messages, WindowProcedureTable,
    ::testing::Values(
        ProcedureCase{"close_posts_quit", {MessageType::close, 0, 0}, 0, MessageType::quit, false},
        ProcedureCase{
            "escape_posts_close", {MessageType::keyDown, 0x1B, 0}, 0, MessageType::close, false},
        ProcedureCase{"other_key_consumed", {MessageType::keyDown, 'A', 0}, 0, none, false},
        ProcedureCase{"space_consumed", {MessageType::keyDown, 0x20, 0}, 0, none, false},
        ProcedureCase{"key_255_consumed", {MessageType::keyDown, 255, 0}, 0, none, false},
        ProcedureCase{"key_above_255_default", {MessageType::keyDown, 256, 0}, 0, none, true},
        ProcedureCase{"escape_plus_256_default", {MessageType::keyDown, 0x11B, 0}, 0, none, true},
        ProcedureCase{
            "screen_saver_swallowed", {MessageType::sysCommand, 0xF140, 0}, 0, none, false},
        ProcedureCase{"screen_saver_low_bits_swallowed",
                      {MessageType::sysCommand, 0xF14F, 0},
                      0,
                      none,
                      false},
        ProcedureCase{
            "monitor_power_swallowed", {MessageType::sysCommand, 0xF170, 2}, 0, none, false},
        ProcedureCase{
            "other_system_command_default", {MessageType::sysCommand, 0xF020, 0}, 0, none, true},
        ProcedureCase{
            "suspend_refused", {MessageType::powerBroadcast, 0, 0}, 0x424D5144, none, false},
        ProcedureCase{
            "resume_refused_too", {MessageType::powerBroadcast, 7, 0}, 0x424D5144, none, false},
        ProcedureCase{"quit_default", {MessageType::quit, 0, 0}, 0, none, true},
        ProcedureCase{"mouse_default", {MessageType::other, 0x200, 0}, 0, none, true}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace tarvo::shell
