#include "shell/window_procedure.h"

namespace tarvo::shell {

using platform::Message;
using platform::MessageType;

ProcedureOutcome windowProcedure(const Message& m) {
    switch (m.type) {
    case MessageType::Close:
        // The window is not destroyed here; the quit ends the main loop first.
        return {0, Message{MessageType::Quit, 0, 0}, false};
    case MessageType::KeyDown:
        if (m.wParam > 255) return {0, std::nullopt, true};
        if (m.wParam == platform::kKeyEscape) return {0, Message{MessageType::Close, 0, 0}, false};
        return {}; // every other key is consumed
    case MessageType::SysCommand: {
        const auto command = m.wParam & 0xFFF0;
        if (command == platform::kCommandScreenSave || command == platform::kCommandMonitorPower)
            return {}; // neither the screen saver nor monitor power-down may start
        return {0, std::nullopt, true};
    }
    case MessageType::PowerBroadcast:
        return {kBroadcastQueryDeny, std::nullopt, false};
    default:
        return {0, std::nullopt, true};
    }
}

std::int64_t dispatchMessage(platform::Window& window, const Message& message) {
    ProcedureOutcome outcome = windowProcedure(message);
    if (outcome.post) window.postMessage(*outcome.post);
    if (outcome.useDefault) return window.defaultProcedure(message);
    return outcome.result;
}

} // namespace tarvo::shell
