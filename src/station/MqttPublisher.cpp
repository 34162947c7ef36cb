/*
 * Runs the station's MQTT client on a thread of its own. Other threads leave snapshots, states,
 * events and command results in an inbox under mutex_ and wake the thread through an eventfd. Each
 * round of Run connects if due, polls, lets libmosquitto work, takes the inbox and publishes what
 * changed. The library's callbacks only record what happened, and AfterLoop acts on it afterwards.
 * A command goes from OnMessage through Command to the station line, and its outcome returns
 * through the inbox to PublishResult.
 */
#include "MqttPublisher.h"

#include "MqttCommand.h"
#include "MqttPayloads.h"

#include "record/SnapshotJson.h"

#include <mosquitto.h>
#include <mqtt_protocol.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <utility>

namespace kt70 {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;

// Upper limit of the doubling wait: after a good connection the tries are 1, 2, 4, 8, 16 and then
// 30 seconds apart.
constexpr std::chrono::seconds kLastBackOff{30};
// Bounds each poll, so the library's keep-alive gets its turn even when neither the socket nor the
// eventfd has anything.
constexpr std::chrono::milliseconds kLongestPoll{250};
// One limit for the whole goodbye: the wait for the acknowledgement and the wait for the
// disconnect share it.
constexpr std::chrono::seconds kStopPatience{3};

const char* OutcomeWord(LineResult result) {
    switch (result) {
    case LineResult::Ok:
        return "ok";
    case LineResult::Refused:
        return "refused";
    case LineResult::Offline:
        return "offline";
    case LineResult::Failed:
    case LineResult::Stopped:
        return "failed";
    case LineResult::BadInput:
        return "bad-request";
    }
    // Reached only by a value outside the enumerators above.
    return "failed";
}

// The connection's failure in words; errno still holds the system's reason of MOSQ_ERR_ERRNO.
std::string FailureText(int rc) {
    if (rc == MOSQ_ERR_ERRNO) {
        return std::strerror(errno);
    }
    return mosquitto_strerror(rc);
}

} // namespace

MqttPublisher::MqttPublisher(MqttSettings settings, std::string version, LogFunction log)
    : settings_(std::move(settings)), version_(std::move(version)), log_(std::move(log)) {
    mosquitto_lib_init();
    // Must not block: Run reads it every round, including rounds where nobody wrote. If it cannot
    // be made, poll skips the negative descriptor and the inbox is still looked at when the poll
    // times out.
    wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
}

MqttPublisher::~MqttPublisher() {
    // Comes first because the thread polls wakeFd_ and uses the library until it has been joined.
    Stop();
    if (wakeFd_ >= 0) {
        ::close(wakeFd_);
    }
    mosquitto_lib_cleanup();
}

// Called from the MQTT thread and, for command outcomes, from the line's thread, so the function
// behind log_ has to cope with both.
void MqttPublisher::Log(const std::string& text) const {
    if (log_) {
        log_("mqtt: " + text);
    }
}

// Sets up the client and starts the thread. On failure it logs why and leaves mosq_ null with no
// thread running; the station goes on without MQTT, and calls such as Snapshot and Event still
// only fill the inbox.
void MqttPublisher::Start() {
    // The last argument comes back as `self` in each callback, which is how the static functions
    // find their publisher.
    mosq_ = mosquitto_new(settings_.clientId.c_str(), true, this);
    if (mosq_ == nullptr) {
        Log("off: the client cannot be made (" + std::string(std::strerror(errno)) + ")");
        return;
    }
    // Version 5 brings the response topic, the correlation data and the no-local option used
    // below; it has to be chosen before connecting.
    mosquitto_int_option(mosq_, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V5);
    mosquitto_connect_v5_callback_set(mosq_, &MqttPublisher::OnConnect);
    mosquitto_disconnect_v5_callback_set(mosq_, &MqttPublisher::OnDisconnect);
    mosquitto_message_v5_callback_set(mosq_, &MqttPublisher::OnMessage);
    mosquitto_publish_v5_callback_set(mosq_, &MqttPublisher::OnPublish);
    mosquitto_log_callback_set(mosq_, &MqttPublisher::OnLibraryLog);
    const std::string will = settings_.Topic("status");
    // The will travels with the connect request, so it is set first. The broker publishes it,
    // retained, if the connection ends without a normal disconnect; 7 is the length of "offline".
    int rc = mosquitto_will_set_v5(mosq_, will.c_str(), 7, "offline", 1, true, nullptr);
    if (rc == MOSQ_ERR_SUCCESS && !settings_.username.empty()) {
        // An empty password is passed as null, which logs in with the user name alone.
        rc = mosquitto_username_pw_set(mosq_, settings_.username.c_str(),
                                       settings_.password.empty() ? nullptr
                                                                  : settings_.password.c_str());
    }
    if (rc == MOSQ_ERR_SUCCESS && settings_.Tls()) {
        rc = mosquitto_tls_set(mosq_, settings_.caFile.c_str(), nullptr,
                               settings_.certFile.empty() ? nullptr : settings_.certFile.c_str(),
                               settings_.keyFile.empty() ? nullptr : settings_.keyFile.c_str(),
                               nullptr);
        if (rc != MOSQ_ERR_SUCCESS) {
            Log("off: TLS cannot be set up with CAFile " + settings_.caFile + ": " +
                FailureText(rc));
        }
    }
    if (rc != MOSQ_ERR_SUCCESS) {
        Log("off: " + FailureText(rc));
        mosquitto_destroy(mosq_);
        mosq_ = nullptr;
        return;
    }
    Log("publishing to " + settings_.host + ":" + std::to_string(settings_.port) +
        (settings_.Tls() ? " (TLS)" : "") + " under " + settings_.Topic("") +
        (settings_.commands ? ", commands on" : ", commands off"));
    // Started last: from here until Stop has joined it, the thread is the one that uses mosq_.
    thread_ = std::thread([this] { Run(); });
}

// Asks the thread to finish and waits for it, which can take up to kStopPatience and a little more
// while the broker is slow to answer. A second call finds no joinable thread and a null mosq_ and
// does nothing more.
void MqttPublisher::Stop() {
    {
        const std::lock_guard lock(mutex_);
        inbox_.stop = true;
    }
    Wake();
    if (thread_.joinable()) {
        thread_.join();
    }
    // Only after the join, since Run works on the client until its last line.
    if (mosq_ != nullptr) {
        mosquitto_destroy(mosq_);
        mosq_ = nullptr;
    }
}

void MqttPublisher::Wake() {
    const uint64_t one = 1;
    if (wakeFd_ >= 0) {
        // Writes add up in the eventfd's counter, so several wakes before the next poll cost one
        // round. A write that fails because the counter is full loses nothing: the descriptor is
        // readable already.
        [[maybe_unused]] const ssize_t written = ::write(wakeFd_, &one, sizeof one);
    }
}

// Gives back a copy of `inner` whose snapshot and state callbacks call the inner ones first and
// then feed this publisher; its other members stay as they are. The callbacks hold `this`, so the
// publisher has to outlive whoever calls them.
StationLine::Observer MqttPublisher::Tap(StationLine::Observer inner) {
    StationLine::Observer observer = inner;
    observer.snapshot = [this, inner = inner.snapshot](const MonitorSnapshot& snapshot,
                                                       uint64_t seq) {
        if (inner) {
            inner(snapshot, seq);
        }
        Snapshot(snapshot, WallClock::now());
    };
    observer.state = [this, inner = inner.state](bool online, const std::string& reason) {
        if (inner) {
            inner(online, reason);
        }
        State(online, reason);
    };
    return observer;
}

void MqttPublisher::Snapshot(const MonitorSnapshot& snapshot, WallClock::time_point readAt) {
    {
        const std::lock_guard lock(mutex_);
        // Replaces a snapshot not yet taken: only the newest matters, so this slot cannot grow
        // while the broker is away.
        inbox_.snapshot.emplace(snapshot, readAt);
    }
    Wake();
}

void MqttPublisher::State(bool online, const std::string& reason) {
    {
        const std::lock_guard lock(mutex_);
        // As with the snapshot, the newest state wins; a short drop and return between two rounds
        // is not published.
        inbox_.state.emplace(online, reason);
    }
    Wake();
}

void MqttPublisher::Event(const RecordEvent& event, const std::string& who) {
    {
        const std::lock_guard lock(mutex_);
        // A full queue gives up its oldest event to keep the newest, and the count is logged once
        // the broker is back.
        if (inbox_.events.size() >= kEventQueue) {
            inbox_.events.pop_front();
            ++inbox_.dropped;
        }
        // The time is taken here and not when publishing, so an event that waited for the broker
        // keeps its own time.
        inbox_.events.push_back({event, WallClock::now(), who});
    }
    Wake();
}

// The thread's body. connected_, socketOpen_, backOff_ and the caches of sent values are used on
// this thread without a lock; only inbox_ is shared under mutex_.
void MqttPublisher::Run() {
    nextConnect_ = Clock::now();
    while (true) {
        const Clock::time_point now = Clock::now();
        if (!socketOpen_ && !stopping_ && now >= nextConnect_) {
            Connect();
        }
        // Negative while there is no socket; then only the eventfd is polled.
        const int socket = mosquitto_socket(mosq_);
        pollfd fds[2] = {{wakeFd_, POLLIN, 0}, {socket, POLLIN, 0}};
        // Writability is asked for only when the library has something to send. An idle socket is
        // nearly always writable, and poll would return at once, round after round.
        if (socket >= 0 && mosquitto_want_write(mosq_)) {
            fds[1].events |= POLLOUT;
        }
        auto wait = kLongestPoll;
        if (!socketOpen_ && !stopping_) {
            // Sleeps no longer than until the next try: 180 ms away waits 180 ms, 5 s away waits
            // 250 ms. The lower bound matters because poll takes a negative timeout as no limit.
            wait = std::clamp(
                std::chrono::duration_cast<std::chrono::milliseconds>(nextConnect_ - now),
                std::chrono::milliseconds(0), kLongestPoll);
        }
        ::poll(fds, socket >= 0 ? 2 : 1, static_cast<int>(wait.count()));
        uint64_t count = 0;
        // Resets the eventfd's counter to 0; otherwise the next poll would return immediately.
        [[maybe_unused]] const ssize_t drained = ::read(wakeFd_, &count, sizeof count);

        if (socketOpen_) {
            // The library's own loop step: reads, writes, keep-alive, on the socket polled above.
            const int rc = mosquitto_loop(mosq_, 0, 1);
            if (rc != MOSQ_ERR_SUCCESS) {
                ConnectionFailed(rc);
            }
            AfterLoop();
        }

        Inbox taken;
        {
            const std::lock_guard lock(mutex_);
            // Snapshot and state are taken even while offline, since PublishAll needs the newest
            // of each after connecting.
            taken.snapshot = std::exchange(inbox_.snapshot, std::nullopt);
            taken.state = std::exchange(inbox_.state, std::nullopt);
            taken.stop = inbox_.stop;
            // Results and events stay in the inbox until there is a connection to send them on.
            // Taking them earlier would lose them, as `taken` dies at the end of the round.
            if (connected_ && !stopping_) {
                taken.results.swap(inbox_.results);
                taken.events.swap(inbox_.events);
                taken.dropped = std::exchange(inbox_.dropped, 0);
            }
        }
        if (taken.snapshot) {
            snapshot_ = std::move(taken.snapshot);
        }
        // Repeats of the same state and reason are not published again. A change while offline is
        // only remembered, and PublishAll sends it later.
        if (taken.state && *taken.state != state_) {
            state_ = *taken.state;
            if (connected_) {
                PublishController();
            }
        }
        if (connected_ && !stopping_) {
            PublishState(false);
            PublishChannels(false);
            if (taken.dropped > 0) {
                Log(std::to_string(taken.dropped) +
                    " events were dropped while the broker was away (the queue holds " +
                    std::to_string(kEventQueue) + ")");
            }
            for (const PendingEvent& pending : taken.events) {
                Publish(settings_.Topic("event"),
                        EventPayload(pending.event, pending.time, pending.who), 1, false);
            }
            for (const Result& result : taken.results) {
                PublishResult(result);
            }
        }

        // Handled after publishing, so events and results taken in this round go out before
        // "offline".
        if (taken.stop && !stopping_) {
            stopping_ = true;
            if (!connected_) {
                // Without a connection there is nobody to say goodbye to, and any attempt under
                // way is given up.
                break;
            }
            // "offline" first, then the clean disconnect once the broker has it.
            offlineMid_ = -2;
            int mid = 0;
            const std::string topic = settings_.Topic("status");
            if (mosquitto_publish_v5(mosq_, &mid, topic.c_str(), 7, "offline", 1, true, nullptr) ==
                MOSQ_ERR_SUCCESS) {
                // With QoS 1 OnPublish reports this id once the broker has acknowledged it. The
                // acknowledgement is read in mosquitto_loop below, so the id is stored in time.
                offlineMid_ = mid;
            } else {
                // Nothing was queued, so there is no acknowledgement to wait for.
                offlineSent_ = true;
            }
            const auto giveUp = Clock::now() + kStopPatience;
            while (!offlineSent_ && socketOpen_ && Clock::now() < giveUp) {
                // Run's own poll is no longer used here, so the library itself waits for up to 100
                // ms per step.
                if (mosquitto_loop(mosq_, 100, 1) != MOSQ_ERR_SUCCESS) {
                    break;
                }
            }
            // A normal disconnect makes the broker drop the will, which is why "offline" had to be
            // published explicitly.
            mosquitto_disconnect_v5(mosq_, MQTT_RC_NORMAL_DISCONNECTION, nullptr);
            // Keeps stepping until OnDisconnect clears socketOpen_ or the time is up.
            while (socketOpen_ && Clock::now() < giveUp) {
                if (mosquitto_loop(mosq_, 100, 1) != MOSQ_ERR_SUCCESS) {
                    break;
                }
            }
            Log("disconnected from the broker");
            break;
        }
    }
}

void MqttPublisher::Connect() {
    // Forgets errors of the attempt before, so that ConnectionFailed does not name an old reason
    // for a new failure.
    libraryError_.clear();
    errno = 0;
    // The first call keeps the host and the keep-alive for the reconnects.
    const int rc = hostSet_ ? mosquitto_reconnect_async(mosq_)
                            : mosquitto_connect_async(mosq_, settings_.host.c_str(), settings_.port,
                                                      settings_.keepAlive);
    // After MOSQ_ERR_INVAL the host is not taken as stored and the next try passes everything
    // again; after other results a reconnect is enough.
    hostSet_ = hostSet_ || rc != MOSQ_ERR_INVAL;
    if (rc == MOSQ_ERR_SUCCESS) {
        // Only the attempt is under way. connected_ waits until OnConnect reports that the broker
        // accepted the login.
        socketOpen_ = true;
        return;
    }
    ConnectionFailed(rc);
}

// Brings the connection's state back to "none", logs the reason and schedules the next try. Called
// when Connect fails at once and when mosquitto_loop returns an error.
void MqttPublisher::ConnectionFailed(int rc) {
    // Saved before anything else, because the calls below can change errno.
    const int error = errno;
    const bool wasConnected = connected_;
    connected_ = false;
    socketOpen_ = mosquitto_socket(mosq_) >= 0;
    if (socketOpen_) {
        // The library keeps a socket it has not given up: close it before the next try.
        mosquitto_disconnect_v5(mosq_, MQTT_RC_UNSPECIFIED, nullptr);
        socketOpen_ = false;
    }
    // During the shutdown there is no next try to plan or announce.
    if (stopping_) {
        return;
    }
    const std::string where = settings_.host + ":" + std::to_string(settings_.port);
    std::string reason;
    // The library's own error line is preferred, as a return code alone says little about a failed
    // TLS handshake.
    if (!libraryError_.empty()) {
        reason = (settings_.Tls() ? "TLS failed with CAFile " + settings_.caFile + ": " : "") +
                 libraryError_;
    } else if (rc == MOSQ_ERR_ERRNO) {
        reason = std::strerror(error);
    } else {
        reason = mosquitto_strerror(rc);
    }
    std::string text;
    if (wasConnected) {
        text = "connection to the broker " + where + " lost: " + reason;
    } else if (rc == MOSQ_ERR_CONN_REFUSED) {
        text = lastFailure_; // OnConnect has told why
    } else {
        text = "broker " + where + " unreachable: " + reason;
    }
    nextConnect_ = Clock::now() + backOff_;
    // A broker that stays away is logged once and not at every try, since the text stays the same.
    // A connection that was up and got lost is logged each time.
    if (text != lastFailure_ || wasConnected) {
        Log(text + "; next try in " + std::to_string(backOff_.count()) + " s");
    }
    lastFailure_ = text;
    // Doubled after use, so the wait just logged is the one that applies.
    backOff_ = std::min(backOff_ * 2, kLastBackOff);
}

// Like the other callbacks it runs inside a library call made by the MQTT thread, so it touches
// the members without a lock.
void MqttPublisher::OnConnect(mosquitto*, void* self, int rc, int, const mosquitto_property*) {
    auto& publisher = *static_cast<MqttPublisher*>(self);
    const std::string where =
        publisher.settings_.host + ":" + std::to_string(publisher.settings_.port);
    if (rc != 0) {
        std::string text =
            "the broker " + where + " refused the login of client " + publisher.settings_.clientId;
        if (!publisher.settings_.username.empty()) {
            text += " as " + publisher.settings_.username;
        }
        text += ": ";
        if (rc == MQTT_RC_NOT_AUTHORIZED || rc == MQTT_RC_BAD_USERNAME_OR_PASSWORD) {
            text += "not authorised (" + std::string(mosquitto_reason_string(rc)) +
                    "; check Username and PasswordFile)";
        } else {
            text += mosquitto_reason_string(rc);
        }
        if (text != publisher.lastFailure_) {
            publisher.Log(text + "; next try in " + std::to_string(publisher.backOff_.count()) +
                          " s");
        }
        // ConnectionFailed follows with MOSQ_ERR_CONN_REFUSED and reuses this text; being equal to
        // lastFailure_, it is not logged a second time.
        publisher.lastFailure_ = text;
        return;
    }
    publisher.connected_ = true;
    // The wait starts over only after an accepted login, so a broker that takes the socket but
    // refuses the client still sees growing pauses.
    publisher.backOff_ = std::chrono::seconds(1);
    publisher.lastFailure_.clear();
    publisher.Log("connected to the broker " + where +
                  (publisher.settings_.Tls() ? " over TLS" : ""));
    // Leaves the first publishing to AfterLoop, outside the library's callback.
    publisher.justConnected_ = true;
}

void MqttPublisher::OnDisconnect(mosquitto*, void* self, int, const mosquitto_property*) {
    auto& publisher = *static_cast<MqttPublisher*>(self);
    publisher.socketOpen_ = false;
}

void MqttPublisher::OnPublish(mosquitto*, void* self, int mid, int, const mosquitto_property*) {
    auto& publisher = *static_cast<MqttPublisher*>(self);
    // Other acknowledgements are ignored; this one ends the first wait of the shutdown.
    if (mid == publisher.offlineMid_) {
        publisher.offlineSent_ = true;
    }
}

void MqttPublisher::OnLibraryLog(mosquitto*, void* self, int level, const char* text) {
    if (level == MOSQ_LOG_ERR && text != nullptr) {
        auto& publisher = *static_cast<MqttPublisher*>(self);
        // Keeps the first error line of an attempt; later ones do not replace it until Connect
        // clears it.
        if (publisher.libraryError_.empty()) {
            publisher.libraryError_ = text;
        }
    }
}

void MqttPublisher::PublishAll() {
    // Afresh on every connection: the broker may have lost its retained messages meanwhile.
    Publish(settings_.Topic("status"), "online", 1, true);
    PublishController();
    // Emptying the caches covers a forced publish that fails: the next round sees a difference and
    // sends the value again.
    lastState_.clear();
    for (auto& channel : lastChannels_) {
        channel.fill(std::string());
    }
    PublishState(true);
    PublishChannels(true);
    // An empty prefix turns discovery off. Otherwise the prefix's status topic is watched too,
    // because Home Assistant announces its start there and then needs the config again.
    if (!settings_.discoveryPrefix.empty()) {
        PublishDiscovery();
        const std::string status = settings_.discoveryPrefix + "/status";
        mosquitto_subscribe_v5(mosq_, nullptr, status.c_str(), 1, 0, nullptr);
    }
    if (settings_.commands) {
        for (const char* leaf : {"cmd/start", "cmd/stop", "cmd/reset"}) {
            const std::string topic = settings_.Topic(leaf);
            // No-local keeps the broker from handing back messages this client published itself.
            mosquitto_subscribe_v5(mosq_, nullptr, topic.c_str(), 1, MQTT_SUB_OPT_NO_LOCAL,
                                   nullptr);
        }
    }
}

bool MqttPublisher::Publish(const std::string& topic, const std::string& payload, int qos,
                            bool retain, const mosquitto_property* properties) {
    const int rc =
        mosquitto_publish_v5(mosq_, nullptr, topic.c_str(), static_cast<int>(payload.size()),
                             payload.data(), qos, retain, properties);
    // True means the library accepted the message, not that the broker has received it.
    return rc == MOSQ_ERR_SUCCESS;
}

void MqttPublisher::PublishController() {
    Publish(settings_.Topic("controller"), ControllerPayload(state_.first, state_.second), 1, true);
}

void MqttPublisher::PublishState(bool force) {
    if (!snapshot_) {
        return;
    }
    // Compared without the read time, which would make each snapshot look changed.
    const std::string fields = SnapshotJson(snapshot_->first);
    const Clock::time_point now = Clock::now();
    if (!force && fields == lastState_ && now - lastStateAt_ < kStateRefresh) {
        return;
    }
    // A refresh without a change carries the time of the newest read.
    if (Publish(settings_.Topic("state"), StatePayload(snapshot_->first, snapshot_->second), 0,
                true)) {
        // Remembered only after a successful publish, so a failed one is tried again in the next
        // round.
        lastState_ = fields;
        lastStateAt_ = now;
    }
}

void MqttPublisher::PublishChannels(bool force) {
    if (!snapshot_) {
        return;
    }
    for (int channel = 0; channel < 4; ++channel) {
        const auto values = ChannelValues(snapshot_->first, channel);
        for (size_t i = 0; i < values.size(); ++i) {
            // The cache goes by position, which works because ChannelValues returns its leaves in
            // a fixed order. Channel index 0 is published under ch/1.
            std::string& last = lastChannels_[channel][i];
            if (!force && values[i].second == last) {
                continue;
            }
            if (Publish(
                    settings_.Topic("ch/" + std::to_string(channel + 1) + "/" + values[i].first),
                    values[i].second, 0, true)) {
                last = values[i].second;
            }
        }
    }
}

void MqttPublisher::PublishDiscovery() {
    Publish(DiscoveryTopic(settings_), DiscoveryPayload(settings_, version_), 1, true);
}

// Copies what it needs into received_, because the message and its properties belong to the
// library and are gone after the callback.
void MqttPublisher::OnMessage(mosquitto*, void* self, const mosquitto_message* message,
                              const mosquitto_property* properties) {
    auto& publisher = *static_cast<MqttPublisher*>(self);
    Received received;
    received.topic = message->topic != nullptr ? message->topic : "";
    // The payload has no terminating zero, so its length decides where it ends.
    received.payload.assign(static_cast<const char*>(message->payload),
                            message->payloadlen > 0 ? message->payloadlen : 0);
    received.retained = message->retain;
    void* data = nullptr;
    uint16_t length = 0;
    // The library allocates the copy it returns, so it is freed here once it has been taken over;
    // the response topic below works the same way.
    if (mosquitto_property_read_binary(properties, MQTT_PROP_CORRELATION_DATA, &data, &length,
                                       false) != nullptr) {
        received.correlation.assign(static_cast<const char*>(data), length);
        std::free(data);
    }
    char* response = nullptr;
    if (mosquitto_property_read_string(properties, MQTT_PROP_RESPONSE_TOPIC, &response, false) !=
        nullptr) {
        received.responseTopic = response;
        std::free(response);
    }
    publisher.received_.push_back(std::move(received));
}

void MqttPublisher::AfterLoop() {
    // Published here rather than in the library's callbacks: libmosquitto takes its locks in
    // another order inside a callback than outside.
    if (std::exchange(justConnected_, false) && connected_) {
        PublishAll();
    }
    // The list is emptied before it is worked through, so each message is handled once.
    for (const Received& message : std::exchange(received_, {})) {
        if (!settings_.discoveryPrefix.empty() &&
            message.topic == settings_.discoveryPrefix + "/status") {
            // Other words on that topic, such as "offline", need no answer.
            if (message.payload == "online") {
                PublishDiscovery();
            }
        } else if (message.topic.starts_with(settings_.Topic("cmd/"))) {
            Command(message);
        }
    }
}

// Checks one command and passes it to the line. A bad request is answered at once, a retained one
// is only logged, and otherwise the answer comes when the line reports its outcome.
void MqttPublisher::Command(const Received& message) {
    const std::string& topic = message.topic;
    // What follows "cmd/" is the leaf: a topic ending in "cmd/start" gives "start".
    const std::string leaf = topic.substr(settings_.Topic("cmd/").size());
    if (message.retained) {
        Log("ignored a retained command on " + topic +
            " (a command acts when it is sent, not when someone subscribes)");
        return;
    }
    Result result;
    result.command = leaf;
    result.correlation = message.correlation;
    result.responseTopic = message.responseTopic;
    const std::string& payload = message.payload;
    const MqttCommand command = ReadMqttCommand(leaf, payload);
    // Copied before the check, so a refusal also carries the sender's id.
    result.id = command.id;
    if (!command.request || line_ == nullptr) {
        result.outcome = "bad-request";
        result.reason = command.request ? "no line" : command.error;
        Log(topic + ": bad request, nothing sent: " + result.reason);
        PublishResult(result);
        return;
    }
    const std::string what = "mqtt " + topic + (payload.empty() ? "" : " " + payload);
    // The result is captured by value, since Command may have returned before the line calls back.
    // The callback also holds `this`, so the publisher must still exist when the outcome arrives.
    RunControl(*line_, *command.request, [this, result, what](const LineOutcome& outcome) mutable {
        // On the line's thread: the result goes back to the MQTT thread.
        result.outcome = OutcomeWord(outcome.result);
        result.reason = outcome.message;
        Log(what + ": " + (outcome.result == LineResult::Ok ? "ok" : outcome.message));
        {
            const std::lock_guard lock(mutex_);
            inbox_.results.push_back(std::move(result));
        }
        Wake();
    });
}

void MqttPublisher::PublishResult(const Result& result) {
    ordered_json payload;
    payload["command"] = result.command;
    if (!result.correlation.empty()) {
        payload["correlation"] = result.correlation;
    }
    // A null id means the payload had none, and the member is left out.
    if (!result.id.is_null()) {
        payload["id"] = result.id;
    }
    payload["outcome"] = result.outcome;
    payload["reason"] = result.reason;
    // Correlation data can be arbitrary bytes. Replacing invalid UTF-8 keeps dump from throwing;
    // the exact bytes go in the message property below.
    const std::string text = payload.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
    mosquitto_property* properties = nullptr;
    if (!result.correlation.empty()) {
        mosquitto_property_add_binary(&properties, MQTT_PROP_CORRELATION_DATA,
                                      result.correlation.data(),
                                      static_cast<uint16_t>(result.correlation.size()));
    }
    Publish(settings_.Topic("cmd/result"), text, 1, false, properties);
    // The sender's own response topic gets a copy as well, unless it is the common result topic,
    // which would then receive the result twice.
    if (!result.responseTopic.empty() && result.responseTopic != settings_.Topic("cmd/result")) {
        Publish(result.responseTopic, text, 1, false, properties);
    }
    // Publishing does not take over the property list, so it serves both messages and is freed
    // once after them.
    mosquitto_property_free_all(&properties);
}

} // namespace kt70
