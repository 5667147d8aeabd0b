#include "shell/window_procedure.h"

namespace tarvo::shell {

using platform::Message;
using platform::MessageType;

ProcedureOutcome windowProcedure(const Message& m) {
    switch (m.type) {
    case MessageType::close:
        // The window is not destroyed here; the quit ends the main loop first.
        return {0, Message{MessageType::quit, 0, 0}, false};
    case MessageType::keyDown:
        if (m.wParam > 255) return {0, std::nullopt, true};
        if (m.wParam == platform::keyEscape) return {0, Message{MessageType::close, 0, 0}, false};
        return {}; // every other key is consumed
    case MessageType::sysCommand: {
        const auto command = m.wParam & 0xFFF0;
        if (command == platform::commandScreenSave || command == platform::commandMonitorPower)
            return {}; // neither the screen saver nor monitor power-down may start
        return {0, std::nullopt, true};
    }
    case MessageType::powerBroadcast:
        return {broadcastQueryDeny, std::nullopt, false};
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
