#include "PseudoTerminal.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace kt70 {
namespace {

std::string Failure(const char* what) {
    return std::string(what) + ": " + std::strerror(errno);
}

} // namespace

std::string PseudoTerminal::Open() {
    Close();
    // Non-blocking so that a program that stops reading can never stall the simulator; no
    // controlling terminal, since the simulator is not a session on it.
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (master < 0) {
        return Failure("posix_openpt");
    }
    if (::grantpt(master) != 0 || ::unlockpt(master) != 0) {
        const std::string why = Failure("grantpt/unlockpt");
        ::close(master);
        return why;
    }
    char name[128];
    if (::ptsname_r(master, name, sizeof name) != 0) {
        const std::string why = Failure("ptsname");
        ::close(master);
        return why;
    }
    // Line settings made on the master apply to the slave.
    termios settings{};
    if (::tcgetattr(master, &settings) == 0) {
        ::cfmakeraw(&settings);
        settings.c_cflag |= CLOCAL | CREAD;
        ::cfsetispeed(&settings, B38400);
        ::cfsetospeed(&settings, B38400);
        ::tcsetattr(master, TCSANOW, &settings);
    }
    // The simulator's own descriptor, opened before the path is published so that no program
    // can hold the device exclusively yet, and before the watch so that it is not counted.
    const int slave = ::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (slave < 0) {
        const std::string why = Failure("open slave");
        ::close(master);
        return why;
    }
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (watch < 0 || ::inotify_add_watch(watch, name, IN_OPEN | IN_CLOSE) < 0) {
        const std::string why = Failure("inotify");
        if (watch >= 0) {
            ::close(watch);
        }
        ::close(slave);
        ::close(master);
        return why;
    }
    master_ = master;
    slave_ = slave;
    watch_ = watch;
    users_ = 0;
    slavePath_ = name;
    return {};
}

void PseudoTerminal::Close() {
    for (int* fd : {&watch_, &slave_, &master_}) {
        if (*fd >= 0) {
            ::close(*fd);
            *fd = -1;
        }
    }
    users_ = 0;
    slavePath_.clear();
}

PseudoTerminal::UseChanges PseudoTerminal::TakeUseChanges() {
    UseChanges changes;
    // Each event is taken on its own, so that a program that leaves just as the next one
    // arrives is still seen leaving.
    alignas(inotify_event) char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(watch_, buffer, sizeof buffer);
        if (n <= 0) {
            break;
        }
        for (ssize_t at = 0; at < n;) {
            inotify_event event{};
            std::memcpy(&event, buffer + at, sizeof event);
            if ((event.mask & IN_OPEN) != 0) {
                ++users_;
            }
            if ((event.mask & IN_CLOSE) != 0 && users_ > 0) {
                --users_;
                changes.allLeft = changes.allLeft || users_ == 0;
            }
            at += static_cast<ssize_t>(sizeof event + event.len);
        }
    }
    changes.inUse = users_ > 0;
    return changes;
}

void PseudoTerminal::ResetForNextUser() {
    if (master_ < 0) {
        return;
    }
    ::tcflush(slave_, TCIFLUSH);  // replies waiting for a reader
    ::tcflush(master_, TCIFLUSH); // requests waiting for the simulator
    ::ioctl(slave_, TIOCNXCL);
}

std::string OwnLink::Publish(const std::string& link, const std::string& target) {
    Remove();
    struct stat existing {};
    if (::lstat(link.c_str(), &existing) == 0 && !S_ISLNK(existing.st_mode)) {
        return link + " exists and is not a symbolic link";
    }
    const std::string temporary = link + ".new" + std::to_string(::getpid());
    ::unlink(temporary.c_str());
    if (::symlink(target.c_str(), temporary.c_str()) != 0) {
        return Failure(("symlink " + temporary).c_str());
    }
    // The link is known by its inode, which the rename keeps; taken before anyone else can
    // reach the link under its name.
    struct stat made {};
    if (::lstat(temporary.c_str(), &made) != 0) {
        const std::string why = Failure(("lstat " + temporary).c_str());
        ::unlink(temporary.c_str());
        return why;
    }
    if (::rename(temporary.c_str(), link.c_str()) != 0) {
        const std::string why = Failure(("rename to " + link).c_str());
        ::unlink(temporary.c_str());
        return why;
    }
    path_ = link;
    target_ = target;
    device_ = made.st_dev;
    inode_ = made.st_ino;
    return {};
}

void OwnLink::Remove() {
    if (path_.empty()) {
        return;
    }
    // An inode number can be used again once a link is gone, so the target must match too.
    struct stat existing {};
    std::string pointsAt(target_.size() + 1, '\0');
    if (::lstat(path_.c_str(), &existing) == 0 && S_ISLNK(existing.st_mode) &&
        existing.st_dev == device_ && existing.st_ino == inode_ &&
        ::readlink(path_.c_str(), pointsAt.data(), pointsAt.size()) ==
            static_cast<ssize_t>(target_.size()) &&
        pointsAt.compare(0, target_.size(), target_) == 0) {
        ::unlink(path_.c_str());
    }
    path_.clear();
}

} // namespace kt70
