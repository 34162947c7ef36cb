// The station service's MQTT against a real mosquitto: the real brivonkt70d on the simulator's
// pseudo-terminal, watched by MQTT clients that log in with the documented ACL
// (packaging/monitoring/mosquitto.acl): station "line1", the line controller "panel", and
// "homeassistant", which may read everything and send no command.

#include "MqttBroker.h"
#include "StationClient.h"

#include "ChildProcess.h"
#include "SimProcess.h"
#include "TempFolder.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <csignal>
#include <fstream>
#include <map>
#include <memory>
#include <pwd.h>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace kt70::test {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using Clock = std::chrono::steady_clock;

// Runs the real service between a simulated controller and a real broker and checks what passes
// over MQTT both ways: retained status topics, events, discovery, commands with their results,
// outages and failed logins. The fixture brings up broker and simulator and writes the password
// file; each test checks both flags, then calls StartService, which writes the ini file and starts
// the daemon. Watch gives a client that keeps what the broker delivers to it. The simulator's log
// shows what reached the controller, so WritesSince can tell a command that was carried out from
// one that was refused.
const MqttUser kStation{"line1", "station-secret"};
const MqttUser kPanel{"panel", "panel-secret"};
const MqttUser kHome{"homeassistant", "home-secret"};

// The broker runs under the same rules file that is documented, so a mistake in those rules fails
// these tests. A file that cannot be opened gives an empty text here, not an error.
std::string DocumentedAcl() {
    std::ifstream in(KT70_MQTT_ACL);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string Topic(const std::string& leaf) {
    return "brivonkt70/line1/" + leaf;
}

// A missing message becomes JSON null and a payload that does not parse becomes a discarded value,
// without an exception from the parser. Neither equals an expected object, so a whole-object
// comparison fails as an ordinary expectation.
json Parsed(const std::optional<MqttMessage>& message) {
    return message ? json::parse(message->payload, nullptr, false) : json();
}

class StationMqttTest : public ::testing::Test {
protected:
    // ASSERT macros cannot be used in a constructor, so the outcome of both starts is kept in
    // flags that every test asserts first. The service is not started here because the tests need
    // different [MQTT] keys.
    StationMqttTest() {
        brokerUp = broker.Start();
        simReady = sim->WaitReady();
        folder.Write("line1.pass", kStation.password + "\n");
    }

    /// Starts the service with section [MQTT]: the login of line1 on the plain listener, a
    /// keep-alive of 5 s, commands off, changed by `keys` (an empty value leaves a key out).
    /// False when it did not serve a snapshot on its socket.
    bool StartService(std::map<std::string, std::string> keys = {}) {
        std::map<std::string, std::string> section = {
            {"Enabled", "1"},
            {"Host", "127.0.0.1"},
            {"Port", std::to_string(broker.Port())},
            {"Username", kStation.name},
            {"PasswordFile", folder.Path("line1.pass")},
            {"KeepAlive", "5"},
        };
        // The caller's keys overwrite the defaults or add to them: {"Port", "70000"} replaces the
        // broker's port, while {"Commands", "1"} adds a line that the defaults do not have.
        for (const auto& [key, value] : keys) {
            section[key] = value;
        }
        std::string ini = "[MQTT]\n";
        for (const auto& [key, value] : section) {
            if (!value.empty()) {
                ini += key + "=" + value + "\n";
            }
        }
        folder.Write("BrivonKT70.ini", ini);
        // The new ChildProcess is built before the assignment destroys the old one. A test that
        // starts the service twice must therefore stop the first one itself, or two daemons would
        // meet on the same port and socket.
        daemon = std::make_unique<ChildProcess>(
            KT70_STATION_EXECUTABLE,
            std::vector<std::string>{"--port", Link(), "--config-dir", folder.Path(), "--station",
                                     "line1", "--socket", Socket()});
        // Each round makes a new client, since the socket may not exist yet on the first tries. A
        // connection alone is not enough: status.get must give a result, so that the tests start
        // with a controller that has been read. The limit is checked between rounds, so a slow
        // call can run past the 20 s.
        const auto giveUp = Clock::now() + 20s;
        while (Clock::now() < giveUp) {
            StationClient probe(Socket());
            if (probe.Connected() && probe.Call("status.get").contains("result")) {
                return true;
            }
            std::this_thread::sleep_for(100ms);
        }
        ADD_FAILURE() << "the service never served a snapshot; " << daemon->Describe();
        return false;
    }

    /// A client of `user` subscribed to everything of the station and the discovery config.
    std::unique_ptr<MqttTestClient> Watch(const MqttUser& user = kHome) {
        auto client = std::make_unique<MqttTestClient>(
            broker.Port(), user,
            std::vector<std::string>{"brivonkt70/line1/#", "homeassistant/device/#"});
        // An EXPECT and not an ASSERT, because a function that returns a value cannot use ASSERT.
        // The client is returned even after a failure, and the broker's log goes into the message.
        EXPECT_TRUE(client->WaitReady()) << broker.Log();
        return client;
    }

    /// The frames written to the controller since the simulator's log had `from` characters.
    std::string WritesSince(size_t from) {
        std::this_thread::sleep_for(300ms); // the simulator's last log lines
        const std::string log = sim->Log();
        std::string writes;
        // The start is held to the log's length because substr throws when it begins past the end.
        std::istringstream lines(log.substr(std::min(from, log.size())));
        for (std::string line; std::getline(lines, line);) {
            if (line.rfind("rx ", 0) == 0 && line.find("#WD") != std::string::npos) {
                writes += line + "\n";
            }
        }
        return writes;
    }

    std::string Link() const { return folder.Path() + "/tty"; }
    std::string Socket() const { return folder.Path() + "/line1.sock"; }

    // The order of these members matters. The initialiser of sim calls Link(), which reads folder,
    // so folder must come first. Destruction runs the other way: the daemon goes before the
    // simulator, the broker and the folder it works with.
    TempFolder folder;
    MqttBroker broker{{kStation, kPanel, kHome}, DocumentedAcl()};
    bool brokerUp = false;
    std::unique_ptr<e2e::SimProcess> sim = std::make_unique<e2e::SimProcess>(Link());
    bool simReady = false;
    std::unique_ptr<ChildProcess> daemon;
};

TEST_F(StationMqttTest, RetainedTopicsShowTheServicesSnapshotAndTheWillTellsOfItsEnd) {
    ASSERT_TRUE(brokerUp && simReady);
    ASSERT_TRUE(StartService());
    auto home = Watch();
    EXPECT_EQ(home->WaitFor(Topic("status"))->payload, "online");
    EXPECT_EQ(Parsed(home->WaitFor(Topic("controller"))),
              json({{"state", "online"}, {"reason", ""}}));

    // The state object is status.get's without seq, age_ms and online, with the read's time.
    StationClient client(Socket());
    // These three fields belong to the socket's answer and are missing from the MQTT object, so
    // they are taken out before the comparison.
    json status = client.Call("status.get")["result"];
    for (const char* local : {"seq", "age_ms", "online"}) {
        status.erase(local);
    }
    // The state published for the read status.get gave (each changed read is published).
    const std::optional<MqttMessage> state =
        home->WaitFor(Topic("state"), [&status](const MqttMessage& message) {
            // The predicate works on its own copy. Removing "time" must succeed, which proves the
            // field is there, and what is left must equal the socket's status field for field.
            // States published for other reads are passed over.
            json fields = json::parse(message.payload, nullptr, false);
            return fields.is_object() && fields.erase("time") == 1 && fields == status;
        });
    ASSERT_TRUE(state) << status.dump() << "\n" << home->Received(Topic("state")).back().payload;
    // The first message is the one the broker delivered on subscribing. The retain flag has to be
    // checked there, because a broker normally clears it on messages it forwards to a client
    // already subscribed.
    EXPECT_TRUE(home->Received(Topic("state")).front().retained);
    EXPECT_TRUE(Parsed(state)["time"].get<std::string>().starts_with("20")) << state->payload;
    for (int channel = 1; channel <= 4; ++channel) {
        const std::string ch = "ch/" + std::to_string(channel) + "/";
        EXPECT_EQ(home->WaitFor(Topic(ch + "state"))->payload, "idle");
        // Channels count from 1 in the topics and from 0 in the Rate array, so ch/1/power is
        // compared with Rate[0], written as a plain whole number.
        EXPECT_EQ(home->WaitFor(Topic(ch + "power"))->payload,
                  std::to_string(status["Rate"][channel - 1].get<int>()));
        EXPECT_EQ(home->WaitFor(Topic(ch + "error"))->payload, "none");
        EXPECT_EQ(home->WaitFor(Topic(ch + "warning"))->payload, "none");
        EXPECT_TRUE(home->WaitFor(Topic(ch + "temperature")));
    }

    // A start over the socket: its event found by comparing reads (nobody named) and the
    // channel's new state, once.
    ASSERT_TRUE(client.Call("control.start", {{"channel", 2}}).contains("result"));
    const std::optional<MqttMessage> event = home->WaitFor(Topic("event"), [](const auto& m) {
        const json row = json::parse(m.payload, nullptr, false);
        return row.value("event", "") == "start";
    });
    ASSERT_TRUE(event);
    // A retained event would reach each later subscriber as if it had just happened.
    EXPECT_FALSE(event->retained);
    const json row = Parsed(event);
    EXPECT_EQ(row["channel"], 2);
    EXPECT_EQ(row["who"], "");
    EXPECT_TRUE(row.contains("time") && row.contains("detail")) << row;
    ASSERT_TRUE(
        home->WaitFor(Topic("ch/2/state"), [](const auto& m) { return m.payload != "idle"; }));
    // Reads that find the same state must add no message, so the wait gives unwanted repeats time
    // to appear. Channel 1 was not started: its one message is the retained one from subscribing.
    std::this_thread::sleep_for(1500ms); // three more reads while the channel runs
    const auto ch2 = home->Received(Topic("ch/2/state"));
    for (size_t i = 1; i < ch2.size(); ++i) {
        EXPECT_NE(ch2[i].payload, ch2[i - 1].payload) << "published on change only";
    }
    EXPECT_EQ(home->Received(Topic("ch/1/state")).size(), 1u);

    // A settings write is the service's own event: it names the user who wrote.
    ASSERT_TRUE(client.Call("control.stop", {{"channel", "all"}}).contains("result"));
    // The call's own answer says just that the job was started. The settings come later in the
    // job.done notification and are written back as they were read.
    const json started = client.Call("settings.read_all");
    ASSERT_TRUE(started.contains("result")) << started;
    const std::optional<json> read = client.NextNotification("job.done");
    ASSERT_TRUE(read && (*read)["params"].value("ok", false));
    ASSERT_TRUE(client.Call("settings.write_all", {{"settings", (*read)["params"]["settings"]}})
                    .contains("result"));
    const std::optional<MqttMessage> written =
        home->WaitFor(Topic("event"), [](const MqttMessage& m) {
            return json::parse(m.payload, nullptr, false).value("event", "") == "settings-written";
        });
    ASSERT_TRUE(written);
    // The socket client runs under the test's own account, so that account's name is expected in
    // "who". getpwuid returns null for a user id without an entry, hence the check before it is
    // used.
    const passwd* self = ::getpwuid(::geteuid());
    ASSERT_NE(self, nullptr);
    EXPECT_EQ(Parsed(written)["who"], self->pw_name);

    // Killed: the broker speaks the will.
    ASSERT_TRUE(daemon->Signal(SIGKILL));
    daemon->WaitExit();
    EXPECT_TRUE(home->WaitFor(Topic("status"), [](const auto& m) {
        return m.payload == "offline";
    })) << broker.Log();
    // A client that subscribes after the death gets just the retained value. It must be "offline",
    // which shows that the will replaced the retained "online" and was itself retained.
    auto late = Watch();
    const std::optional<MqttMessage> retained = late->WaitFor(Topic("status"));
    ASSERT_TRUE(retained);
    EXPECT_EQ(retained->payload, "offline");
    EXPECT_TRUE(retained->retained);
}

TEST_F(StationMqttTest, ACleanStopSaysOfflineAndTheControllerTopicTellsSilenceFromAPortError) {
    ASSERT_TRUE(brokerUp && simReady);
    ASSERT_TRUE(StartService());
    auto home = Watch();
    ASSERT_TRUE(home->WaitFor(Topic("controller"), [](const auto& m) {
        return json::parse(m.payload)["state"] == "online";
    }));
    // The port stays open while the simulator gives no answers, which must read as "no-reply".
    // Stopping the simulator further down takes the port away, which must read as "port-error".
    ASSERT_TRUE(sim->Expect("silence"));
    const std::optional<MqttMessage> silent = home->WaitFor(Topic("controller"), [](const auto& m) {
        return json::parse(m.payload)["state"] != "online";
    });
    ASSERT_TRUE(silent);
    EXPECT_EQ(Parsed(silent)["state"], "no-reply") << silent->payload;
    EXPECT_NE(Parsed(silent)["reason"].get<std::string>().find("no reply"), std::string::npos);
    // A second watcher subscribes after the change, so what it gets is the broker's stored copy.
    // It must match the live message exactly.
    const std::optional<MqttMessage> kept = Watch()->WaitFor(Topic("controller"));
    ASSERT_TRUE(kept);
    EXPECT_TRUE(kept->retained);
    EXPECT_EQ(kept->payload, silent->payload);

    // The simulator gone: the port fails.
    sim->Stop();
    const std::optional<MqttMessage> gone = home->WaitFor(Topic("controller"), [](const auto& m) {
        return json::parse(m.payload)["state"] == "port-error";
    });
    EXPECT_TRUE(gone) << daemon->Describe();

    // A normal MQTT disconnect discards the will, so here the service has to publish "offline"
    // itself before it ends with exit code 0.
    ASSERT_TRUE(daemon->Signal(SIGTERM));
    EXPECT_EQ(daemon->WaitExit(), 0);
    EXPECT_TRUE(
        home->WaitFor(Topic("status"), [](const auto& m) { return m.payload == "offline"; }));
}

TEST_F(StationMqttTest, DiscoveryIsPublishedOnConnectAndAgainWhenHomeAssistantStarts) {
    ASSERT_TRUE(brokerUp && simReady);
    ASSERT_TRUE(StartService());
    auto home = Watch();
    const std::string topic = "homeassistant/device/brivonkt70_line1/config";
    const std::optional<MqttMessage> first = home->WaitFor(topic);
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->retained);
    const json config = Parsed(first);
    EXPECT_EQ(config["device"]["identifiers"], json::array({"brivonkt70_line1"}));
    EXPECT_EQ(config["availability_mode"], "all");
    ASSERT_EQ(config["availability"].size(), 2u);
    EXPECT_EQ(config["availability"][0]["topic"], Topic("status"));
    EXPECT_EQ(config["availability"][1]["topic"], Topic("controller"));
    ASSERT_EQ(config["components"].size(), 20u);
    EXPECT_EQ(config["components"]["ch3_temperature"]["state_topic"], Topic("ch/3/temperature"));
    EXPECT_EQ(config["components"]["ch3_temperature"]["platform"], "sensor");

    // "offline" goes first on purpose. Once the answer to "online" is in, a configuration wrongly
    // sent for "offline" would have raised the count above two.
    ASSERT_TRUE(home->Publish("homeassistant/status", "offline"));
    ASSERT_TRUE(home->Publish("homeassistant/status", "online"));
    // The last argument is the number of matches to pass over: 1 skips the configuration from the
    // connect and waits for the second one.
    const std::optional<MqttMessage> again = home->WaitFor(topic, nullptr, 1);
    ASSERT_TRUE(again);
    EXPECT_EQ(Parsed(again), config);
    EXPECT_EQ(home->Received(topic).size(), 2u) << "\"offline\" publishes nothing";
}

TEST_F(StationMqttTest, CommandsActOnlyWhenOnAndFromTheLineControllerAndBadOnesSendNothing) {
    ASSERT_TRUE(brokerUp && simReady);
    {
        // Commands=0: nothing subscribes to them.
        ASSERT_TRUE(StartService({{"Commands", "0"}}));
        auto panel = Watch(kPanel);
        // The log's length is taken before the command, so frames from the start-up do not count.
        // That nothing happens can be shown only by waiting a while and then looking.
        const size_t from = sim->Log().size();
        ASSERT_TRUE(panel->Publish(Topic("cmd/start"), "2"));
        std::this_thread::sleep_for(1500ms);
        EXPECT_EQ(WritesSince(from), "");
        EXPECT_TRUE(panel->Received(Topic("cmd/result")).empty());
        daemon->Stop(SIGTERM);
    }
    // A retained command left on the broker is not acted on by the next service.
    auto panel = Watch(kPanel);
    // No service is running at this point, so the broker stores the command and delivers it when
    // the next one subscribes. Acting on it would start the channels at a moment nobody chose.
    ASSERT_TRUE(panel->Publish(Topic("cmd/start"), "all", true));
    // Taken before the service starts and left unchanged until the check after Home Assistant's
    // start. That one check therefore covers the retained command, all the bad requests and the
    // forbidden start.
    size_t from = sim->Log().size();
    ASSERT_TRUE(StartService({{"Commands", "1"}}));
    daemon->WaitForError("ignored a retained command on " + Topic("cmd/start"));

    struct Case {
        std::string leaf;
        std::string payload;
        std::string reason; ///< part of the result's reason
    };
    // A payload may be a bare channel or an object, and the two fail with different reasons: 5 is
    // an "unknown channel", {"channel": 5} gets "start takes". Misspelt members must be refused
    // and not skipped: stop with {"chanel": 2} would otherwise name no channel, and a stop with an
    // empty payload is accepted at the end of this test.
    const Case bad[] = {
        {"start", "{\"channel\": 2", "not a JSON object"},
        {"start", "[2]", "unknown channel"},
        {"start", "5", "unknown channel"},
        {"start", "0", "unknown channel"},
        {"start", "x", "unknown channel"},
        {"start", "", "start takes"},
        {"start", "{\"channel\": 5}", "start takes"},
        {"start", "{\"channel\": \"x\"}", "start takes"},
        {"start", "{\"channel\": 2, \"restart\": \"yes\"}", "start takes"},
        {"start", "{\"channel\": 2, \"chanel\": 3}", "unknown member"},
        {"stop", "{\"chanel\": 2}", "unknown member"},
        {"stop", "9", "unknown channel"},
        {"reset", "1", "reset takes"},
        {"start", "{\"channel\": 2, \"id\": \"" + std::string(300, 'a') + "\"}", "at most 256"},
    };
    // Counts the results already used. WaitFor gets the old value as the number to pass over, so
    // the first request takes result 0 and the second result 1. Each request must bring exactly
    // one result, or the later ones would be matched with the wrong answer.
    size_t results = 0;
    for (const Case& c : bad) {
        SCOPED_TRACE(c.leaf + " " + c.payload.substr(0, 40));
        ASSERT_TRUE(panel->Publish(Topic("cmd/" + c.leaf), c.payload));
        const std::optional<MqttMessage> result =
            panel->WaitFor(Topic("cmd/result"), nullptr, results++);
        ASSERT_TRUE(result);
        const json answer = Parsed(result);
        EXPECT_EQ(answer["outcome"], "bad-request") << result->payload;
        EXPECT_EQ(answer["command"], c.leaf);
        EXPECT_NE(answer["reason"].get<std::string>().find(c.reason), std::string::npos)
            << result->payload;
    }
    daemon->WaitForError("bad request, nothing sent");

    // Home Assistant may read but not command: the broker drops its start. A bad request of the
    // panel behind it shows the service has had everything before it.
    auto home = Watch(kHome);
    ASSERT_TRUE(home->Publish(Topic("cmd/start"), "3"));
    // A reset takes no channel, so this is refused, yet its id comes back. The id shows that the
    // answer belongs to this request.
    ASSERT_TRUE(panel->Publish(Topic("cmd/reset"), "{\"id\": \"behind\", \"channel\": 1}"));
    const std::optional<MqttMessage> behind =
        panel->WaitFor(Topic("cmd/result"), nullptr, results++);
    ASSERT_TRUE(behind);
    EXPECT_EQ(Parsed(behind)["id"], "behind");
    EXPECT_EQ(WritesSince(from), "");

    // The line controller's start: the frames go out, the result is ok with its id.
    from = sim->Log().size();
    ASSERT_TRUE(panel->Publish(Topic("cmd/start"), "{\"channel\": 2, \"id\": 7}"));
    std::optional<MqttMessage> ok = panel->WaitFor(Topic("cmd/result"), nullptr, results++);
    ASSERT_TRUE(ok);
    // The whole object is compared, so an extra member would fail too. The id returns as the
    // number 7, not as text.
    EXPECT_EQ(Parsed(ok),
              json({{"command", "start"}, {"id", 7}, {"outcome", "ok"}, {"reason", ""}}));
    EXPECT_NE(WritesSince(from), "");
    // Started again without restart: the tool's refusal; with the MQTT v5 correlation data.
    from = sim->Log().size();
    // The correlation has to come back twice: as a property of the MQTT message and as a member of
    // the JSON, for clients that see the payload alone.
    ASSERT_TRUE(panel->Publish(Topic("cmd/start"), "2", false, "req-42"));
    ok = panel->WaitFor(Topic("cmd/result"), nullptr, results++);
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->correlation, "req-42");
    EXPECT_EQ(Parsed(ok)["correlation"], "req-42");
    EXPECT_EQ(Parsed(ok)["outcome"], "refused");
    EXPECT_NE(Parsed(ok)["reason"].get<std::string>().find("CH2"), std::string::npos);
    EXPECT_EQ(WritesSince(from), "");
    // An empty payload is a valid stop, although the same payload was a bad request for start.
    ASSERT_TRUE(panel->Publish(Topic("cmd/stop"), ""));
    ok = panel->WaitFor(Topic("cmd/result"), nullptr, results++);
    ASSERT_TRUE(ok);
    EXPECT_EQ(Parsed(ok)["outcome"], "ok");
    EXPECT_EQ(Parsed(ok)["command"], "stop");
}

TEST_F(StationMqttTest, AfterABrokerOutageTheRetainedTopicsComeBackAndQueuedEventsArrive) {
    ASSERT_TRUE(brokerUp && simReady);
    ASSERT_TRUE(StartService());
    {
        // Seeing a status first proves that the service was connected. Otherwise there would be no
        // connection to lose, and the wait for "lost" would fail.
        auto home = Watch();
        ASSERT_TRUE(home->WaitFor(Topic("status")));
    }
    broker.Stop();
    daemon->WaitForError("lost");
    // Events meanwhile: a run started and stopped over the socket.
    StationClient client(Socket());
    ASSERT_TRUE(client.Call("control.start", {{"channel", 3}}).contains("result"));
    ASSERT_TRUE(client.Call("status.subscribe").contains("result"));
    // Events are found by comparing reads, so the start's event is awaited before the stop is
    // sent. A run that began and ended between two reads would leave no difference to find.
    ASSERT_TRUE(client.NextNotification("event"));
    ASSERT_TRUE(client.Call("control.stop", {{"channel", 3}}).contains("result"));
    ASSERT_TRUE(client.NextNotification("event"));

    // The broker back without the station's login, so that the watcher is in first; the login
    // given back, the station comes in at its next try.
    broker.SetUsers({kPanel, kHome});
    ASSERT_TRUE(broker.Start());
    auto home = Watch();
    daemon->WaitForError("not authorised");
    EXPECT_TRUE(home->Received(Topic("status")).empty()) << "no retained message survives";
    broker.SetUsers({kStation, kPanel, kHome});
    // The wait is long because the station returns at its own next try, not at the moment its
    // login is restored.
    EXPECT_EQ(home->WaitFor(Topic("status"), nullptr, 0, 60s)->payload, "online");
    EXPECT_EQ(Parsed(home->WaitFor(Topic("controller")))["state"], "online");
    EXPECT_TRUE(home->WaitFor(Topic("state")));
    EXPECT_EQ(home->WaitFor(Topic("ch/3/state"))->payload, "idle");
    EXPECT_TRUE(home->WaitFor("homeassistant/device/brivonkt70_line1/config"));
    const std::optional<MqttMessage> started = home->WaitFor(Topic("event"), [](const auto& m) {
        const json row = json::parse(m.payload);
        return row["event"] == "start" && row["channel"] == 3;
    });
    const std::optional<MqttMessage> stopped = home->WaitFor(Topic("event"), [](const auto& m) {
        const json row = json::parse(m.payload);
        return row["event"] == "stop" && row["channel"] == 3;
    });
    EXPECT_TRUE(started && stopped) << daemon->Describe();
    // The EXPECT above does not end the test, so the times are read only if both events arrived.
    // They are compared as text and must follow the order of the run, although both were delivered
    // after the outage.
    if (started && stopped) {
        EXPECT_LT(Parsed(started)["time"].get<std::string>(),
                  Parsed(stopped)["time"].get<std::string>());
    }
}

TEST_F(StationMqttTest, ARefusedLoginOrAWrongCaIsLoggedAndTheSocketKeepsServing) {
    ASSERT_TRUE(brokerUp && simReady);
    struct Case {
        std::string name;
        std::map<std::string, std::string> keys;
        std::string logged;
    };
    folder.Write("wrong.pass", "not-the-password\n");
    // Each row changes a few keys of a working configuration and names the log text that proves
    // the intended path was taken. The two TLS rows differ only in the CA file, and the last one
    // must connect, which shows that the wrong CA caused the earlier failure.
    const Case cases[] = {
        {"wrong password", {{"PasswordFile", folder.Path("wrong.pass")}}, "not authorised"},
        {"unknown user", {{"Username", "nobody"}}, "not authorised"},
        {"wrong CA",
         {{"Port", std::to_string(broker.TlsPort())}, {"CAFile", broker.OtherCaFile()}},
         "TLS failed with CAFile"},
        {"nobody listening", {{"Port", "1"}}, "unreachable"},
        {"bad port", {{"Port", "70000"}}, "mqtt off: [MQTT] Port"},
        {"password file missing",
         {{"PasswordFile", folder.Path("none.pass")}},
         "mqtt off: [MQTT] PasswordFile"},
        {"TLS with its CA",
         {{"Port", std::to_string(broker.TlsPort())}, {"CAFile", broker.CaFile()}},
         "connected to the broker 127.0.0.1:" + std::to_string(broker.TlsPort()) + " over TLS"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // StartService waits for a snapshot on the socket, so its success already shows that an
        // MQTT failure does not hold up the service, even where the setting is bad and MQTT stays
        // off.
        ASSERT_TRUE(StartService(c.keys));
        const std::string log = daemon->WaitForError(c.logged);
        EXPECT_EQ(log.find(kStation.password), std::string::npos) << "the password is logged";
        StationClient client(Socket());
        EXPECT_TRUE(client.Call("status.get").contains("result"));
        EXPECT_TRUE(client.Call("server.info").contains("result"));
        // The service must be gone before the next round starts another on the same port and
        // socket. Exit code 0 shows that a failed broker connection does not spoil a clean stop.
        daemon->Stop(SIGTERM);
        EXPECT_EQ(daemon->WaitExit(), 0);
    }
}

} // namespace
} // namespace kt70::test
