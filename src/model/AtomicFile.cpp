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

// Saving through a symbolic link updates the file it points to, as a plain overwrite would,
// instead of replacing the link.
std::string LinkTarget(const std::string& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
        if (char* resolved = ::realpath(path.c_str(), nullptr)) {
            std::string target = resolved;
            std::free(resolved);
            return target;
        }
    }
    return path;
}

std::string FolderOf(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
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

bool ReplaceFileAtomically(const std::string& path, std::string_view data, std::string* reason) {
    // Sets reason from errno, which must still hold the failed call's error.
    auto fail = [reason](const char* what, const std::string& name) {
        if (reason != nullptr) {
            *reason = std::string(what) + " " + name + ": " + std::strerror(errno);
        }
        return false;
    };

    std::string target = LinkTarget(path);
    struct stat old {};
    bool replacing = ::stat(target.c_str(), &old) == 0;
    if (!replacing && errno != ENOENT) {
        return fail("cannot examine", target); // a loop of links, a folder without access
    }
    if (replacing && !S_ISREG(old.st_mode)) {
        // Renaming over a FIFO, a device or a socket would take its name from whatever uses
        // it, and a folder cannot be replaced by a file at all.
        if (reason != nullptr) {
            *reason = "cannot replace " + path + ": " + (target == path ? "it" : target) + " is " +
                      FileKindName(old.st_mode) + ", not a regular file";
        }
        return false;
    }
    // The rename needs only the folder's permission: a file the user may not change must not
    // be replaced behind its back.
    if (replacing && ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) {
        return fail("cannot write", target);
    }
    std::string folder = FolderOf(target);
    if (replacing && ::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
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
