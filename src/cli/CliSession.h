#pragma once

#include "CliArguments.h"
#include "CliEnvironment.h"

#include "comm/Controller.h"
#include "comm/SerialLink.h"

#include <ostream>
#include <string>
#include <string_view>

namespace kt70 {

/// One run of a command: the link on the chosen port, the controller behind it and the two
/// output streams, with the tool's messages for a port that does not open and for a failed
/// exchange. The link is closed when the session ends.
class CliSession {
public:
    CliSession(SerialPort& port, const CliOptions& options, const CliEnvironment& environment,
               std::ostream& out, std::ostream& err);
    ~CliSession();

    CliSession(const CliSession&) = delete;
    CliSession& operator=(const CliSession&) = delete;

    /// Opens the link; false (with the reason on the error stream) when the port did not open.
    bool Open();

    /// Tells on the error stream that `operation` failed and why; returns kExitCommFailure.
    int CommFailure(std::string_view operation);

    /// Prints "brivonkt70-ctl: " + text as one line on the error stream.
    void Error(std::string_view text);
    /// --trace: one traced line on the error stream after its direction's marker.
    void Trace(std::string_view marker, std::string_view line);
    /// A progress line that replaces the one before it on a terminal; empty ends the line.
    void Progress(std::string_view text);

    /// The station's name as the station service names it: --station, else the port's name
    /// ("COM3", or the device's file name).
    const std::string& StationName() const { return station_; }

    Controller& Control() { return controller_; }
    std::ostream& Out() { return out_; }
    const CliEnvironment& Environment() const { return environment_; }

private:
    void ConfigurePort(const CliOptions& options);
    void ReportOpenFailure(const OpenFailure& failure);

    SerialLink link_;
    Controller controller_;
    const CliEnvironment& environment_;
    std::ostream& out_;
    std::ostream& err_;
    std::string device_;  ///< the device path given with --port; empty for a port number
    std::string iniPath_; ///< the INI file that maps port numbers to devices
    std::string station_;
};

} // namespace kt70
