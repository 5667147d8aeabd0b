// Keeps the machine and the monitor awake while the demo runs.
#include "platform/window/power.h"

#include "platform/window/native_win32.h"

namespace tarvo::platform {

bool refuseSleep() {
    // Holds for the calling thread until it ends: the main thread, so until the demo ends.
    return SetThreadExecutionState(ES_CONTINUOUS | ES_SYSTEM_REQUIRED | ES_DISPLAY_REQUIRED) != 0;
}

} // namespace tarvo::platform
