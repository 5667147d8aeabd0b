/*
 * Over the system D-Bus, when built with systemd, takes a blocking login-manager lock against
 * sleep and idle; other builds always report failure.
 */
#include "platform/window/power.h"

#if TARVO_HAVE_SYSTEMD
#include <fcntl.h>
#include <systemd/sd-bus.h>
#endif

namespace tarvo::platform {

bool refuseSleep() {
#if TARVO_HAVE_SYSTEMD
    sd_bus* bus = nullptr;
    if (sd_bus_open_system(&bus) < 0) return false;
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
    int fd = -1;
    const int r =
        sd_bus_call_method(bus, "org.freedesktop.login1", "/org/freedesktop/login1",
                           "org.freedesktop.login1.Manager", "Inhibit", &error, &reply, "ssss",
                           "sleep:idle", "Tarvo Engine", "The demo is running", "block");
    // The descriptor read here belongs to the reply and closes when the reply is released, so it
    // is duplicated, at 3 or above and close-on-exec, to outlive it.
    if (r >= 0 && sd_bus_message_read(reply, "h", &fd) >= 0)
        // The lock lasts as long as this descriptor is open: deliberately until the process ends.
        fd = fcntl(fd, F_DUPFD_CLOEXEC, 3);
    sd_bus_message_unref(reply);
    sd_bus_error_free(&error);
    sd_bus_unref(bus);
    // True only when the duplicate exists; a failed call or read leaves fd at -1.
    return fd >= 0;
#else
    return false;
#endif
}

} // namespace tarvo::platform
