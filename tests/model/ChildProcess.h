#pragma once

#include <csignal>
#include <functional>
#include <grp.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kt70::test {

/// Runs action in a child process and returns what it returned as the child's exit status
/// (0..255); -1 when the child could not be started or did not exit normally. What the child
/// changes in its process (working folder, limits) stays there.
inline int ExitStatusOfChild(const std::function<int()>& action) {
    pid_t child = ::fork();
    if (child < 0) {
        return -1;
    }
    if (child == 0) {
        ::_exit(action());
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status);
}

/// As ExitStatusOfChild, with files in the child unable to grow beyond `bytes`: a write past the
/// limit fails (EFBIG) instead of ending the child.
inline int ExitStatusWithFileSizeLimit(rlim_t bytes, const std::function<int()>& action) {
    return ExitStatusOfChild([&] {
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{bytes, bytes};
        return ::setrlimit(RLIMIT_FSIZE, &limit) == 0 ? action() : 255;
    });
}

/// The exit status ExitStatusAsUnprivilegedUser gives when the child cannot drop its privileges.
inline constexpr int kNoUnprivilegedUser = 254;

/// As ExitStatusOfChild, with the child running as the user and group 65534 ("nobody") when this
/// process is root, so that permission bits count as they do for an operator. A process that is
/// not root already is such a user and runs action as it is. kNoUnprivilegedUser when the child
/// could not become that user.
inline int ExitStatusAsUnprivilegedUser(const std::function<int()>& action) {
    return ExitStatusOfChild([&] {
        if (::geteuid() == 0 &&
            (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)) {
            return kNoUnprivilegedUser;
        }
        return action();
    });
}

} // namespace kt70::test
