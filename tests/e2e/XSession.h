#pragma once

// A private X display with a window manager, for drills that need windows to be shown the way
// an operator's desktop shows them: Xvfb on a display number it picks itself, and openbox
// managing its windows. Both are started by their paths, waited for with deadlines of seconds
// and stopped by their process ids. When either cannot start, the session says why and the
// drills that need it skip.

#include <string>
#include <sys/types.h>

namespace kt70::e2e {

class XSession {
public:
    /// Starts Xvfb, then openbox on its display, and returns once openbox manages windows or
    /// when something went wrong (see Problem). `screen` is the size of Xvfb's screen
    /// ("WxHxDepth").
    explicit XSession(const std::string& screen = "1024x768x24");
    ~XSession();

    XSession(const XSession&) = delete;
    XSession& operator=(const XSession&) = delete;

    bool Ready() const { return problem_.empty(); }
    /// The display's name, ":N".
    const std::string& Display() const { return display_; }
    /// Why the session is not ready; empty when it is.
    const std::string& Problem() const { return problem_; }

private:
    void StartServer(const std::string& screen);
    void StartWindowManager();

    std::string folder_; ///< the window manager's log and its start-up mark
    std::string display_;
    std::string problem_;
    pid_t server_ = -1;
    pid_t windowManager_ = -1;
};

/// The session the drill program runs on; made by its main before the application object.
const XSession& TestDisplay();

} // namespace kt70::e2e
