#include "shell/main_loop.h"

namespace tarvo::shell {

namespace {

void handleDeviceLoss(LoopHost& host) {
    if (host.testCooperativeLevel() == DeviceState::Lost) host.sleep(kLostDeviceSleepMilliseconds);
    // Asked again whatever the first answer was: the sleep may have ended the loss.
    if (host.testCooperativeLevel() == DeviceState::NotReset) {
        host.releaseAllResources();
        host.resetDevice();
        host.createAllResources();
    }
}

} // namespace

void runMainLoop(LoopHost& host) {
    // Keeps the last retrieved message, so the test only changes when one arrives.
    platform::Message message;
    while (runMainLoopPass(host, message) != LoopPass::Quit) {}
}

LoopPass runMainLoopPass(LoopHost& host, platform::Message& message) {
    if (message.type == platform::MessageType::Quit) return LoopPass::Quit;
    if (host.peekMessage(message)) {
        host.dispatchMessage(message);
        return message.type == platform::MessageType::Quit ? LoopPass::Quit : LoopPass::Message;
    }
    handleDeviceLoss(host);
    host.tickFrameClock();
    // Also while the device is lost: drawing is then ignored, and the sleep paces the loop.
    host.renderFrame();
    return LoopPass::Frame;
}

} // namespace tarvo::shell
