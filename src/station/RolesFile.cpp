// POSIX: the roles file read only when its owner and mode make it the administrator's.

#include "Roles.h"

#include "comm/FailureText.h"

#include <cerrno>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace kt70 {

RoleTable LoadRoles(const std::string& path, uint32_t serviceUid,
                    std::vector<std::string>* problems) {
    // Records the reason, if the caller wants it, and gives the table to return, so each failed
    // check ends in the defaults and never in a partly read file.
    const auto refuse = [&](const std::string& why) {
        if (problems != nullptr) {
            problems->push_back(path + ": " + why +
                                "; only root and the service's user are "
                                "engineers");
        }
        return RoleTable::Defaults(serviceUid);
    };
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
        return RoleTable::Defaults(serviceUid); // no roles file: the defaults, quietly
    }
    if (!S_ISREG(status.st_mode)) {
        return refuse("not a regular file");
    }
    if (status.st_uid != 0 && status.st_uid != serviceUid) {
        return refuse("owned by uid " + std::to_string(status.st_uid) +
                      ", neither root nor the service's user");
    }
    // Looks only at the write bits of group and others: mode 0644 passes, 0664 is refused.
    if ((status.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        return refuse("others than its owner may write it");
    }
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    // An empty file sets the fail bit on the string stream, not on this one, so it is accepted as
    // a table without entries.
    if (!file) {
        return refuse("cannot be read: " + ErrnoText(errno));
    }
    std::vector<std::string> lines;
    RoleTable table = RoleTable::Parse(text.str(), &lines);
    // Parse does not know the service's uid. Without this line that user would have only the role
    // the file gives it.
    table.serviceUid_ = serviceUid;
    if (problems != nullptr) {
        // Unreadable lines cost only themselves; the rest of the table stays in force.
        for (const std::string& line : lines) {
            problems->push_back(path + ": " + line);
        }
    }
    return table;
}

} // namespace kt70
