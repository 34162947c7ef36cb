/*
 * Describes a process as a Peer, either the one at the other end of a Unix socket or this one.
 * Both entry points obtain a uid and a pid and leave it to Describe to look up the user and group
 * names in the system's databases.
 */
#include "PeerCredentials.h"

#include <grp.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace kt70 {
namespace {

Peer Describe(uid_t uid, pid_t pid) {
    Peer peer;
    peer.uid = uid;
    peer.pid = pid;
    // The number stands in as the name, so a uid without a passwd entry still yields a usable
    // Peer, without groups.
    peer.user = std::to_string(uid);
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) {
        return peer;
    }
    peer.user = entry.pw_name;
    std::vector<gid_t> ids(64);
    int count = static_cast<int>(ids.size());
    // When the array is too small the call fails and sets count to the size needed: with 80
    // groups, 64 slots become 80 and the second call fills them. This must come before the group
    // lookups, which overwrite the buffer that pw_name points into.
    if (::getgrouplist(entry.pw_name, entry.pw_gid, ids.data(), &count) < 0 && count > 0) {
        ids.resize(static_cast<size_t>(count));
        ::getgrouplist(entry.pw_name, entry.pw_gid, ids.data(), &count);
    }
    ids.resize(static_cast<size_t>(count > 0 ? count : 0));
    for (const gid_t gid : ids) {
        group groupEntry{};
        group* groupFound = nullptr;
        if (::getgrgid_r(gid, &groupEntry, buffer.data(), buffer.size(), &groupFound) == 0 &&
            groupFound != nullptr) {
            peer.groups.emplace_back(groupEntry.gr_name);
        }
    }
    return peer;
}

} // namespace

std::optional<Peer> PeerOf(int socket) {
    ucred credentials{};
    socklen_t length = sizeof credentials;
    if (::getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0) {
        return std::nullopt;
    }
    return Describe(credentials.uid, credentials.pid);
}

Peer ThisProcess() {
    return Describe(::getuid(), ::getpid());
}

} // namespace kt70
