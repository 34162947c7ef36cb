// status and the operator's commands: start, stop, reset, release.

#include "CliCommands.h"
#include "record/SnapshotJson.h"
#include "record/SnapshotText.h"

#include "comm/RegisterMap.h"

#include <string>

namespace kt70 {
namespace {

// Reads the snapshot first so that ReleaseControl sees the controller's current reset request,
// as the console's release does with the snapshot of its last tick.
int ReadStatus(CliSession& session) {
    return session.Control().ReadMonitor() == 0 ? kExitOk
                                                : session.CommFailure("reading the status");
}

// Relies on a snapshot read just before on the same link, so both callers run ReadStatus first.
int Release(CliSession& session) {
    return session.Control().ReleaseControl() == 0 ? kExitOk
                                                   : session.CommFailure("releasing UV check work");
}

} // namespace

int RunStatus(CliSession& session, const CliOptions& options) {
    if (!session.Open()) {
        return kExitCommFailure;
    }
    Controller& controller = session.Control();
    if (controller.ReadMonitor() != 0) {
        return session.CommFailure("reading the status");
    }
    if (options.json) {
        session.Out() << SnapshotJson(controller.Snapshot()) << '\n';
    } else {
        session.Out() << SnapshotSummary(controller.Snapshot());
    }
    session.Out().flush();
    return kExitOk;
}

// The order is read, refuse, release, start: the refusal check needs the fresh snapshot, and a
// refused start must leave before the release, which already acts on the controller. If the
// release fails, no start is sent.
int RunStart(CliSession& session, const CliOptions& options) {
    if (!session.Open()) {
        return kExitCommFailure;
    }
    if (const int result = ReadStatus(session); result != kExitOk) {
        return result;
    }
    Controller& controller = session.Control();
    // A start on a running channel would silently begin its pattern again from the first step.
    if (const std::string running = RunningChannels(controller.Snapshot(), options.channel);
        !running.empty() && !options.restart) {
        // An empty text from RunningChannels means that nothing in the requested selection runs.
        // With --restart the start goes ahead even on running channels.
        session.Error(StartRefusal(running, "--restart"));
        return kExitRefused;
    }
    if (const int result = Release(session); result != kExitOk) {
        return result;
    }
    const bool all = options.channel == kAllChannels;
    if ((all ? controller.StartAll() : controller.StartChannel(options.channel)) != 0) {
        return session.CommFailure("starting " + ChannelName(options.channel));
    }
    return kExitOk;
}

// Unlike a start, a stop neither reads the status nor releases first, so a failing status read
// cannot hold it back.
int RunStop(CliSession& session, const CliOptions& options) {
    if (!session.Open()) {
        return kExitCommFailure;
    }
    Controller& controller = session.Control();
    // Without a channel the controller's own stop command is sent, which is a different call from
    // stopping all channels. This case must come first, as kNoChannel is no channel number to hand
    // to StopChannel.
    if (options.channel == kNoChannel) {
        return controller.SendStop() == 0 ? kExitOk : session.CommFailure("the stop command");
    }
    const bool all = options.channel == kAllChannels;
    if ((all ? controller.StopAll() : controller.StopChannel(options.channel)) != 0) {
        return session.CommFailure("stopping " + ChannelName(options.channel));
    }
    return kExitOk;
}

int RunReset(CliSession& session) {
    if (!session.Open()) {
        return kExitCommFailure;
    }
    return session.Control().ResetErrors() == 0 ? kExitOk
                                                : session.CommFailure("resetting the errors");
}

int RunRelease(CliSession& session) {
    if (!session.Open()) {
        return kExitCommFailure;
    }
    // The release depends on the snapshot, so a failed read ends the command before anything is
    // released.
    if (const int result = ReadStatus(session); result != kExitOk) {
        return result;
    }
    return Release(session);
}

} // namespace kt70
