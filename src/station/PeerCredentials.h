#pragma once

// POSIX: who is at the other end of a Unix socket, and the names of users and groups.

#include "ClientHub.h"

#include <cstdint>
#include <optional>
#include <string>

namespace kt70 {

/// The credentials of the process at the other end of a connected Unix socket (SO_PEERCRED):
/// its uid, pid, user name and groups. Nothing when the system does not tell them.
std::optional<Peer> PeerOf(int socket);

/// This process as a peer: its own uid, pid, user and groups.
Peer ThisProcess();

} // namespace kt70
