#include "RegularFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kt70 {
namespace {

bool Fail(ReadProblem* problem, ReadProblem what, std::string* reason, std::string text) {
    if (problem != nullptr) {
        *problem = what;
    }
    if (reason != nullptr) {
        *reason = std::move(text);
    }
    return false;
}

bool FailFromErrno(ReadProblem* problem, std::string* reason, const std::string& what,
                   const std::string& path) {
    // A link to nothing is as missing as no file at all.
    const ReadProblem kind = errno == ENOENT ? ReadProblem::Missing : ReadProblem::Unreadable;
    return Fail(problem, kind, reason, what + " " + path + ": " + std::strerror(errno));
}

bool FailTooLarge(ReadProblem* problem, std::string* reason, const std::string& path,
                  size_t maxBytes) {
    return Fail(problem, ReadProblem::TooLarge, reason,
                "cannot open " + path + ": it is larger than " + std::to_string(maxBytes) +
                    " bytes, more than any valid file of its kind");
}

// False (with problem and reason) for anything but a regular file of at most maxBytes.
bool Acceptable(const struct stat& info, const std::string& path, size_t maxBytes,
                ReadProblem* problem, std::string* reason) {
    if (!S_ISREG(info.st_mode)) {
        return Fail(problem, ReadProblem::NotRegular, reason,
                    "cannot open " + path + ": it is " + FileKindName(info.st_mode) +
                        ", not a regular file");
    }
    if (static_cast<unsigned long long>(info.st_size) > maxBytes) {
        return FailTooLarge(problem, reason, path, maxBytes);
    }
    return true;
}

} // namespace

const char* FileKindName(mode_t mode) {
    if (S_ISREG(mode)) {
        return "a regular file";
    }
    if (S_ISDIR(mode)) {
        return "a folder";
    }
    if (S_ISFIFO(mode)) {
        return "a FIFO";
    }
    if (S_ISSOCK(mode)) {
        return "a socket";
    }
    if (S_ISCHR(mode)) {
        return "a character device";
    }
    if (S_ISBLK(mode)) {
        return "a block device";
    }
    return "a special file";
}

int OpenRegularFile(const std::string& path, size_t maxBytes, ReadProblem* problem,
                    std::string* reason) {
    if (problem != nullptr) {
        *problem = ReadProblem::None;
    }
    // Opening a device can do things of its own (a serial line raises its modem lines), and
    // opening a socket fails with a reason that says nothing: look before opening.
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        FailFromErrno(problem, reason, "cannot open", path);
        return -1;
    }
    if (!Acceptable(info, path, maxBytes, problem, reason)) {
        return -1;
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        FailFromErrno(problem, reason, "cannot open", path);
        return -1;
    }
    // The path may have been given to something else since it was looked at.
    if (::fstat(fd, &info) != 0) {
        FailFromErrno(problem, reason, "cannot examine", path);
        ::close(fd);
        return -1;
    }
    if (!Acceptable(info, path, maxBytes, problem, reason)) {
        ::close(fd);
        return -1;
    }
    // Reads of a regular file never wait anyway; the descriptor goes on as an ordinary one.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) {
        (void)::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    }
    return fd;
}

std::optional<std::string> ReadRegularFile(const std::string& path, size_t maxBytes,
                                           ReadProblem* problem, std::string* reason) {
    const int fd = OpenRegularFile(path, maxBytes, problem, reason);
    if (fd < 0) {
        return std::nullopt;
    }
    std::optional<std::string> bytes(std::in_place);
    char buffer[65536];
    for (;;) {
        const ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count > 0) {
            if (bytes->size() + static_cast<size_t>(count) > maxBytes) {
                FailTooLarge(problem, reason, path, maxBytes);
                bytes.reset();
                break;
            }
            bytes->append(buffer, static_cast<size_t>(count));
        } else if (count == 0) {
            break;
        } else if (errno != EINTR) {
            FailFromErrno(problem, reason, "cannot read", path);
            bytes.reset();
            break;
        }
    }
    ::close(fd);
    return bytes;
}

} // namespace kt70
