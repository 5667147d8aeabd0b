// The parts of the window that every backend shares: the shape and the posted queue.
#include "platform/window/window.h"

namespace tarvo::platform {

WindowShape windowShape(bool fullScreen, const ScreenMetrics& m) {
    WindowShape s;
    s.fullScreen = fullScreen;
    if (fullScreen) {
        s.width = s.clientWidth;
        s.height = s.clientHeight;
        s.topmost = true;
        return s;
    }
    // Integer division truncating towards zero, like the centred rectangle it places.
    s.x = (m.screenWidth - s.clientWidth) / 2;
    s.y = (m.screenHeight - s.clientHeight) / 2;
    s.width = s.clientWidth + 2 * m.fixedFrameWidth;
    s.height = s.clientHeight + 2 * m.fixedFrameHeight + m.captionHeight;
    s.caption = s.systemMenu = s.minimiseBox = true;
    return s;
}

void Window::postMessage(const Message& message) {
    posted_.push_back(message);
}

} // namespace tarvo::platform
