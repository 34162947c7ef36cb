// Every command of the tool through the station service: status from its cache, monitor from
// its status notifications, the operator's commands as control requests, and the bulk transfers
// as jobs. What is printed, saved and returned is what the direct command prints, saves and
// returns; the service's errors become the tool's exit codes.

#include "ServerCommands.h"
#include "CliCommands.h"
#include "SettingsSources.h"
#include "StationRpc.h"

#include "model/AtomicFile.h"
#include "record/RpcErrorCodes.h"
#include "record/SettingsJson.h"
#include "record/SnapshotJson.h"
#include "record/SnapshotText.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>

namespace kt70 {
namespace {

using nlohmann::json;
using std::chrono::milliseconds;

/// How long a job may go without a word of progress before the tool gives up on it.
constexpr std::chrono::seconds kJobSilence{30};

// Channels travel as a number, or as the text "all". The caller has to leave the parameter out for
// kNoChannel, which would otherwise be sent as a plain number.
json ChannelParam(int channel) {
    return channel == kAllChannels ? json("all") : json(channel);
}

// One connection to the station service, with the translation of its answers into the tool's
// messages and exit codes. Connect must succeed before a request is made. Methods that return an
// exit code have already printed the reason when it is not kExitOk, so callers just pass it on.
class ServerClient {
public:
    // Needs options.server to hold a value; an empty one selects the default socket for the
    // session's station name. The trace callback refers to the session, which therefore has to
    // outlive this client.
    ServerClient(CliSession& session, const CliOptions& options)
        : session_(session),
          path_(options.server->empty() ? DefaultStationSocket(session.StationName())
                                        : *options.server),
          rpc_(options.trace
                   ? StationRpc::Trace([&session](char direction, const std::string& line) {
                         session.Trace(direction == '>' ? "=> " : "<= ", line);
                     })
                   : StationRpc::Trace()) {}

    /// Connects; false with the reason on the error stream.
    bool Connect() {
        std::string reason;
        if (rpc_.Connect(path_, &reason)) {
            return true;
        }
        session_.Error("cannot reach the station service at " + path_ + ": " + reason);
        return false;
    }

    RpcAnswer Call(const std::string& method, const json& params = nullptr) {
        return rpc_.Call(method, params);
    }

    /// The tool's message and exit code for a request that did not go well.
    int Failure(std::string_view operation, const std::string& method, const RpcAnswer& answer) {
        // The code picks both wording and exit code. Code 0 is kept for trouble on the connection
        // itself, and Job uses it for its own timeouts too, so that those messages also name the
        // socket.
        const std::string& message = answer.message;
        switch (answer.code) {
        case rpc_error::kRefused: {
            // A start refused on running channels: worded with the tool's own option.
            const json running =
                answer.data.is_object() ? answer.data.value("running", json()) : json();
            session_.Error(running.is_string()
                               ? StartRefusal(running.get<std::string>(), "--restart")
                               : message);
            return kExitRefused;
        }
        case rpc_error::kBusy:
            session_.Error("refused: " + message + "; nothing was written");
            return kExitRefused;
        case rpc_error::kNotPermitted:
            session_.Error("not permitted by the station service: " + message);
            return kExitNotPermitted;
        case rpc_error::kUnknownMethod:
            // The service did not know the method, so nothing was started, and the exit code is
            // that of a usage error rather than of a failed exchange.
            session_.Error("the station service at " + path_ + " cannot do " + method +
                           " yet; nothing was done");
            return kExitUsage;
        case rpc_error::kFailed:
            // The service's message already names the operation: "starting CH2 failed: ...".
            session_.Error(message.find(" failed: ") != std::string::npos
                               ? message
                               : std::string(operation) + " failed: " + message);
            return kExitCommFailure;
        case 0: // the connection itself
            session_.Error(std::string(operation) + " failed: " + message + " (" + path_ + ")");
            return kExitCommFailure;
        default: // offline, and errors that tell of a fault in the tool or the service
            session_.Error(std::string(operation) + " failed: " + message);
            return kExitCommFailure;
        }
    }

    /// The snapshot of a status answer or notification; false (with the tool's message and
    /// `exit`) when the controller is offline or the snapshot cannot be read.
    bool Snapshot(const json& status, MonitorSnapshot& snapshot, int& exit) {
        // A status without an "online" member counts as online and goes on to the parser; only an
        // explicit false is reported as offline.
        if (status.is_object() && !status.value("online", true)) {
            session_.Error("reading the status failed: the controller is offline: " +
                           status.value("reason", std::string("no reason given")));
            exit = kExitCommFailure;
            return false;
        }
        std::string reason;
        if (!SnapshotFromJson(status, snapshot, &reason)) {
            session_.Error("reading the status failed: the station service sent a bad snapshot: " +
                           reason);
            exit = kExitCommFailure;
            return false;
        }
        return true;
    }

    /// Calls `method`, which starts a job, and follows it to its end. kExitOk with the job's
    /// outcome in `done`, or the exit code of its failure.
    int Job(std::string_view operation, const std::string& method, const json& params, json& done) {
        // The start request answers with a job identifier, and the outcome arrives later as a
        // notification. The loop filters notifications by that identifier, moves the deadline on
        // progress and ends on job.done, on a closed connection or on silence.
        const RpcAnswer started = Call(method, params);
        if (!started.ok) {
            return Failure(operation, method, started);
        }
        // Kept as JSON and compared as JSON, so the identifier may be a number or a text without
        // this code caring which.
        const json job = started.result.is_object() ? started.result.value("job", json()) : json();
        using Clock = std::chrono::steady_clock;
        // The limit is on silence and not on the whole job: with progress at 20 s the deadline
        // moves from 30 s to 50 s, so a long job may run on as long as it keeps reporting.
        auto giveUp = Clock::now() + kJobSilence;
        bool progressShown = false;
        for (;;) {
            json message;
            std::string reason;
            // Rounded up, so that a remaining 0.4 ms becomes a wait of 1 ms; rounding down would
            // make it 0 and give up before the deadline.
            const auto left = std::chrono::ceil<milliseconds>(giveUp - Clock::now());
            if (left.count() <= 0) {
                reason = "no word of the job from the station service for " +
                         std::to_string(kJobSilence.count()) + " s";
                return Failure(operation, method, {false, {}, 0, reason, {}});
            }
            const auto wait = rpc_.NextNotification(message, left, &reason);
            if (wait == StationRpc::Wait::Closed) {
                return Failure(operation, method, {false, {}, 0, reason, {}});
            }
            // A wait that ran out is not judged here; the check at the top of the loop decides
            // whether the deadline has really passed.
            if (wait != StationRpc::Wait::Notification) {
                continue;
            }
            const json about = message.value("params", json::object());
            // Notifications about other jobs, or about no job, are dropped before the deadline is
            // touched, so they cannot keep a silent job alive.
            if (!about.is_object() || about.value("job", json()) != job) {
                continue;
            }
            const std::string name = message.value("method", std::string());
            if (name == "job.progress") {
                // Moved even when progress is not shown, because the deadline depends on the
                // report and not on its display.
                giveUp = Clock::now() + kJobSilence;
                if (session_.Environment().showProgress) {
                    session_.Progress(std::string(operation) + ": " +
                                      std::to_string(about.value("step", 0)) + "/" +
                                      std::to_string(about.value("steps", 0)));
                    progressShown = true;
                }
                continue;
            }
            if (name != "job.done") {
                continue;
            }
            // Ends the progress line, so that an error message or later output starts on a line of
            // its own.
            if (progressShown) {
                session_.Progress({});
            }
            // Success has to be stated: a job.done without "ok" is handled as a failure.
            if (about.value("ok", false)) {
                done = about;
                return kExitOk;
            }
            // Fills gaps in the error report: without a code the failure counts as kFailed, and
            // without a message it reads "failed". Failure then words it like a refused or failed
            // direct request, so a job can also end with the exit code for a refusal.
            const json error = about.value("error", json::object());
            RpcAnswer failed;
            failed.code =
                error.is_object() ? error.value("code", rpc_error::kFailed) : rpc_error::kFailed;
            failed.message = error.is_object() ? error.value("message", std::string("failed"))
                                               : std::string("failed");
            return Failure(operation, method, failed);
        }
    }

    /// The controller's settings as it holds them, read by the service.
    int ReadSettings(ParameterSet& set) {
        // Runs the read as a job and parses the settings out of its outcome. The set is meant for
        // use only after kExitOk. AsRead is passed because these are values the controller holds,
        // not values checked for writing.
        json done;
        if (const int exit = Job("reading the settings", "settings.read_all", nullptr, done);
            exit != kExitOk) {
            return exit;
        }
        std::string reason;
        // Missing settings are passed on as null, so that the parser supplies the reason for the
        // message.
        if (!SettingsFromJson(done.value("settings", json()), set, &reason,
                              SettingsValues::AsRead)) {
            session_.Error("reading the settings failed: the station service sent bad settings: " +
                           reason);
            return kExitCommFailure;
        }
        return kExitOk;
    }

    StationRpc& Rpc() { return rpc_; }

private:
    CliSession& session_;
    std::string path_;
    StationRpc rpc_;
};

// Takes a single answer from the service and prints it with the same functions as the direct
// command, so both outputs keep the same form.
int Status(CliSession& session, ServerClient& server, const CliOptions& options) {
    const RpcAnswer answer = server.Call("status.get");
    if (!answer.ok) {
        return server.Failure("reading the status", "status.get", answer);
    }
    MonitorSnapshot snapshot;
    int exit = kExitOk;
    if (!server.Snapshot(answer.result, snapshot, exit)) {
        return exit;
    }
    if (options.json) {
        session.Out() << SnapshotJson(snapshot) << '\n';
    } else {
        session.Out() << SnapshotSummary(snapshot);
    }
    session.Out().flush();
    return kExitOk;
}

// Turns the command into one request. Reading the status and releasing first, which the direct
// start does itself, are not done here; the restart flag goes along so that the service can decide
// about running channels.
int Control(ServerClient& server, const CliOptions& options) {
    std::string method;
    std::string operation;
    json params = json::object();
    switch (options.command) {
    case CliCommand::Start:
        method = "control.start";
        operation = "starting " + ChannelName(options.channel);
        params = {{"channel", ChannelParam(options.channel)}, {"restart", options.restart}};
        break;
    case CliCommand::Stop:
        method = "control.stop";
        // A stop without a channel sends an empty object, which keeps it distinct from {"channel":
        // "all"}.
        if (options.channel == kNoChannel) {
            operation = "the stop command";
        } else {
            operation = "stopping " + ChannelName(options.channel);
            params = {{"channel", ChannelParam(options.channel)}};
        }
        break;
    case CliCommand::Reset:
        method = "control.reset";
        operation = "resetting the errors";
        break;
    // The caller passes only start, stop, reset and release, so this branch stands for release. A
    // further command routed here would be sent as a release unless it gets its own case.
    default:
        method = "control.release";
        operation = "releasing UV check work";
        break;
    }
    const RpcAnswer answer = server.Call(method, params);
    return answer.ok ? kExitOk : server.Failure(operation, method, answer);
}

// After a failed write of the output, as the direct monitor ends.
int OutputFailed(CliSession& session, int error) {
    // A reader that closed the pipe, or a signal that interrupted the write, is a normal way to
    // end a monitor and returns success without a message.
    if (error == EPIPE || error == EINTR) {
        return kExitOk;
    }
    session.Error(std::string("cannot write the output: ") + std::strerror(error));
    return kExitCommFailure;
}

// Subscribes once and then prints statuses as they are pushed, thinning them out to the requested
// interval. It ends on the requested count, a stop request, an offline controller, a closed
// connection, silence from the service or a failed write.
int Monitor(CliSession& session, ServerClient& server, const CliOptions& options) {
    const CliEnvironment& environment = session.Environment();
    const auto now = environment.now ? environment.now : [] {
        return std::chrono::duration_cast<milliseconds>(
            std::chrono::steady_clock::now().time_since_epoch());
    };
    // Here the pause hook serves as a poll: called with a zero wait, it returns false once a stop
    // is requested. Without a hook this test does not end the loop.
    const auto stopped = [&environment] {
        return environment.pause && !environment.pause(milliseconds(0));
    };
    const auto wallNow =
        environment.wallNow ? environment.wallNow : [] { return WallClock::now(); };
    // Comes before the CSV header, so a failed subscription leaves the output empty.
    if (const RpcAnswer answer = server.Call("status.subscribe"); !answer.ok) {
        return server.Failure("reading the status", "status.subscribe", answer);
    }
    std::ostream& out = session.Out();
    if (options.csv) {
        out << (options.time ? TimedCsvHeader() : MonitorCsvHeader()) << '\n';
        if (!out.flush()) {
            return OutputFailed(session, errno);
        }
    }
    // The service reads every 500 ms; a longer interval prints the read nearest its schedule.
    const milliseconds slack(250);
    // With an interval of 1000 ms and a line printed at 0, a status at 500 is skipped since 500 +
    // 250 < 1000. One at 990 is printed since 1240 is not below 1000; without the slack it would
    // be dropped and the line would come about 500 ms late.
    const milliseconds interval(options.intervalMs);
    const milliseconds start = now();
    milliseconds last{};
    uint64_t reads = 0;
    // Silence is measured on the real steady clock even when the environment supplies its own
    // clock, because the waits for notifications take real time.
    auto silentSince = std::chrono::steady_clock::now();
    while ((!options.count || reads < *options.count) && !stopped()) {
        json message;
        std::string reason;
        // The short wait bounds how long a stop request goes unnoticed: with nothing arriving, the
        // loop condition is tested about every 100 ms.
        const auto wait = server.Rpc().NextNotification(message, milliseconds(100), &reason);
        if (wait == StationRpc::Wait::Closed) {
            session.Error("reading the status failed: " + reason);
            return kExitCommFailure;
        }
        if (wait == StationRpc::Wait::Timeout) {
            // Checked on timeouts, with the same 30 s limit as for a job; a single empty wait only
            // goes round again.
            if (std::chrono::steady_clock::now() - silentSince > kJobSilence) {
                session.Error("reading the status failed: no status from the station service "
                              "for " +
                              std::to_string(kJobSilence.count()) + " s");
                return kExitCommFailure;
            }
            continue;
        }
        const std::string method = message.value("method", std::string());
        const json params = message.value("params", json::object());
        // The service reports the loss of the controller separately from the statuses, so the
        // monitor can end at once instead of waiting for the silence limit.
        if (method == "server.state" && params.is_object() && !params.value("online", true)) {
            session.Error("reading the status failed: the controller is offline: " +
                          params.value("reason", std::string("no reason given")));
            return kExitCommFailure;
        }
        if (method != "status") {
            continue;
        }
        // Reset before the interval test, so statuses that are skipped also prove that the service
        // is alive. Otherwise an interval above 30 s could look like silence.
        silentSince = std::chrono::steady_clock::now();
        const milliseconds stamp = now() - start;
        // The first status is printed whatever its time, since there is no earlier line to keep a
        // distance from.
        if (reads > 0 && stamp + slack < last + interval) {
            continue;
        }
        MonitorSnapshot snapshot;
        int exit = kExitOk;
        if (!server.Snapshot(params, snapshot, exit)) {
            return exit;
        }
        const WallClock::time_point wall = wallNow();
        // Only printed lines move the reference time and count towards --count; skipped statuses
        // change neither.
        last = stamp;
        ++reads;
        if (options.csv) {
            out << (options.time ? TimedCsvRow(wall, snapshot, stamp.count())
                                 : MonitorCsvRow(snapshot, stamp.count()));
        } else {
            out << (options.time ? IsoLocalTime(wall) + ' ' : std::string())
                << MonitorLine(snapshot, stamp.count());
        }
        out << '\n';
        // Flushed per line so that a reader on a pipe gets each status as it comes, and a reader
        // that has gone is noticed at the next line.
        if (!out.flush()) {
            return OutputFailed(session, errno);
        }
    }
    return kExitOk;
}

// The file is written only after the whole set has been read and parsed, so a failed job leaves an
// existing file as it was.
int ReadAll(CliSession& session, ServerClient& server, const CliOptions& options) {
    ParameterSet set;
    if (const int exit = server.ReadSettings(set); exit != kExitOk) {
        return exit;
    }
    std::string reason;
    if (!SaveReadSettings(set, options.file, &reason)) {
        session.Error("cannot write the settings file: " + reason);
        return kExitFileError;
    }
    return kExitOk;
}

// Takes the file's settings already loaded by the caller. A dry run or a backup needs the
// controller's present settings first, which are read through the service rather than the port.
int WriteAll(CliSession& session, ServerClient& server, const CliOptions& options,
             const ParameterSet& file) {
    if (options.dryRun || !options.backup.empty()) {
        const auto read = [&server](ParameterSet& set) { return server.ReadSettings(set); };
        // A returned value ends the command with that exit code, before the write job is started;
        // an empty result lets the write go ahead.
        if (const std::optional<int> exit = ReadBeforeWrite(session, options, file, read)) {
            return *exit;
        }
    }
    // Job requires a place for the outcome, but for a write the exit code says everything, so its
    // content is not used.
    json done;
    return server.Job("writing the settings", "settings.write_all",
                      {{"settings", SettingsToJson(file)}}, done);
}

} // namespace

// Works in two passes over the command: the first checks files without any connection, the second
// talks to the service. The session's serial port is not opened on this path, as the service does
// the exchange with the controller.
int RunThroughServer(CliSession& session, const CliOptions& options) {
    // What needs no controller, and the checks of files, come first, as they do directly:
    // a file that does not load sends nothing.
    ParameterSet file;
    switch (options.command) {
    case CliCommand::Diff:
        if (!options.file2.empty()) {
            return RunDiff(session, options); // two files: the controller is not asked
        }
        // A diff against the controller loads its one file by the same rules as a write, so the
        // comparison shows what write-all would send.
        [[fallthrough]];
    case CliCommand::WriteAll:
        if (const int exit = LoadSettingsToWrite(session, options.file, file); exit != kExitOk) {
            return exit;
        }
        // The backup path is checked before connecting, so an unusable one ends the command before
        // any job starts; a diff that fell through has no backup to check.
        if (options.command == CliCommand::WriteAll && !options.backup.empty()) {
            if (const int exit = CheckBackupPath(session, options); exit != kExitOk) {
                return exit;
            }
        }
        break;
    case CliCommand::ReadAll: {
        std::string reason;
        // Tested ahead of the transfer, so that a target that cannot be replaced is reported
        // before the settings are read rather than after.
        if (!CanReplaceFile(options.file, &reason)) {
            session.Error("cannot write the settings file: " + reason);
            return kExitFileError;
        }
        break;
    }
    default:
        break;
    }
    // Called before connecting, just as the direct monitor calls it before opening the port, so
    // the hook has run by the time anything can block or fail.
    if (options.command == CliCommand::Monitor && session.Environment().monitorStarting) {
        session.Environment().monitorStarting();
    }

    ServerClient server(session, options);
    if (!server.Connect()) {
        return kExitCommFailure;
    }
    switch (options.command) {
    case CliCommand::Status:
        return Status(session, server, options);
    case CliCommand::Monitor:
        return Monitor(session, server, options);
    case CliCommand::Start:
    case CliCommand::Stop:
    case CliCommand::Reset:
    case CliCommand::Release:
        return Control(server, options);
    case CliCommand::ReadAll:
        return ReadAll(session, server, options);
    case CliCommand::WriteAll:
        return WriteAll(session, server, options, file);
    case CliCommand::Diff: {
        // The controller's settings are the "before" side and the file the "after" side, in the
        // same order as the direct diff, so changes read as what writing the file would do.
        ParameterSet controller;
        if (const int exit = server.ReadSettings(controller); exit != kExitOk) {
            return exit;
        }
        return PrintChanges(session, controller, file, "controller", options.file, options.json);
    }
    }
    // Reached only by a command that has no case above; it gets a usage exit code after the
    // connection was made, without a request being sent.
    return kExitUsage;
}

} // namespace kt70
