#pragma once
// How the demo's window answers each message.
#include "platform/window/window.h"

#include <optional>

namespace tarvo::shell {

// What the window procedure decided for one message.
struct ProcedureOutcome {
    std::int64_t result = 0;
    std::optional<platform::Message> post; // a message to post to the window
    bool useDefault = false;               // hand the message to the default procedure
};

inline constexpr std::int64_t kBroadcastQueryDeny = 0x424D5144;

ProcedureOutcome windowProcedure(const platform::Message& message);

// Runs the procedure on a window: posts what it asks for, falls back to the default.
std::int64_t dispatchMessage(platform::Window& window, const platform::Message& message);

} // namespace tarvo::shell
