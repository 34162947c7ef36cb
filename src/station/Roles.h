#pragma once

// Who may do what: viewers read, operators also start, stop, reset and release, engineers also
// write settings, hold the engineering lease and send raw frames.

#include "ClientHub.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kt70 {

enum class Role { Viewer = 0, Operator = 1, Engineer = 2 };

std::string_view RoleName(Role role);
std::optional<Role> RoleFromName(std::string_view name);

/// The roles file: lines "user=role" or "@group=role", "#" comments and blank lines.
class RoleTable {
public:
    /// Reads the file's text. Lines that cannot be read are skipped; each is described in
    /// `problems` ("line 3: unknown role \"boss\"").
    static RoleTable Parse(std::string_view text, std::vector<std::string>* problems = nullptr);

    /// Without a roles file: root and the service's own user are engineers, everyone else views.
    static RoleTable Defaults(uint32_t serviceUid);

    /// The highest role the peer has by its user name or one of its groups. Root and the service's
    /// own user are always engineers.
    Role RoleOf(const Peer& peer) const;

private:
    struct Entry {
        bool group = false;
        std::string name;
        Role role = Role::Viewer;
    };
    std::vector<Entry> entries_;
    std::optional<uint32_t> serviceUid_;

    friend RoleTable LoadRoles(const std::string&, uint32_t, std::vector<std::string>*);
};

/// POSIX (RolesFile.cpp): the roles file at `path`, when it exists and is safe: a regular file
/// owned by root or the service's user that nobody else may write. Otherwise the defaults, with
/// the reason in `problems`.
RoleTable LoadRoles(const std::string& path, uint32_t serviceUid,
                    std::vector<std::string>* problems);

} // namespace kt70
