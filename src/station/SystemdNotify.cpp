#include "SystemdNotify.h"

#include <systemd/sd-daemon.h>

namespace kt70 {

// sd_notify does nothing when $NOTIFY_SOCKET is not set, so a service started by hand is not
// affected; its result is of no use to the service either way.
void NotifyReady() {
    sd_notify(0, "READY=1");
}

void NotifyStopping() {
    sd_notify(0, "STOPPING=1");
}

} // namespace kt70
