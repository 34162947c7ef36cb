#include "AtomicFile.h"

#include "RegularFile.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace kt70 {
namespace {

// The permissions a newly created file gets: 0666 less the process's umask. The umask is read
// from /proc so that it need not be changed, even for a moment, to be learnt.
mode_t NewFileMode() {
    mode_t mask = 0;
    bool known = false;
    if (std::FILE* status = std::fopen("/proc/self/status", "re")) {
        char line[256];
        while (std::fgets(line, sizeof line, status) != nullptr) {
            unsigned value = 0;
            if (std::sscanf(line, "Umask: %o", &value) == 1) {
                mask = static_cast<mode_t>(value);
                known = true;
                break;
            }
        }
        std::fclose(status);
    }
    if (!known) {
        mask = umask(022);
        umask(mask);
    }
    return 0666 & ~mask;
}

bool WriteAll(int fd, std::string_view data) {
    while (!data.empty()) {
        ssize_t written = ::write(fd, data.data(), data.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        data.remove_prefix(static_cast<size_t>(written));
    }
    return true;
}

// Writes data from the start of the file, whatever the file offset.
bool WriteAllAt(int fd, std::string_view data) {
    off_t offset = 0;
    while (!data.empty()) {
        ssize_t written = ::pwrite(fd, data.data(), data.size(), offset);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        data.remove_prefix(static_cast<size_t>(written));
        offset += written;
    }
    return true;
}

std::string FolderOf(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Where a save goes and how, once everything that would refuse it has been looked at.
struct Place {
    std::string target; ///< the file itself: a symbolic link at the path is followed
    std::string folder; ///< the target's folder, where the new file is made
    bool replacing = false;
    struct stat old {};   ///< the file replaced, when replacing
    bool inPlace = false; ///< a file that may be written in a folder where none can be made
};

// Fills place for a save to path, or says why there can be none: anything but a regular file
// (also at the end of a link), a link to nothing, a file the process may not write or that is
// marked read-only, a folder that is missing or where no file can be made.
bool LookAt(const std::string& path, Place& place, std::string* reason) {
    const auto refuse = [reason](std::string text) {
        if (reason != nullptr) {
            *reason = std::move(text);
        }
        return false;
    };
    // Sets reason from errno, which must still hold the failed call's error.
    const auto fail = [&refuse](const char* what, const std::string& name) {
        return refuse(std::string(what) + " " + name + ": " + std::strerror(errno));
    };

    // Saving through a symbolic link updates the file it points to, as a plain overwrite would,
    // instead of replacing the link.
    place.target = path;
    struct stat link {};
    const bool isLink = ::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode);
    if (isLink) {
        char* resolved = ::realpath(path.c_str(), nullptr);
        if (resolved == nullptr) {
            if (errno != ENOENT) {
                return fail("cannot examine", path); // a loop of links, a folder without access
            }
            // The file it names could be made, but the link would then lead somewhere else
            // than the operator may think; a rename would replace the link itself.
            std::string pointsAt(4096, '\0');
            const ssize_t length = ::readlink(path.c_str(), pointsAt.data(), pointsAt.size());
            pointsAt.resize(length > 0 ? static_cast<size_t>(length) : 0);
            return refuse("cannot replace " + path + ": it is a symbolic link to nothing" +
                          (pointsAt.empty() ? std::string() : " (" + pointsAt + ")"));
        }
        place.target = resolved;
        std::free(resolved);
    }
    const std::string& target = place.target;
    place.folder = FolderOf(target);
    place.replacing = ::stat(target.c_str(), &place.old) == 0;
    if (!place.replacing && errno != ENOENT) {
        return fail("cannot examine", target); // a loop of links, a folder without access
    }
    if (place.replacing && !S_ISREG(place.old.st_mode)) {
        // Renaming over a FIFO, a device or a socket would take its name from whatever uses
        // it, and a folder cannot be replaced by a file at all.
        return refuse("cannot replace " + path + ": " + (target == path ? "it" : target) + " is " +
                      FileKindName(place.old.st_mode) + ", not a regular file");
    }
    if (place.replacing) {
        // The rename needs only the folder's permission: a file the user may not change must
        // not be replaced behind its back. A file without any write permission has been made
        // read-only on purpose, which counts for a privileged user too.
        if ((place.old.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
            return refuse("cannot write " + target + ": it is read-only");
        }
        if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) {
            return fail("cannot write", target);
        }
    }
    if (::faccessat(AT_FDCWD, place.folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
        if (!place.replacing) {
            return fail("cannot create a file in", place.folder); // missing, or not the user's
        }
        place.inPlace = true;
    }
    return true;
}

constexpr const char* kTemporaryPrefix = "/.BrivonKT70-";

// Gives the finished contents of an anonymous file a name in folder: a new, unused one beside
// the target. Empty (errno set) when that fails.
std::string NameAnonymousFile(int fd, const std::string& folder) {
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    std::random_device seed;
    std::mt19937 random(seed());
    for (int attempt = 0; attempt < 100; ++attempt) {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, "%08x", static_cast<unsigned>(random()));
        std::string name = folder + kTemporaryPrefix + suffix;
        if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            return name;
        }
        if (errno != EEXIST) {
            break;
        }
    }
    return {};
}

// A file the user may write in a folder where no new file can be made: the only way left is to
// write the file itself. Everything to write is already in memory, so the file is changed in one
// go; the space is reserved first, so a full disk fails before the old contents are touched.
bool OverwriteInPlace(const std::string& target, std::string_view data, std::string* reason) {
    auto fail = [&](const char* what) {
        if (reason != nullptr) {
            *reason = std::string(what) + " " + target + ": " + std::strerror(errno);
        }
        return false;
    };
    const int fd = ::open(target.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        return fail("cannot write");
    }
    struct stat info {};
    const char* failure = nullptr;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        errno = EINVAL; // replaced by something else since it was looked at
        failure = "cannot write";
    } else if (int error = ::posix_fallocate(fd, 0, static_cast<off_t>(data.size()));
               error == ENOSPC || error == EFBIG || error == EDQUOT) {
        errno = error; // other errors: the file system cannot reserve; the write will tell
        failure = "no room for";
    } else if (!WriteAllAt(fd, data)) {
        failure = "cannot write";
    } else if (::ftruncate(fd, static_cast<off_t>(data.size())) != 0) {
        failure = "cannot cut to its new length";
    } else if (::fsync(fd) != 0) {
        failure = "cannot flush";
    }
    if (failure != nullptr) {
        fail(failure);
        ::close(fd);
        return false;
    }
    if (::close(fd) != 0) {
        return fail("cannot close");
    }
    return true;
}

} // namespace

bool CanReplaceFile(const std::string& path, std::string* reason) {
    Place place;
    return LookAt(path, place, reason);
}

bool ReplaceFileAtomically(const std::string& path, std::string_view data, std::string* reason) {
    // Sets reason from errno, which must still hold the failed call's error.
    auto fail = [reason](const char* what, const std::string& name) {
        if (reason != nullptr) {
            *reason = std::string(what) + " " + name + ": " + std::strerror(errno);
        }
        return false;
    };

    Place place;
    if (!LookAt(path, place, reason)) {
        return false;
    }
    const std::string& target = place.target;
    const std::string& folder = place.folder;
    const bool replacing = place.replacing;
    const struct stat& old = place.old;
    if (place.inPlace) {
        return OverwriteInPlace(target, data, reason);
    }
    mode_t mode = replacing ? (old.st_mode & 07777) : NewFileMode();

    // The new contents are written to a file without a name where the file system allows it,
    // and named only once complete, so a save killed while writing leaves nothing behind.
    // Elsewhere a named temporary file takes its place.
    std::string temporary;
    int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
    const bool anonymous = fd >= 0;
    if (!anonymous) {
        temporary = folder + kTemporaryPrefix + "XXXXXX";
        fd = ::mkostemp(temporary.data(), O_CLOEXEC);
        if (fd < 0) {
            return fail("cannot create a temporary file in", folder);
        }
    }
    const auto discard = [&] {
        if (!temporary.empty()) {
            ::unlink(temporary.c_str());
        }
    };

    // The owner goes first: changing it may clear set-user-ID and set-group-ID bits that the
    // permissions then restore. Only a privileged process may give the file to someone else, so
    // a refusal is no failure.
    if (replacing) {
        (void)::fchown(fd, old.st_uid, old.st_gid);
    }
    const char* failure = nullptr;
    if (::fchmod(fd, mode) != 0) {
        failure = "cannot set the permissions of";
    } else if (!WriteAll(fd, data)) {
        failure = "cannot write";
    } else if (::fsync(fd) != 0) {
        failure = "cannot flush";
    }
    if (failure == nullptr && anonymous) {
        temporary = NameAnonymousFile(fd, folder);
        if (temporary.empty()) {
            failure = "cannot name a new file in";
        }
    }
    if (failure != nullptr) {
        fail(failure, temporary.empty() ? folder : temporary);
        ::close(fd);
        discard();
        return false;
    }
    if (::close(fd) != 0) {
        fail("cannot close", temporary);
        discard();
        return false;
    }
    if (::rename(temporary.c_str(), target.c_str()) != 0) {
        fail("cannot replace", target);
        discard();
        return false;
    }
    // Make the rename itself durable. The new file is already in place, so a folder that cannot
    // be synced (some file systems refuse) does not make the save fail.
    int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd >= 0) {
        (void)::fsync(folderFd);
        ::close(folderFd);
    }
    return true;
}

} // namespace kt70
