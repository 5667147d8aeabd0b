#pragma once
// Keeps the machine awake while the demo runs.

namespace tarvo::platform {

// Refuses system sleep (suspend, hibernate, idle suspend) until the process ends, as far
// as the operating system lets a program refuse it: on Linux a blocking inhibitor lock of the login
// manager, which is granted to the active local session. False when none could be taken;
// the demo runs all the same.
bool refuseSleep();

} // namespace tarvo::platform
