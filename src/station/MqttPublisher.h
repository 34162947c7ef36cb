#pragma once

// The station's MQTT client: the line's state, status reads and events published under
// <Prefix>/<station>/, the Home Assistant discovery config, and the commands of cmd/start,
// cmd/stop and cmd/reset put on the line when Commands=1.
//
// Everything that touches the broker runs on one thread of the publisher's own, around
// libmosquitto's mosquitto_loop: the connection, the reconnects with their back-off, the
// publishing and the commands. The line's thread only hands its data over (a copy under a mutex
// and a wake-up), so a slow or absent broker never holds up a status read; events wait in a
// bounded queue while the broker is away.

#include "MqttSettings.h"
#include "StationLine.h"

#include "record/RecordEvents.h"

#include <nlohmann/json.hpp>

#include <array>
#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

struct mosquitto;
struct mosquitto_message;
typedef struct mqtt5__property mosquitto_property;

namespace kt70 {

class MqttPublisher {
public:
    using LogFunction = std::function<void(const std::string&)>;
    using Clock = std::chrono::steady_clock;

    /// Events kept while the broker is away; the oldest go first when more come.
    static constexpr size_t kEventQueue = 1000;
    /// The retained state is published again after this long without a change.
    static constexpr std::chrono::seconds kStateRefresh{10};

    MqttPublisher(MqttSettings settings, std::string version, LogFunction log);
    /// Stop(), if it was not called.
    ~MqttPublisher();
    MqttPublisher(const MqttPublisher&) = delete;
    MqttPublisher& operator=(const MqttPublisher&) = delete;

    /// The line the commands go to; set before Start.
    void SetLine(StationLine* line) { line_ = line; }
    /// Starts the thread that connects and publishes.
    void Start();
    /// Publishes "offline" on status, disconnects and ends the thread (a few seconds at most).
    /// Call it before the line goes away.
    void Stop();

    /// `inner` with the snapshots and state changes handed to this publisher too (events come
    /// through Event, from the service, which knows who caused them).
    StationLine::Observer Tap(StationLine::Observer inner);

    // The hand-over, from any thread; they never wait for the broker.
    void Snapshot(const MonitorSnapshot& snapshot, WallClock::time_point readAt);
    void State(bool online, const std::string& reason);
    void Event(const RecordEvent& event, const std::string& who);

private:
    struct PendingEvent {
        RecordEvent event;
        WallClock::time_point time;
        std::string who;
    };
    struct Result {
        std::string command;
        nlohmann::json id;
        std::string correlation; ///< the request's correlation data, as it came
        std::string responseTopic;
        std::string outcome;
        std::string reason;
    };
    /// What the other threads have handed over and not yet been taken.
    struct Inbox {
        std::optional<std::pair<MonitorSnapshot, WallClock::time_point>> snapshot;
        std::optional<std::pair<bool, std::string>> state;
        std::deque<PendingEvent> events;
        size_t dropped = 0;
        std::deque<Result> results;
        bool stop = false;
    };

    void Run();
    void Wake();
    void Connect();
    void ConnectionFailed(int rc);
    void PublishAll();
    void PublishState(bool force);
    void PublishChannels(bool force);
    void PublishController();
    void PublishDiscovery();
    void PublishResult(const Result& result);
    bool Publish(const std::string& topic, const std::string& payload, int qos, bool retain,
                 const mosquitto_property* properties = nullptr);
    /// A message as the library's callback copied it.
    struct Received {
        std::string topic;
        std::string payload;
        bool retained = false;
        std::string correlation;
        std::string responseTopic;
    };
    /// What the callbacks of one loop step left: the retained topics after a connection, the
    /// messages received.
    void AfterLoop();
    void Command(const Received& message);
    void Log(const std::string& text) const;

    static void OnConnect(mosquitto*, void* self, int rc, int flags, const mosquitto_property*);
    static void OnDisconnect(mosquitto*, void* self, int rc, const mosquitto_property*);
    static void OnMessage(mosquitto*, void* self, const mosquitto_message* message,
                          const mosquitto_property* properties);
    static void OnPublish(mosquitto*, void* self, int mid, int reason, const mosquitto_property*);
    static void OnLibraryLog(mosquitto*, void* self, int level, const char* text);

    MqttSettings settings_;
    std::string version_;
    LogFunction log_;
    StationLine* line_ = nullptr;

    std::mutex mutex_; ///< guards inbox_
    Inbox inbox_;
    int wakeFd_ = -1; ///< an eventfd the thread polls beside the broker's socket

    // The MQTT thread only.
    mosquitto* mosq_ = nullptr;
    bool hostSet_ = false; ///< mosquitto_connect_async was called
    bool socketOpen_ = false;
    bool connected_ = false;     ///< CONNACK accepted
    bool justConnected_ = false; ///< the retained topics are due
    std::vector<Received> received_;
    bool stopping_ = false;
    int offlineMid_ = -1; ///< the message id of the last "offline", while stopping
    bool offlineSent_ = false;
    Clock::time_point nextConnect_{};
    std::chrono::seconds backOff_{1};
    std::string libraryError_; ///< the library's last error line (TLS)
    std::string lastFailure_;  ///< the last connection failure logged, not to log it again
    std::optional<std::pair<MonitorSnapshot, WallClock::time_point>> snapshot_;
    std::pair<bool, std::string> state_{false, "not opened yet"};
    std::string lastState_; ///< the state object last published, without its time
    Clock::time_point lastStateAt_{};
    std::array<std::array<std::string, 5>, 4> lastChannels_; ///< what ch/<n>/... last carried
    size_t droppedSeen_ = 0;

    std::thread thread_;
};

} // namespace kt70
