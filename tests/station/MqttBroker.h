#pragma once

// A real MQTT broker for the tests: Debian's mosquitto on free ports of 127.0.0.1, one plain
// listener and one with TLS, logins from a password file (mosquitto_passwd) and an ACL file, the
// certificates made with openssl in the broker's folder; stopped by its process id. And a small
// client of the tests on libmosquitto that keeps what it receives.

#include "ChildProcess.h"
#include "TempFolder.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

struct mosquitto;
struct mosquitto_message;
struct mqtt5__property;

namespace kt70::test {

/// A user of the broker: its name and password.
struct MqttUser {
    std::string name;
    std::string password;
};

class MqttBroker {
public:
    static constexpr std::chrono::seconds kPatience{20};

    /// Writes the configuration, the logins, the ACL and the certificates; Start() runs it.
    MqttBroker(std::vector<MqttUser> users, std::string acl);
    ~MqttBroker();
    MqttBroker(const MqttBroker&) = delete;
    MqttBroker& operator=(const MqttBroker&) = delete;

    /// Starts mosquitto and waits until its plain listener takes connections; false (and a test
    /// failure) when it did not.
    bool Start();
    /// Stops it with SIGTERM and waits for its end.
    void Stop();
    /// Writes the logins anew and has the running broker read them (SIGHUP).
    void SetUsers(const std::vector<MqttUser>& users);

    int Port() const { return port_; }
    int TlsPort() const { return tlsPort_; }
    /// The CA that signed the broker's certificate, and one that did not.
    std::string CaFile() const { return folder_.Path("ca.crt"); }
    std::string OtherCaFile() const { return folder_.Path("other-ca.crt"); }
    /// The broker's own log so far.
    std::string Log() const;

private:
    void WriteUsers(const std::vector<MqttUser>& users);

    TempFolder folder_;
    int port_ = 0;
    int tlsPort_ = 0;
    std::unique_ptr<ChildProcess> process_;
};

/// One message as a client received it.
struct MqttMessage {
    std::string topic;
    std::string payload;
    bool retained = false;
    std::string correlation; ///< MQTT v5 correlation data
};

/// A client of the tests (MQTT v5) with the network loop on a thread of its own; every message
/// of its subscriptions is kept.
class MqttTestClient {
public:
    using Clock = std::chrono::steady_clock;

    MqttTestClient(int port, const MqttUser& user, std::vector<std::string> subscriptions);
    ~MqttTestClient();
    MqttTestClient(const MqttTestClient&) = delete;
    MqttTestClient& operator=(const MqttTestClient&) = delete;

    /// Waits until it is connected and subscribed; false when that did not come in time.
    bool WaitReady();
    /// Publishes with QoS 1 and waits until the broker has answered; false when it did not.
    bool Publish(const std::string& topic, const std::string& payload, bool retain = false,
                 const std::string& correlation = {});
    /// The first message on `topic`, from the `skip`th on, that `accept` takes; nothing when
    /// none came within the patience.
    std::optional<MqttMessage>
    WaitFor(const std::string& topic,
            const std::function<bool(const MqttMessage&)>& accept = nullptr, size_t skip = 0,
            std::chrono::milliseconds patience = std::chrono::seconds(20));
    /// Every message received so far on `topic`.
    std::vector<MqttMessage> Received(const std::string& topic) const;

private:
    static void OnConnect(mosquitto*, void* self, int rc);
    static void OnSubscribe(mosquitto*, void* self, int mid, int count, const int* granted);
    static void OnPublish(mosquitto*, void* self, int mid);
    static void OnMessage(mosquitto*, void* self, const mosquitto_message* message,
                          const mqtt5__property* properties);

    std::vector<std::string> subscriptions_;
    mosquitto* mosq_ = nullptr;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    size_t subscribed_ = 0;
    std::vector<int> published_;
    std::vector<MqttMessage> messages_;
};

} // namespace kt70::test
