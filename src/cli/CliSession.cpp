/*
 * Sets up what one command run needs: the device or port mapping behind the link, the station's
 * name, and the wording of messages on the error stream. The constructor resolves the port from
 * the options or the INI file, then hooks up the failure handler and, on request, the trace;
 * nothing is opened until Open. When opening fails, the handler builds one line from the failure
 * and the values that the port setup stored. Failed exchanges are worded from the controller's
 * last error instead.
 */
#include "CliSession.h"
#include "StationSocket.h"

#include "comm/FrameTrace.h"

#include "comm/FailureText.h"
#include "model/AppConfig.h"

#include <cerrno>

namespace kt70 {
namespace {

constexpr std::string_view kProgram = "brivonkt70-ctl: ";

} // namespace

CliSession::CliSession(SerialPort& port, const CliOptions& options,
                       const CliEnvironment& environment, std::ostream& out, std::ostream& err)
    : link_(port), controller_(link_), environment_(environment), out_(out), err_(err) {
    ConfigurePort(options);
    // The handler keeps a pointer to this session, which stays valid because the session cannot be
    // copied and owns the link.
    link_.SetOpenFailureHandler([this](const OpenFailure& failure) { ReportOpenFailure(failure); });
    if (options.trace) {
        TraceLinkTo(link_, err_);
    }
}

CliSession::~CliSession() {
    // Closes while the members that the handler and the trace refer to still exist.
    link_.CloseLink();
}

void CliSession::ConfigurePort(const CliOptions& options) {
    // A device path bypasses the INI file, and iniPath_ stays empty. "/dev/ttyUSB0" gives the
    // station name "ttyUSB0"; a path without a slash is taken whole, since npos + 1 is 0.
    if (options.port && !options.port->device.empty()) {
        device_ = options.port->device;
        link_.SetResolver([device = device_](int) { return device; });
        station_ =
            options.station.empty() ? device_.substr(device_.rfind('/') + 1) : options.station;
        return;
    }
    // The installed tool keeps its INI in the user's folder, as the installed console does, so
    // both read the same port mapping; --config-dir names a folder used as it is.
    const bool ownFolder = options.configDir.empty();
    const std::string folder = ownFolder ? environment_.programDir : options.configDir;
    const ProgramPaths paths = ResolveProgramPaths(folder, std::vector<std::string>{},
                                                   ownFolder && IsInstalledProgramDir(folder)
                                                       ? IniPlace::UserFolder
                                                       : IniPlace::ProgramFolderWhenWritable);
    const AppConfig config(paths.iniPath, paths.baseIniPath);
    iniPath_ = paths.iniPath;
    const int16_t number =
        options.port ? options.port->number : PortNumberFromText(config.ReadPortNumber());
    link_.SetPortNumber(number);
    station_ = options.station.empty() ? "COM" + std::to_string(number) : options.station;
    link_.SetResolver(config.PortResolver());
}

bool CliSession::Open() {
    return link_.OpenLink() == 0;
}

void CliSession::ReportOpenFailure(const OpenFailure& failure) {
    std::string text = "cannot open ";
    if (device_.empty()) {
        text += failure.portName + " (" + failure.device + ")";
    } else {
        text += failure.device;
    }
    text += ": " + OpenFailureReason(failure);
    std::string hint = OpenFailureHint(failure.error);
    // Only a mapped port number gets this hint; with a device path there is no mapping to correct.
    if (hint.empty() && failure.error == ENOENT && device_.empty()) {
        hint = "map " + failure.portName + " to a device in the [Ports] section of " + iniPath_ +
               ", or give --port with a device path";
    }
    if (!hint.empty() && device_.empty() && (failure.error == ENOTTY || failure.error == EISDIR)) {
        hint += "; correct " + failure.portName + " in the [Ports] section of " + iniPath_;
    }
    // Replaces any hint built so far, because a port held by the service is not freed by changing
    // the mapping.
    if (failure.error == EBUSY && failure.holder && failure.holder->name == "brivonkt70d") {
        // The station service owns the port: the same command works through it.
        std::string socket = SocketOfStationService(failure.holder->pid);
        if (socket.empty()) {
            socket = DefaultStationSocket(station_);
        }
        hint = "the station service owns the port; use it with --server " + socket;
    }
    if (!hint.empty()) {
        text += "; " + hint;
    }
    Error(text);
}

int CliSession::CommFailure(std::string_view operation) {
    std::string text(operation);
    text += " failed: ";
    text += FailureReason(controller_.LastError(), controller_.LastRefusalCode());
    Error(text);
    return kExitCommFailure;
}

void CliSession::Error(std::string_view text) {
    err_ << kProgram << text << '\n';
    err_.flush();
}

void CliSession::Trace(std::string_view marker, std::string_view line) {
    err_ << marker << line << '\n';
    err_.flush();
}

void CliSession::Progress(std::string_view text) {
    if (text.empty()) {
        err_ << '\n';
    } else {
        // The carriage return goes back to the line's start and the escape sequence erases the
        // rest, so "9/10" leaves nothing of a longer text before it.
        err_ << '\r' << kProgram << text << "\x1b[K";
    }
    err_.flush();
}

} // namespace kt70
