#pragma once

// Tells systemd (a unit of Type=notify) how the service stands: ready once its socket listens,
// stopping once it begins to end. Without systemd, or in a build without it, nothing happens.

namespace kt70 {

#ifdef KT70_SYSTEMD
void NotifyReady();
void NotifyStopping();
#else
inline void NotifyReady() {}
inline void NotifyStopping() {}
#endif

} // namespace kt70
