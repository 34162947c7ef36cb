/*
 * Reads the roles text into a table and answers which role a peer has. Parse cuts the text into
 * lines and keeps the good ones as entries; RoleOf later matches a peer's user and group names
 * against them and takes the highest role found. Parse leaves the service's uid unset, so whoever
 * builds a table from text has to add it for that user to be an engineer.
 */
#include "Roles.h"

#include <algorithm>

namespace kt70 {
namespace {

std::string_view Trim(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (!text.empty() && blank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && blank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

} // namespace

std::string_view RoleName(Role role) {
    switch (role) {
    case Role::Viewer:
        return "viewer";
    case Role::Operator:
        return "operator";
    case Role::Engineer:
        return "engineer";
    }
    // Reached only by a value outside the enum, which is then named as the lowest role.
    return "viewer";
}

std::optional<Role> RoleFromName(std::string_view name) {
    // Comparing with RoleName keeps the spellings in one place. The match is exact, so "Operator"
    // is not a role.
    for (const Role role : {Role::Viewer, Role::Operator, Role::Engineer}) {
        if (name == RoleName(role)) {
            return role;
        }
    }
    return std::nullopt;
}

RoleTable RoleTable::Parse(std::string_view text, std::vector<std::string>* problems) {
    RoleTable table;
    int number = 0;
    while (!text.empty()) {
        const size_t end = std::min(text.find('\n'), text.size());
        std::string_view line = text.substr(0, end);
        // The minimum covers a last line without a newline: for "a=viewer" end is 8, and 8
        // characters are removed rather than 9.
        text.remove_prefix(std::min(end + 1, text.size()));
        // Blank and comment lines count too, so the number in a problem is the one an editor
        // shows.
        ++number;
        if (const size_t comment = line.find('#'); comment != std::string_view::npos) {
            line = line.substr(0, comment);
        }
        line = Trim(line);
        if (line.empty()) {
            continue;
        }
        const auto problem = [&](const std::string& what) {
            if (problems != nullptr) {
                problems->push_back("line " + std::to_string(number) + ": " + what);
            }
        };
        // The first equals sign divides the line; "bob=operator=x" is refused because "operator=x"
        // is no role.
        const size_t equals = line.find('=');
        if (equals == std::string_view::npos) {
            problem("no \"=\"");
            continue;
        }
        Entry entry;
        std::string_view name = Trim(line.substr(0, equals));
        entry.group = !name.empty() && name.front() == '@';
        if (entry.group) {
            name.remove_prefix(1);
        }
        const std::string_view roleName = Trim(line.substr(equals + 1));
        const std::optional<Role> role = RoleFromName(roleName);
        if (name.empty()) {
            problem("no user or group name");
            continue;
        }
        if (!role) {
            problem("unknown role \"" + std::string(roleName) + "\"");
            continue;
        }
        entry.name = name;
        entry.role = *role;
        // Repeated names are kept as separate entries. With "bob=viewer" and "bob=operator" bob is
        // an operator, whatever their order.
        table.entries_.push_back(std::move(entry));
    }
    return table;
}

RoleTable RoleTable::Defaults(uint32_t serviceUid) {
    RoleTable table;
    table.serviceUid_ = serviceUid;
    return table;
}

Role RoleTable::RoleOf(const Peer& peer) const {
    if (peer.uid == 0 || (serviceUid_ && peer.uid == *serviceUid_)) {
        return Role::Engineer;
    }
    Role best = Role::Viewer;
    for (const Entry& entry : entries_) {
        const bool matches = entry.group ? std::find(peer.groups.begin(), peer.groups.end(),
                                                     entry.name) != peer.groups.end()
                                         : entry.name == peer.user;
        // Relies on the enum values rising with the rights. An entry can only raise the result, so
        // a user line cannot take away what a group grants.
        if (matches && entry.role > best) {
            best = entry.role;
        }
    }
    return best;
}

} // namespace kt70
