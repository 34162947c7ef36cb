#include "PseudoTerminal.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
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
    // Line settings made on the master apply to the slave. Set here rather than by opening the
    // slave: a slave opened and closed again would leave the master reporting a hang-up until
    // the program arrives.
    termios settings{};
    if (::tcgetattr(master, &settings) == 0) {
        ::cfmakeraw(&settings);
        settings.c_cflag |= CLOCAL | CREAD;
        ::cfsetispeed(&settings, B38400);
        ::cfsetospeed(&settings, B38400);
        ::tcsetattr(master, TCSANOW, &settings);
    }
    master_ = master;
    slavePath_ = name;
    return {};
}

void PseudoTerminal::Close() {
    if (master_ >= 0) {
        ::close(master_);
        master_ = -1;
    }
    slavePath_.clear();
}

void PseudoTerminal::DiscardUnread() {
    if (slavePath_.empty()) {
        return;
    }
    // The slave's input queue can only be flushed from the slave side.
    const int slave = ::open(slavePath_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (slave >= 0) {
        ::tcflush(slave, TCIFLUSH);
        ::close(slave);
    }
}

std::string PublishLink(const std::string& link, const std::string& target) {
    struct stat existing {};
    if (::lstat(link.c_str(), &existing) == 0 && !S_ISLNK(existing.st_mode)) {
        return link + " exists and is not a symbolic link";
    }
    const std::string temporary = link + ".new" + std::to_string(::getpid());
    ::unlink(temporary.c_str());
    if (::symlink(target.c_str(), temporary.c_str()) != 0) {
        return Failure(("symlink " + temporary).c_str());
    }
    if (::rename(temporary.c_str(), link.c_str()) != 0) {
        const std::string why = Failure(("rename to " + link).c_str());
        ::unlink(temporary.c_str());
        return why;
    }
    return {};
}

void RemoveLink(const std::string& link) {
    struct stat existing {};
    if (!link.empty() && ::lstat(link.c_str(), &existing) == 0 && S_ISLNK(existing.st_mode)) {
        ::unlink(link.c_str());
    }
}

} // namespace kt70
