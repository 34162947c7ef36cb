/*
 * Runs a real mosquitto broker as a child process for the tests and talks to it through a
 * libmosquitto client. The broker's constructor only writes certificates, passwords, access rules
 * and configuration into a temporary folder; Start() launches the process and waits for its plain
 * and TLS listeners. The client's callbacks run on the library's network thread, where they store
 * acknowledgements and messages under mutex_ and signal changed_. The test thread waits on that
 * condition in WaitReady(), Publish() and WaitFor(). A test that expects live messages calls
 * WaitReady() before it has anything published.
 */
#include "MqttBroker.h"

#include <mosquitto.h>
#include <mqtt_protocol.h>

#include <algorithm>
#include <arpa/inet.h>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace kt70::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A port of 127.0.0.1 that nothing listens on now.
int FreePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    // sin_port is still 0, so bind lets the kernel choose a port and getsockname reads back which
    // one. The socket is closed before returning so that mosquitto can bind the port itself.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        port = ntohs(address.sin_port);
    }
    ::close(fd);
    // Still 0 when the socket could not be bound or its address not read.
    return port;
}

// Completes a TCP connect and closes it again, with no MQTT or TLS exchange, so the same probe
// serves both listeners.
bool Accepts(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    const bool accepted = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return accepted;
}

// Waits for the program to end. A non-zero exit is recorded as a test failure with its error
// output, but the caller carries on.
void Run(const std::string& program, const std::vector<std::string>& args) {
    ChildProcess child(program, args);
    const ChildProcess::Result result = child.Finish();
    EXPECT_EQ(result.exit, 0) << program << ": " << result.err;
}

// A key and a certificate signed by `ca` (self-signed when `ca` is empty).
void MakeCertificate(const TempFolder& folder, const std::string& name, const std::string& ca) {
    const std::string key = folder.Path(name + ".key");
    const std::string crt = folder.Path(name + ".crt");
    // -nodes leaves the key unencrypted, so neither openssl nor mosquitto stops to ask for a
    // passphrase.
    const std::vector<std::string> newKey = {"-newkey", "ec", "-pkeyopt",
                                             "ec_paramgen_curve:prime256v1", "-nodes"};
    if (ca.empty()) {
        std::vector<std::string> args = {"req", "-x509"};
        args.insert(args.end(), newKey.begin(), newKey.end());
        // CA:TRUE and keyCertSign are what allow this certificate to sign others; a verifier
        // rejects a chain whose issuer lacks them.
        args.insert(args.end(), {"-keyout", key, "-out", crt, "-days", "2", "-subj", "/CN=" + name,
                                 "-addext", "basicConstraints=critical,CA:TRUE", "-addext",
                                 "keyUsage=critical,keyCertSign,cRLSign"});
        return Run("/usr/bin/openssl", args);
    }
    // A signed certificate takes two steps: a request with a new key, then the signature by the
    // CA, whose .crt and .key must already be in the folder.
    std::vector<std::string> args = {"req"};
    args.insert(args.end(), newKey.begin(), newKey.end());
    args.insert(args.end(),
                {"-keyout", key, "-out", folder.Path(name + ".csr"), "-subj", "/CN=" + name});
    Run("/usr/bin/openssl", args);
    const std::string extensions =
        folder.Write(name + ".ext", "subjectAltName=IP:127.0.0.1,DNS:localhost\n");
    Run("/usr/bin/openssl", {"x509", "-req", "-in", folder.Path(name + ".csr"), "-CA",
                             folder.Path(ca + ".crt"), "-CAkey", folder.Path(ca + ".key"),
                             "-CAcreateserial", "-out", crt, "-days", "2", "-extfile", extensions});
}

} // namespace

MqttBroker::MqttBroker(std::vector<MqttUser> users, std::string acl)
    : port_(FreePort()), tlsPort_(FreePort()) {
    MakeCertificate(folder_, "ca", {});
    MakeCertificate(folder_, "other-ca", {});
    // Must follow "ca", whose key signs it. "other-ca" signs nothing here, so a client that trusts
    // only that one does not accept this server.
    MakeCertificate(folder_, "server", "ca");
    WriteUsers(users);
    folder_.Write("acl", acl);
    // With per_listener_settings false the password and ACL files hold for both listeners. The
    // certificate lines apply to the listener named before them, so they must come after the
    // second one. Without persistence, retained messages do not survive a restart.
    std::string conf = "per_listener_settings false\n"
                       "allow_anonymous false\n"
                       "persistence false\n"
                       "log_type all\n"
                       "log_dest file " +
                       folder_.Path("mosquitto.log") + "\npassword_file " + folder_.Path("passwd") +
                       "\nacl_file " + folder_.Path("acl") + "\nlistener " + std::to_string(port_) +
                       " 127.0.0.1\n" + "listener " + std::to_string(tlsPort_) +
                       " 127.0.0.1\ncafile " + CaFile() + "\ncertfile " +
                       folder_.Path("server.crt") + "\nkeyfile " + folder_.Path("server.key") +
                       "\n";
    // Run as root, mosquitto drops to the user "mosquitto", which cannot read the test's folder.
    if (::geteuid() == 0) {
        conf += "user root\n";
    }
    folder_.Write("mosquitto.conf", conf);
}

// The process ends before the members are destroyed, among them the folder it reads its files
// from.
MqttBroker::~MqttBroker() {
    Stop();
}

void MqttBroker::WriteUsers(const std::vector<MqttUser>& users) {
    const std::string file = folder_.Path("passwd");
    // Starting from an empty file drops users who are no longer in the list. The file must exist,
    // because mosquitto_passwd without -c only updates one.
    std::remove(file.c_str());
    folder_.Write("passwd", "");
    for (const MqttUser& user : users) {
        Run("/usr/bin/mosquitto_passwd", {"-b", file, user.name, user.password});
    }
}

bool MqttBroker::Start() {
    process_ = std::make_unique<ChildProcess>(
        "/usr/sbin/mosquitto", std::vector<std::string>{"-c", folder_.Path("mosquitto.conf")});
    const auto giveUp = Clock::now() + kPatience;
    while (Clock::now() < giveUp) {
        // Both listeners must answer, since a test may connect to either port.
        if (Accepts(port_) && Accepts(tlsPort_)) {
            return true;
        }
        std::this_thread::sleep_for(50ms);
    }
    // process_ stays set after a failed start, so Stop() still ends the child.
    ADD_FAILURE() << "mosquitto does not listen on " << port_ << "; " << process_->Describe();
    return false;
}

// A second call finds process_ empty and does nothing. The ports and files stay as they were, so
// Start() can bring the broker back at the same address.
void MqttBroker::Stop() {
    if (process_) {
        process_->Stop(SIGTERM);
        process_.reset();
    }
}

void MqttBroker::SetUsers(const std::vector<MqttUser>& users) {
    WriteUsers(users);
    if (process_) {
        // SIGHUP makes a running mosquitto read the password file again, so the file must be
        // complete by now. Nothing here waits for the reload. A stopped broker reads the file at
        // its next start.
        process_->Signal(SIGHUP);
    }
}

std::string MqttBroker::Log() const {
    return folder_.Read("mosquitto.log");
}

MqttTestClient::MqttTestClient(int port, const MqttUser& user,
                               std::vector<std::string> subscriptions)
    : subscriptions_(std::move(subscriptions)) {
    mosquitto_lib_init();
    // A null id with a clean session lets the library make up an id, so several clients do not
    // displace one another. this comes back as self in the callbacks.
    mosq_ = mosquitto_new(nullptr, true, this);
    // Correlation data is an MQTT 5 property, and the version must be chosen before connecting.
    mosquitto_int_option(mosq_, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V5);
    mosquitto_username_pw_set(mosq_, user.name.c_str(), user.password.c_str());
    mosquitto_connect_callback_set(mosq_, &MqttTestClient::OnConnect);
    mosquitto_subscribe_callback_set(mosq_, &MqttTestClient::OnSubscribe);
    mosquitto_publish_callback_set(mosq_, &MqttTestClient::OnPublish);
    mosquitto_message_v5_callback_set(mosq_, &MqttTestClient::OnMessage);
    // Success means only that the connection was opened and the request sent; the broker's answer
    // to the login arrives later in OnConnect().
    EXPECT_EQ(mosquitto_connect(mosq_, "127.0.0.1", port, 30), MOSQ_ERR_SUCCESS);
    // Starts the thread that runs the callbacks, so the callbacks and subscriptions_ must be set
    // before this.
    EXPECT_EQ(mosquitto_loop_start(mosq_), MOSQ_ERR_SUCCESS);
}

MqttTestClient::~MqttTestClient() {
    // The order matters: the disconnect lets the network loop end, the unforced stop joins its
    // thread, and only then can no callback touch mosq_ or the members.
    mosquitto_disconnect(mosq_);
    mosquitto_loop_stop(mosq_, false);
    mosquitto_destroy(mosq_);
}

void MqttTestClient::OnConnect(mosquitto* mosq, void* self, int rc) {
    auto& client = *static_cast<MqttTestClient*>(self);
    // A refused login subscribes to nothing, so WaitReady() times out if topics were asked for.
    if (rc != 0) {
        return;
    }
    // Subscribing here and not in the constructor repeats it after a reconnect, when a clean
    // session has lost its subscriptions.
    for (const std::string& topic : client.subscriptions_) {
        mosquitto_subscribe(mosq, nullptr, topic.c_str(), 1);
    }
}

void MqttTestClient::OnSubscribe(mosquitto*, void* self, int, int, const int*) {
    auto& client = *static_cast<MqttTestClient*>(self);
    const std::lock_guard lock(client.mutex_);
    // Each topic is subscribed in a call of its own, so one acknowledgement comes back per topic.
    ++client.subscribed_;
    client.changed_.notify_all();
}

void MqttTestClient::OnPublish(mosquitto*, void* self, int mid) {
    auto& client = *static_cast<MqttTestClient*>(self);
    const std::lock_guard lock(client.mutex_);
    // At QoS 1 this runs once the broker has acknowledged the message. The id is kept because that
    // can happen before Publish() starts to wait.
    client.published_.push_back(mid);
    client.changed_.notify_all();
}

void MqttTestClient::OnMessage(mosquitto*, void* self, const mosquitto_message* message,
                               const mosquitto_property* properties) {
    auto& client = *static_cast<MqttTestClient*>(self);
    MqttMessage kept;
    kept.topic = message->topic;
    // The library frees the message after the callback, so it is copied. The payload has no
    // terminating zero and needs its length.
    kept.payload.assign(static_cast<const char*>(message->payload), message->payloadlen);
    kept.retained = message->retain;
    void* data = nullptr;
    uint16_t length = 0;
    if (mosquitto_property_read_binary(properties, MQTT_PROP_CORRELATION_DATA, &data, &length,
                                       false) != nullptr) {
        kept.correlation.assign(static_cast<const char*>(data), length);
        // The read hands over an allocated copy, which the caller must free.
        std::free(data);
    }
    const std::lock_guard lock(client.mutex_);
    client.messages_.push_back(std::move(kept));
    client.changed_.notify_all();
}

bool MqttTestClient::WaitReady() {
    std::unique_lock lock(mutex_);
    // At least, not exactly: a reconnect subscribes again and raises the count further. With no
    // subscriptions this is true at once.
    return changed_.wait_for(lock, 20s, [this] { return subscribed_ >= subscriptions_.size(); });
}

bool MqttTestClient::Publish(const std::string& topic, const std::string& payload, bool retain,
                             const std::string& correlation) {
    mosquitto_property* properties = nullptr;
    if (!correlation.empty()) {
        mosquitto_property_add_binary(&properties, MQTT_PROP_CORRELATION_DATA, correlation.data(),
                                      static_cast<uint16_t>(correlation.size()));
    }
    int mid = 0;
    const int rc =
        mosquitto_publish_v5(mosq_, &mid, topic.c_str(), static_cast<int>(payload.size()),
                             payload.data(), 1, retain, properties);
    // The publish call does not take over the properties, so they are freed here whether it
    // succeeded or not.
    mosquitto_property_free_all(&properties);
    if (rc != MOSQ_ERR_SUCCESS) {
        return false;
    }
    std::unique_lock lock(mutex_);
    // Looks for this message's own id, so an acknowledgement of another publish does not end the
    // wait.
    return changed_.wait_for(lock, 20s, [this, mid] {
        return std::find(published_.begin(), published_.end(), mid) != published_.end();
    });
}

std::optional<MqttMessage>
MqttTestClient::WaitFor(const std::string& topic,
                        const std::function<bool(const MqttMessage&)>& accept, size_t skip,
                        std::chrono::milliseconds patience) {
    std::unique_lock lock(mutex_);
    std::optional<MqttMessage> found;
    // Each wake-up scans messages_ from the start, so a message that came before the call counts
    // too. The result of the wait is not needed: found stays empty on a timeout.
    changed_.wait_for(lock, patience, [&] {
        size_t seen = 0;
        for (const MqttMessage& message : messages_) {
            if (message.topic != topic) {
                continue;
            }
            // skip counts messages on this topic before accept sees them: with skip 1 the first is
            // passed over even if accept would refuse it, and the second is the first one tested.
            if (seen++ < skip) {
                continue;
            }
            if (!accept || accept(message)) {
                found = message;
                return true;
            }
        }
        return false;
    });
    return found;
}

// Does not wait: returns copies of what has arrived so far, in order of arrival.
std::vector<MqttMessage> MqttTestClient::Received(const std::string& topic) const {
    const std::lock_guard lock(mutex_);
    std::vector<MqttMessage> found;
    for (const MqttMessage& message : messages_) {
        if (message.topic == topic) {
            found.push_back(message);
        }
    }
    return found;
}

} // namespace kt70::test
