#include "shell/main_loop.h"

namespace tarvo::shell {

namespace {

void handleDeviceLoss(LoopHost& host) {
    if (host.testCooperativeLevel() == DeviceState::lost) host.sleep(lostDeviceSleepMilliseconds);
    // Asked again whatever the first answer was: the sleep may have ended the loss.
    if (host.testCooperativeLevel() == DeviceState::notReset) {
        host.releaseAllResources();
        host.resetDevice();
        host.createAllResources();
    }
}

} // namespace

void runMainLoop(LoopHost& host) {
    // Keeps the last retrieved message, so the test only changes when one arrives.
    platform::Message message;
    while (runMainLoopPass(host, message) != LoopPass::quit) {}
}

LoopPass runMainLoopPass(LoopHost& host, platform::Message& message) {
    if (message.type == platform::MessageType::quit) return LoopPass::quit;
    if (host.peekMessage(message)) {
        host.dispatchMessage(message);
        return message.type == platform::MessageType::quit ? LoopPass::quit : LoopPass::message;
    }
    handleDeviceLoss(host);
    host.tickFrameClock();
    // Also while the device is lost: drawing is then ignored, and the sleep paces the loop.
    host.renderFrame();
    return LoopPass::frame;
}

} // namespace tarvo::shell
