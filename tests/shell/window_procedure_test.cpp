/*
 * Checks windowProcedure against a table of messages, each with the result it must return, whether
 * default handling is used, and what, if anything, it posts. Keys up to 255 are consumed and
 * Escape posts Close. Screen saver and monitor power commands are swallowed whatever their low
 * four bits. Power broadcasts get a fixed result, and everything else goes to default handling.
 */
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
    MessageType posted; // MessageType::Null: nothing posted
    // When true, the result field is not compared, because default handling supplies it.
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
    if (c.posted == MessageType::Null) {
        EXPECT_FALSE(outcome.post.has_value());
    } else {
        ASSERT_TRUE(outcome.post.has_value());
        EXPECT_EQ(outcome.post->type, c.posted);
        // Every message the table expects to be posted carries zero in both parameters.
        EXPECT_EQ(outcome.post->wParam, 0u);
        EXPECT_EQ(outcome.post->lParam, 0);
    }
}

constexpr auto none = MessageType::Null;

// The last argument turns each case's name into its test name. 0x11B has Escape's code in its low
// byte yet goes to default handling, so the key is not cut down to a byte. 0xF14F shows that the
// low four bits of a system command are ignored.
INSTANTIATE_TEST_SUITE_P(
    Messages, WindowProcedureTable,
    ::testing::Values(
        ProcedureCase{"close_posts_quit", {MessageType::Close, 0, 0}, 0, MessageType::Quit, false},
        ProcedureCase{
            "escape_posts_close", {MessageType::KeyDown, 0x1B, 0}, 0, MessageType::Close, false},
        ProcedureCase{"other_key_consumed", {MessageType::KeyDown, 'A', 0}, 0, none, false},
        ProcedureCase{"space_consumed", {MessageType::KeyDown, 0x20, 0}, 0, none, false},
        ProcedureCase{"key_255_consumed", {MessageType::KeyDown, 255, 0}, 0, none, false},
        ProcedureCase{"key_above_255_default", {MessageType::KeyDown, 256, 0}, 0, none, true},
        ProcedureCase{"escape_plus_256_default", {MessageType::KeyDown, 0x11B, 0}, 0, none, true},
        ProcedureCase{
            "screen_saver_swallowed", {MessageType::SysCommand, 0xF140, 0}, 0, none, false},
        ProcedureCase{"screen_saver_low_bits_swallowed",
                      {MessageType::SysCommand, 0xF14F, 0},
                      0,
                      none,
                      false},
        ProcedureCase{
            "monitor_power_swallowed", {MessageType::SysCommand, 0xF170, 2}, 0, none, false},
        ProcedureCase{
            "other_system_command_default", {MessageType::SysCommand, 0xF020, 0}, 0, none, true},
        ProcedureCase{
            "suspend_refused", {MessageType::PowerBroadcast, 0, 0}, 0x424D5144, none, false},
        ProcedureCase{
            "resume_refused_too", {MessageType::PowerBroadcast, 7, 0}, 0x424D5144, none, false},
        ProcedureCase{"quit_default", {MessageType::Quit, 0, 0}, 0, none, true},
        ProcedureCase{"mouse_default", {MessageType::Other, 0x200, 0}, 0, none, true}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace tarvo::shell
