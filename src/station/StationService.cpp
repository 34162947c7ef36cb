/*
 * Turns request lines into replies: Line parses one, Dispatch picks a handler by method name, and
 * the handler answers at once or hands work to line_. Callbacks from line_ send their answers and
 * broadcasts through hub_.Post, so clients_, lease_, statusCache_ and nextJob_ are used on the
 * transport's thread alone and carry no mutex. The production record is fed outside that thread
 * and has recordMutex_ instead. SetLine has to come before the first request, because the handlers
 * use line_ without a null test. Both the service and the hub must outlive the callbacks, which
 * capture this.
 */
#include "StationService.h"

#include "ControlRequest.h"

#include "record/SettingsJson.h"

#include "record/RecordTime.h"
#include "record/SnapshotJson.h"

#include <utility>

#ifndef KT70_VERSION
#define KT70_VERSION "0"
#endif

namespace kt70 {
namespace {

using nlohmann::json;

// Stopped and Failed share one code, so a client can tell them apart only by the message. The
// numbers come from rpc_error, except 0 for Ok, which the callers here do not send because they
// test for Ok first.
int CodeOf(LineResult result) {
    switch (result) {
    case LineResult::Ok:
        return 0;
    case LineResult::Refused:
        return rpc_error::kRefused;
    case LineResult::Offline:
        return rpc_error::kOffline;
    case LineResult::Stopped:
    case LineResult::Failed:
        return rpc_error::kFailed;
    case LineResult::BadInput:
        return rpc_error::kBadParams;
    }
    // Reached only by a value outside the cases above, which then counts as a failure.
    return rpc_error::kFailed;
}

std::string OutcomeWord(const LineOutcome& outcome) {
    switch (outcome.result) {
    case LineResult::Ok:
        return "ok";
    case LineResult::Refused:
        return outcome.message; // the tool's refusal, "refused: …"
    case LineResult::Stopped:
        return "stopped: " + outcome.message;
    // Offline, Failed and BadInput read alike in the log: Offline with the message "port closed"
    // gives "failed: port closed". The reply keeps them apart through CodeOf.
    default:
        return "failed: " + outcome.message;
    }
}

json PeerJson(const Peer& peer) {
    return {{"uid", peer.uid}, {"user", peer.user}, {"pid", peer.pid}};
}

// The three fields are set after the snapshot's own, so they win over a key of the same name.
// Broadcasts pass age 0 and online true, because they go out as a read arrives; StatusGet passes
// the line's state and replaces the age afterwards.
json StatusJson(const MonitorSnapshot& snapshot, uint64_t seq, int64_t ageMs, bool online) {
    json object = SnapshotJsonObject(snapshot);
    object["seq"] = seq;
    object["age_ms"] = ageMs;
    object["online"] = online;
    return object;
}

} // namespace

StationService::StationService(ClientHub& hub, StationInfo info, RoleTable roles, LogFunction log)
    : hub_(hub), info_(std::move(info)), roles_(std::move(roles)), log_(std::move(log)) {}

// The callbacks receive references that need not outlast the call, so each posted closure copies
// what it uses. Record and event sink are served directly in the callback, and only the broadcast
// waits for the transport's thread, since it walks clients_.
StationLine::Observer StationService::LineObserver() {
    StationLine::Observer observer;
    observer.snapshot = [this](const MonitorSnapshot& snapshot, uint64_t seq) {
        if (record_ != nullptr) {
            // The same mutex is taken in RecordEventOf and in the state callback; each call into
            // record_ has to hold it.
            const std::lock_guard lock(recordMutex_);
            record_->Snapshot(WallClock::now(), snapshot);
        }
        hub_.Post(
            [this, snapshot, seq] { Broadcast("status", StatusJson(snapshot, seq, 0, true)); });
    };
    observer.event = [this](const RecordEvent& event) {
        // The user is left empty because the line reports this event itself; rows caused by a
        // client's write go through RecordEventOf with a name.
        if (eventSink_) {
            eventSink_(event, {});
        }
        hub_.Post([this, event] {
            Broadcast(
                "event",
                {{"channel", event.channel}, {"event", event.event}, {"detail", event.detail}});
        });
    };
    observer.state = [this](bool online, const std::string& reason) {
        if (record_ != nullptr) {
            const std::lock_guard lock(recordMutex_);
            if (online) {
                record_->Online(WallClock::now(), info_.port);
            } else {
                record_->Offline(WallClock::now());
            }
        }
        hub_.Post([this, online, reason] {
            Broadcast("server.state", {{"online", online}, {"reason", reason}});
        });
    };
    observer.log = log_;
    return observer;
}

// The role is worked out once, here, and holds for the whole connection; Permitted reads the
// stored value. A new client gets no broadcasts until it calls status.subscribe.
void StationService::Connected(ClientId id, const Peer& peer) {
    clients_[id] = Client{peer, roles_.RoleOf(peer), false};
}

// A lease belongs to the connection, not to the user: the same user on a new connection must
// acquire it again. Jobs the client started run on, and what they later send to its id is meant
// for nobody.
void StationService::Disconnected(ClientId id) {
    clients_.erase(id);
    if (lease_ && lease_->client == id) {
        log_("engineering lease of " + lease_->peer.user + " ended: its client went away");
        lease_.reset();
    }
}

void StationService::Line(ClientId id, std::string_view line) {
    const auto found = clients_.find(id);
    if (found == clients_.end()) {
        return;
    }
    auto parsed = ParseRequest(line);
    // Sent directly instead of through Error, because a line that failed to parse gives no
    // RpcRequest whose notification flag could be asked.
    if (auto* error = std::get_if<RpcError>(&parsed)) {
        hub_.Send(id, ErrorLine(*error));
        return;
    }
    Dispatch(id, found->second, std::get<RpcRequest>(parsed));
}

// A JSON-RPC notification gets no response, neither here nor in Error, but its work is still done.
// Handlers can therefore answer without testing for it themselves.
void StationService::Reply(ClientId id, const RpcRequest& request, json result) {
    if (!request.notification) {
        hub_.Send(id, ResultLine(request.id, std::move(result)));
    }
}

void StationService::Error(ClientId id, const RpcRequest& request, int code,
                           const std::string& message, const json& data) {
    if (!request.notification) {
        hub_.Send(id, ErrorLine({request.id, code, message}, data));
    }
}

// On refusal this logs and answers the request itself, so the caller only has to return. The
// comparison needs Role's enumerators to rise with what they allow: an Engineer passes a check for
// Operator, not the other way round.
bool StationService::Permitted(ClientId id, const Client& client, const RpcRequest& request,
                               Role needed) {
    if (client.role >= needed) {
        return true;
    }
    const std::string message = std::string(request.method) + " needs the role " +
                                std::string(RoleName(needed)) + "; " + client.peer.user + " is " +
                                std::string(RoleName(client.role));
    LogWrite(client.peer, request.method, "not permitted");
    Error(id, request, rpc_error::kNotPermitted, message);
    return false;
}

// No timer ends a lease: one past its time stays in lease_ until the next call here clears and
// logs it. Handlers must therefore ask this method before they rely on lease_. The pointer leads
// into lease_ and is void after a reset. Expiry uses the steady clock, so setting the system time
// neither lengthens nor shortens a lease.
const StationService::Lease* StationService::CurrentLease() {
    if (lease_ && Clock::now() >= lease_->expires) {
        log_("engineering lease of " + lease_->peer.user + " expired");
        lease_.reset();
    }
    return lease_ ? &*lease_ : nullptr;
}

void StationService::Dispatch(ClientId id, Client& client, const RpcRequest& request) {
    const std::string& method = request.method;
    // Checked once for all methods, because the handlers look their parameters up by key.
    if (!request.params.is_object()) {
        return Error(id, request, rpc_error::kBadParams, "params must be an object");
    }
    if (method == "server.info") {
        return ServerInfo(id, request);
    }
    if (method == "status.get") {
        return StatusGet(id, request);
    }
    if (method == "status.subscribe" || method == "status.unsubscribe") {
        client.subscribed = method == "status.subscribe";
        return Reply(id, request, true);
    }
    // These commands need the Operator role but ignore the lease, so an operator can still start
    // or stop channels while an engineer holds it.
    if (method == "control.start" || method == "control.stop" || method == "control.reset" ||
        method == "control.release") {
        if (Permitted(id, client, request, Role::Operator)) {
            Control(id, client, request);
        }
        return;
    }
    if (method == "settings.read_all") {
        return ReadAll(id, request);
    }
    if (method == "settings.write_all") {
        if (Permitted(id, client, request, Role::Engineer)) {
            WriteAll(id, client, request);
        }
        return;
    }
    if (method == "session.acquire") {
        if (Permitted(id, client, request, Role::Engineer)) {
            Acquire(id, client, request);
        }
        return;
    }
    // No role check is needed, since ReleaseLease accepts only the holder and acquiring already
    // took the Engineer role.
    if (method == "session.release") {
        return ReleaseLease(id, request);
    }
    if (method == "line.transact") {
        if (Permitted(id, client, request, Role::Engineer)) {
            Transact(id, client, request);
        }
        return;
    }
    Error(id, request, rpc_error::kUnknownMethod, "unknown method: " + method);
}

void StationService::ServerInfo(ClientId id, const RpcRequest& request) {
    const LineStatus status = line_->Status();
    json result = {{"version", KT70_VERSION},
                   {"station", info_.station},
                   {"port", info_.port},
                   {"online", status.online},
                   {"reason", status.reason}};
    const auto found = clients_.find(id);
    if (found != clients_.end()) {
        result["role"] = RoleName(found->second.role);
    }
    // CurrentLease may end an expired lease at this point, so the reply shows none that has run
    // out. Without a lease the key is absent, not null.
    if (const Lease* lease = CurrentLease()) {
        json holder = PeerJson(lease->peer);
        holder["since"] = IsoLocalTime(lease->since);
        result["lease"] = holder;
    }
    Reply(id, request, result);
}

void StationService::StatusGet(ClientId id, const RpcRequest& request) {
    const LineStatus status = line_->Status();
    // Only a line that has not delivered any snapshot gives an error. With a snapshot at hand an
    // offline line still gets an answer: the old values with online false, the reason and a
    // growing age.
    if (!status.snapshot) {
        return Error(id, request, rpc_error::kOffline, "no status read yet: " + status.reason);
    }
    // Clients ask far more often than the line reads: the answer is built once per read (and
    // per change of the line's state), and only its age is filled in for each request.
    if (!statusCache_ || statusCache_->seq != status.seq || statusCache_->online != status.online ||
        statusCache_->reason != status.reason) {
        json body = StatusJson(*status.snapshot, status.seq, 0, status.online);
        if (!status.online) {
            body["reason"] = status.reason;
        }
        statusCache_ = StatusAnswer{status.seq, status.online, status.reason, std::move(body)};
    }
    // Measured on the steady clock and cut to whole milliseconds: a read 250.9 ms ago gives 250.
    const auto age =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - status.readAt);
    // A copy, so that the cached body keeps its age of 0 and the next request starts from the same
    // state.
    json result = statusCache_->body;
    result["age_ms"] = age.count();
    Reply(id, request, std::move(result));
}

void StationService::Control(ClientId id, const Client& client, const RpcRequest& request) {
    const std::string& method = request.method;
    // Copied because the client may be gone, and its entry in clients_ erased, before the outcome
    // arrives.
    const Peer peer = client.peer;
    auto done = [this, id, request, peer, method](const LineOutcome& outcome) {
        hub_.Post([this, id, request, peer, method, outcome] {
            Finish(id, request, method, peer, outcome);
        });
    };
    // Release is whatever remains after three comparisons, so this relies on Dispatch letting only
    // the four control methods through. A fifth one added there would silently become a release
    // without a branch here.
    const ControlRequest::Kind kind = method == "control.start"   ? ControlRequest::Kind::Start
                                      : method == "control.stop"  ? ControlRequest::Kind::Stop
                                      : method == "control.reset" ? ControlRequest::Kind::Reset
                                                                  : ControlRequest::Kind::Release;
    std::string error;
    const std::optional<ControlRequest> control = ReadControl(kind, request.params, &error);
    if (!control) {
        return Error(id, request, rpc_error::kBadParams, "control." + error);
    }
    RunControl(*line_, *control, std::move(done));
}

void StationService::Finish(ClientId id, const RpcRequest& request, const std::string& what,
                            const Peer& peer, const LineOutcome& outcome) {
    // Logged before the reply and whatever the outcome, so a command sent as a notification leaves
    // its trace too.
    LogWrite(peer, what, OutcomeWord(outcome));
    if (outcome.result == LineResult::Ok) {
        return Reply(id, request, true);
    }
    // A start refused on running channels: those channels as data, so that a client can name
    // its own way to restart.
    Error(id, request, CodeOf(outcome.result), outcome.message,
          outcome.running.empty() ? json() : json{{"running", outcome.running}});
}

void StationService::ReadAll(ClientId id, const RpcRequest& request) {
    const uint64_t job = nextJob_++;
    // The job number goes out before the work starts, so the client knows it when the first
    // job.progress arrives. Progress and job.done go to this client alone, subscribed or not.
    Reply(id, request, {{"job", job}});
    line_->ReadAll(
        [this, id, job](int step, int steps) {
            hub_.Post([this, id, job, step, steps] {
                hub_.Send(id, NotificationLine("job.progress",
                                               {{"job", job}, {"step", step}, {"steps", steps}}));
            });
        },
        [this, id, job](const LineOutcome& outcome, const ParameterSet& set) {
            // The JSON is finished inside the callback, because set and outcome are only
            // references; the posted work carries the result by value.
            json done = {{"job", job}, {"ok", outcome.result == LineResult::Ok}};
            if (outcome.result == LineResult::Ok) {
                done["settings"] = SettingsToJson(set);
            } else {
                done["error"] = {{"code", CodeOf(outcome.result)}, {"message", outcome.message}};
            }
            hub_.Post([this, id, done] { hub_.Send(id, NotificationLine("job.done", done)); });
        });
}

void StationService::WriteAll(ClientId id, const Client& client, const RpcRequest& request) {
    // Only another client's lease blocks the write; with no lease at all it goes ahead, unlike
    // line.transact. The check is made once, at the start, so a lease granted later does not stop
    // a running job.
    if (const Lease* lease = CurrentLease(); lease != nullptr && lease->client != id) {
        LogWrite(client.peer, request.method, "busy: lease held by " + lease->peer.user);
        return Error(id, request, rpc_error::kBusy,
                     "the engineering lease is held by " + lease->peer.user + " (pid " +
                         std::to_string(lease->peer.pid) + ")");
    }
    ParameterSet set;
    std::string reason;
    // Both shapes are taken: {"settings": {...}} or the settings as the params themselves. The
    // contains test must come first, because operator[] on a const json may not be used with a
    // missing key.
    const json& settings =
        request.params.contains("settings") ? request.params["settings"] : request.params;
    // Parsed before a job number is given out, so bad settings are answered with an error and no
    // job begins.
    if (!SettingsFromJson(settings, set, &reason)) {
        return Error(id, request, rpc_error::kBadParams, "bad settings: " + reason);
    }
    const uint64_t job = nextJob_++;
    Reply(id, request, {{"job", job}});
    const Peer peer = client.peer;
    LogWrite(peer, "settings.write_all (job " + std::to_string(job) + ")", "started");
    line_->WriteAll(
        set,
        [this, id, job](int step, int steps) {
            hub_.Post([this, id, job, step, steps] {
                hub_.Send(id, NotificationLine("job.progress",
                                               {{"job", job}, {"step", step}, {"steps", steps}}));
            });
        },
        [this, id, job, peer](const LineOutcome& outcome) {
            // This wording is for the event row and differs from OutcomeWord: Stopped reads
            // "cancelled" here. A failure with the message "timeout" by user op with uid 1000
            // gives "failed timeout (by op, uid 1000)".
            std::string detail = outcome.result == LineResult::Ok        ? "ok"
                                 : outcome.result == LineResult::Refused ? "refused"
                                 : outcome.result == LineResult::Stopped ? "cancelled"
                                                                         : "failed";
            if (outcome.result != LineResult::Ok) {
                detail += " " + outcome.message;
            }
            // Called straight from the line's callback, not posted; RecordEventOf takes
            // recordMutex_ for that reason. Every outcome leaves this row, and only a success adds
            // the settings-written row below.
            RecordEventOf(
                {0, event_word::kAllWrite,
                 detail + " (by " + peer.user + ", uid " + std::to_string(peer.uid) + ")"},
                peer.user);
            if (outcome.result == LineResult::Ok) {
                RecordEventOf({0, event_word::kSettingsWritten, peer.user}, peer.user);
            }
            json done = {{"job", job}, {"ok", outcome.result == LineResult::Ok}};
            if (outcome.result != LineResult::Ok) {
                done["error"] = {{"code", CodeOf(outcome.result)}, {"message", outcome.message}};
            }
            // The order is log, event, job.done: a requester that is also subscribed sees the
            // event before its own job ends.
            hub_.Post([this, id, job, peer, outcome, done] {
                LogWrite(peer, "settings.write_all (job " + std::to_string(job) + ")",
                         OutcomeWord(outcome));
                if (outcome.result == LineResult::Ok) {
                    Broadcast("event", {{"channel", 0},
                                        {"event", event_word::kSettingsWritten},
                                        {"detail", peer.user}});
                }
                hub_.Send(id, NotificationLine("job.done", done));
            });
        });
}

void StationService::Acquire(ClientId id, const Client& client, const RpcRequest& request) {
    const auto ttl = request.params.find("ttl_s");
    // The order of the tests matters, since get is only reached for an integer. Thus 0, 86401,
    // "60" and 60.0 are all refused; the upper limit is one day in seconds.
    if (ttl == request.params.end() || !ttl->is_number_integer() || ttl->get<int64_t>() < 1 ||
        ttl->get<int64_t>() > 86400) {
        return Error(id, request, rpc_error::kBadParams,
                     "session.acquire takes {\"ttl_s\": 1..86400}");
    }
    if (const Lease* lease = CurrentLease(); lease != nullptr && lease->client != id) {
        LogWrite(client.peer, request.method, "busy: held by " + lease->peer.user);
        return Error(id, request, rpc_error::kBusy,
                     "the engineering lease is held by " + lease->peer.user + " (pid " +
                         std::to_string(lease->peer.pid) + ")");
    }
    // Another client's lease was turned away above and an expired one cleared by CurrentLease, so
    // a lease still present is this client's own.
    const bool renewed = lease_.has_value();
    if (!renewed) {
        lease_ = Lease{id, client.peer, std::chrono::system_clock::now(), {}};
    }
    // The time counts from now and replaces the old end, so renewing can also shorten: a lease of
    // 600 s renewed after 100 s with ttl_s 60 ends at 160 s. Its since stays at the first grant.
    lease_->expires = Clock::now() + std::chrono::seconds(ttl->get<int64_t>());
    LogWrite(client.peer, request.method, renewed ? "renewed" : "granted");
    json holder = PeerJson(lease_->peer);
    holder["since"] = IsoLocalTime(lease_->since);
    holder["ttl_s"] = ttl->get<int64_t>();
    Reply(id, request, holder);
}

void StationService::ReleaseLease(ClientId id, const RpcRequest& request) {
    const Lease* lease = CurrentLease();
    if (lease == nullptr || lease->client != id) {
        return Error(id, request, rpc_error::kNotPermitted, "this client holds no lease");
    }
    // Must come before the reset, because lease points into lease_.
    LogWrite(lease->peer, request.method, "ok");
    lease_.reset();
    Reply(id, request, true);
}

void StationService::Transact(ClientId id, const Client& client, const RpcRequest& request) {
    const Lease* lease = CurrentLease();
    if (lease == nullptr || lease->client != id) {
        LogWrite(client.peer, request.method, "not permitted: no lease");
        return Error(id, request, rpc_error::kNotPermitted,
                     "line.transact needs the engineering lease (session.acquire)");
    }
    const auto frame = request.params.find("frame");
    // Empty text is ruled out before front is called, which needs at least one character. The
    // limit of 1024 counts a carriage return the client sent, but not one added below, so up to
    // 1025 bytes can go to the line.
    if (frame == request.params.end() || !frame->is_string() || frame->get<std::string>().empty() ||
        frame->get<std::string>().front() != '<' || frame->get<std::string>().size() > 1024) {
        return Error(id, request, rpc_error::kBadParams,
                     "line.transact takes {\"frame\": \"<...\"}, one request frame");
    }
    std::string text = frame->get<std::string>();
    const size_t end = text.find('\r');
    // One carriage return is allowed, as the last character. In "<AB\r" it is at 3 and the size is
    // 4, which passes; in "<A\rB" it is at 2, and 3 is not 4, so the frame is refused.
    if (end != std::string::npos && end + 1 != text.size()) {
        return Error(id, request, rpc_error::kBadParams, "the frame holds a carriage return");
    }
    if (end == std::string::npos) {
        text += '\r';
    }
    const Peer peer = client.peer;
    line_->Transact(
        text, [this, id, request, peer](const LineOutcome& outcome, const std::string& reply) {
            // Finish is not used here because a success must return the reply text rather than
            // true.
            hub_.Post([this, id, request, peer, outcome, reply] {
                LogWrite(peer, "line.transact", OutcomeWord(outcome));
                if (outcome.result != LineResult::Ok) {
                    return Error(id, request, CodeOf(outcome.result), outcome.message);
                }
                Reply(id, request, {{"reply", reply}});
            });
        });
}

void StationService::LogWrite(const Peer& peer, const std::string& what,
                              const std::string& outcome) {
    log_(what + " by " + peer.user + " (uid " + std::to_string(peer.uid) + ", pid " +
         std::to_string(peer.pid) + "): " + outcome);
}

// Runs on the transport's thread only, as clients_ has no lock. The line is built once and sent
// alike to each subscriber, whatever its role.
void StationService::Broadcast(const std::string& method, const json& params) {
    const std::string line = NotificationLine(method, params);
    // A copy of the ids: a client that cannot keep up is dropped while the line goes out.
    std::vector<ClientId> ids;
    for (const auto& [id, client] : clients_) {
        if (client.subscribed) {
            ids.push_back(id);
        }
    }
    for (const ClientId id : ids) {
        hub_.Send(id, line);
    }
}

// The sink gets the user separately, while the record gets only the event, so a name the record
// should show has to be in the event's detail.
void StationService::RecordEventOf(const RecordEvent& event, const std::string& who) {
    if (eventSink_) {
        eventSink_(event, who);
    }
    if (record_ != nullptr) {
        const std::lock_guard lock(recordMutex_);
        record_->Event(WallClock::now(), event);
    }
}

} // namespace kt70
