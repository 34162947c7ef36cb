// The station service as a whole: the real brivonkt70d on the real simulator's pseudo-terminal,
// with several clients on its socket.

#include "StationClient.h"

#include "ChildProcess.h"
#include "SimProcess.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace kt70::test {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using Clock = std::chrono::steady_clock;

// Tests the service through its socket, with the daemon talking to a simulated controller. The
// constructor starts the simulator, then the daemon, and sets ready once a client has received a
// snapshot; every test asserts that flag first. The tests then act as one or several clients and
// check answers, error codes and notifications, while the simulator's request count and log show
// what reached the controller. They cover sharing of reads, bad input, clients that stall or
// vanish, loss of the controller, and refused starts.
class StationServiceTest : public ::testing::Test {
protected:
    StationServiceTest() {
        // Without a simulator there is no port to open, so the daemon is not started and ready
        // stays false. The test then stops at its first assertion.
        if (!sim->WaitReady()) {
            return;
        }
        daemon = std::make_unique<ChildProcess>(
            KT70_STATION_EXECUTABLE,
            std::vector<std::string>{"--port", Link(), "--config-dir", folder.Path(), "--station",
                                     "line1", "--socket", Socket()},
            ChildOptions{.captureErrors = false});
        // Ready once a client gets a snapshot; bounded by the patience.
        const auto giveUp = Clock::now() + 20s;
        while (Clock::now() < giveUp) {
            // A new client is made for each try, because the socket may not exist yet and an early
            // connection may find no snapshot.
            StationClient probe(Socket());
            if (probe.Connected() && probe.Call("status.get").contains("result")) {
                ready = true;
                return;
            }
            std::this_thread::sleep_for(100ms);
        }
        ADD_FAILURE() << "the service never served a snapshot";
    }

    std::string Link() const { return folder.Path() + "/tty"; }
    std::string Socket() const { return folder.Path() + "/line1.sock"; }

    /// A complete settings object as settings.read_all gives it.
    json ReadSettings(StationClient& client) {
        const json started = client.Call("settings.read_all");
        EXPECT_TRUE(started.contains("result")) << started;
        const std::optional<json> done = client.NextNotification("job.done");
        if (!done || !(*done)["params"].value("ok", false)) {
            ADD_FAILURE() << "settings.read_all did not end well";
            return nullptr;
        }
        return (*done)["params"]["settings"];
    }

    TempFolder folder;
    // Link() reads folder, so folder has to be declared above this member. The daemon is declared
    // below it and is therefore destroyed before the simulator whose port it holds.
    std::unique_ptr<e2e::SimProcess> sim = std::make_unique<e2e::SimProcess>(Link());
    std::unique_ptr<ChildProcess> daemon;
    bool ready = false;
};

TEST_F(StationServiceTest, ManyClientsShareOneStatusReadPerPollWhateverTheirNumber) {
    ASSERT_TRUE(ready);
    std::vector<std::unique_ptr<StationClient>> clients;
    for (int i = 0; i < 8; ++i) {
        clients.push_back(std::make_unique<StationClient>(Socket()));
        ASSERT_TRUE(clients.back()->Connected());
        // Clients 0, 2, 4 and 6 subscribe, the other four just ask. Both kinds must be served from
        // the same reads.
        if (i % 2 == 0) {
            ASSERT_EQ(clients.back()->Call("status.subscribe")["result"], true);
        }
    }
    // Counted after the clients are connected, so that the start-up's requests stay out of the
    // window.
    const int before = sim->Requests();
    const auto start = Clock::now();
    int answered = 0;
    // Every client asks again and again for a bounded window.
    while (Clock::now() - start < 3s) {
        for (auto& client : clients) {
            const json answer = client->Call("status.get");
            ASSERT_TRUE(answer.contains("result")) << answer;
            EXPECT_TRUE(answer["result"].contains("seq"));
            EXPECT_TRUE(answer["result"].contains("age_ms"));
            ++answered;
        }
    }
    const auto window = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
    const int requests = sim->Requests() - before;
    // A status read is two requests; one read per 500 ms, give or take a read at either end and
    // one late tick.
    const double expected = 2.0 * static_cast<double>(window.count()) / 500.0;
    EXPECT_GE(requests, expected - 6) << answered << " answers in " << window.count() << " ms";
    EXPECT_LE(requests, expected + 6) << answered << " answers in " << window.count() << " ms";
    EXPECT_GT(answered, 8 * 3) << "the clients were answered many times more than the line read";
    // The same even indexes that subscribed above. The sequence number must rise between two
    // notifications, so one read is not reported twice.
    for (size_t i = 0; i < clients.size(); i += 2) {
        const std::optional<json> first = clients[i]->NextNotification("status");
        const std::optional<json> second = clients[i]->NextNotification("status");
        ASSERT_TRUE(first && second);
        EXPECT_LT((*first)["params"]["seq"].get<uint64_t>(),
                  (*second)["params"]["seq"].get<uint64_t>());
    }
}

TEST_F(StationServiceTest, BadInputGetsItsErrorAndTheServiceKeepsServing) {
    ASSERT_TRUE(ready);
    struct Case {
        std::string line;
        int code;
    };
    // The codes follow JSON-RPC 2.0: -32700 for text that is not JSON, -32600 for JSON that is not
    // a valid request, -32601 for an unknown method, -32602 for wrong parameters. The last row is
    // a well-formed call that is refused with -32003, the code that a viewer's start also gets.
    const Case cases[] = {
        {"{not json", -32700},
        {"[1,2]", -32600},
        {R"({"jsonrpc":"1.0","id":1,"method":"status.get"})", -32600},
        {R"({"jsonrpc":"2.0","id":1,"method":7})", -32600},
        {R"({"jsonrpc":"2.0","id":{"a":1},"method":"status.get"})", -32600},
        {R"({"jsonrpc":"2.0","id":1,"method":"status.get","params":3})", -32600},
        {R"({"jsonrpc":"2.0","id":1,"method":"no.such"})", -32601},
        {R"({"jsonrpc":"2.0","id":1,"method":"control.start","params":{"channel":9}})", -32602},
        {R"({"jsonrpc":"2.0","id":1,"method":"control.stop","params":{"channel":"one"}})", -32602},
        {R"({"jsonrpc":"2.0","id":1,"method":"session.acquire","params":{"ttl_s":"x"}})", -32602},
        {R"({"jsonrpc":"2.0","id":1,"method":"settings.write_all","params":{"type":1}})", -32602},
        {R"({"jsonrpc":"2.0","id":1,"method":"line.transact","params":{"frame":"<02#RDD"}})",
         -32003},
    };
    StationClient client(Socket());
    // One connection is used for all the rows, so an error must be answered without closing it.
    for (const Case& c : cases) {
        ASSERT_TRUE(client.SendRaw(c.line + "\n"));
        const std::optional<json> answer = client.NextMessage();
        ASSERT_TRUE(answer) << c.line;
        EXPECT_EQ((*answer)["error"]["code"], c.code) << c.line << " -> " << *answer;
    }
    // A half line from a client that then goes, and a line longer than 1 MiB: those clients
    // end, the others are served.
    {
        StationClient half(Socket());
        ASSERT_TRUE(half.SendRaw(R"({"jsonrpc":"2.0","id":1,"meth)"));
    }
    StationClient huge(Socket());
    // Ten characters past 1 MiB and no line end. The service must refuse on length alone, as
    // waiting for the end of the line would let its buffer grow without limit.
    huge.SendRaw(std::string(1024 * 1024 + 10, 'x'));
    const std::optional<json> refusal = huge.NextMessage();
    ASSERT_TRUE(refusal);
    EXPECT_EQ((*refusal)["error"]["code"], -32600);
    EXPECT_TRUE(huge.ClosedByService());
    EXPECT_TRUE(client.Call("server.info")["result"]["online"].get<bool>());
}

TEST_F(StationServiceTest, AClientThatDoesNotReadIsDroppedWhileAnotherKeepsItsNotifications) {
    ASSERT_TRUE(ready);
    StationClient reader(Socket());
    ASSERT_EQ(reader.Call("status.subscribe")["result"], true);
    StationClient slow(Socket());
    // Asks for far more answers than its queue and the socket hold, and reads none of them.
    std::string requests;
    // The requests go out as one block and their answers are left unread, so the answers pile up
    // on the service's side until it hangs up.
    for (int i = 0; i < 2000; ++i) {
        requests +=
            R"({"jsonrpc":"2.0","id":)" + std::to_string(i) + R"(,"method":"status.get"})" + "\n";
    }
    slow.SendRaw(requests);
    EXPECT_TRUE(slow.HungUpUnread());
    // Three further notifications show that the stalled client did not hold up the service's work
    // for the reader.
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(reader.NextNotification("status")) << "notification " << i;
    }
}

TEST_F(StationServiceTest, AClientKilledDuringAWriteLeavesTheServiceServing) {
    ASSERT_TRUE(ready);
    StationClient reader(Socket());
    const json settings = ReadSettings(reader);
    ASSERT_TRUE(settings.is_object());
    // Subscribed before the write begins, so its event cannot be missed.
    ASSERT_EQ(reader.Call("status.subscribe")["result"], true);
    {
        StationClient writer(Socket());
        const json started = writer.Call("settings.write_all", settings);
        ASSERT_TRUE(started.contains("result")) << started;
    } // gone before its job ends
    // The write runs to its end all the same: every subscriber hears of it.
    bool written = false;
    // Other events may come before the awaited one and are passed over, up to 100 in total. If no
    // event arrives, the assertion ends the test.
    for (int i = 0; i < 100 && !written; ++i) {
        const std::optional<json> event = reader.NextNotification("event");
        ASSERT_TRUE(event);
        written = (*event)["params"]["event"] == "settings-written";
    }
    EXPECT_TRUE(written);
    EXPECT_TRUE(reader.Call("status.get").contains("result"));
}

TEST_F(StationServiceTest, TheControllerGoneAndBackIsToldToClientsAndReconnectedByItself) {
    ASSERT_TRUE(ready);
    StationClient client(Socket());
    ASSERT_EQ(client.Call("status.subscribe")["result"], true);
    ASSERT_TRUE(sim->Stop());
    std::optional<json> state = client.NextNotification("server.state");
    ASSERT_TRUE(state);
    EXPECT_FALSE((*state)["params"]["online"].get<bool>());
    EXPECT_FALSE((*state)["params"]["reason"].get<std::string>().empty());
    const json info = client.Call("server.info")["result"];
    EXPECT_FALSE(info["online"].get<bool>());
    EXPECT_FALSE(info["reason"].get<std::string>().empty());
    // A command sent while the controller is away must get an error at once, with its own code,
    // and not be kept for later.
    const json control = client.Call("control.reset");
    EXPECT_EQ(control["error"]["code"], -32002) << control;

    // The new simulator takes the same link path, so the daemon finds the port where it was.
    // Neither the daemon nor the client is restarted.
    sim = std::make_unique<e2e::SimProcess>(Link());
    ASSERT_TRUE(sim->WaitReady());
    bool online = false;
    // Messages that still say offline may come first, so the loop reads on until one says online.
    // A wait of 40 s without a message fails the test and ends the loop.
    while (!online) {
        state = client.NextNotification("server.state", 40s);
        ASSERT_TRUE(state) << "never back online";
        online = (*state)["params"]["online"].get<bool>();
    }
    EXPECT_TRUE(client.Call("server.info")["result"]["online"].get<bool>());
}

TEST_F(StationServiceTest, AViewersStartIsRefusedWithNothingSent) {
    ASSERT_TRUE(ready);
    if (::geteuid() != 0) {
        GTEST_SKIP() << "a client of another user needs root to be made";
    }
    // The other user must be able to pass through the folder and to write to the socket, or the
    // connection would already fail at the file system and the service's own refusal would not be
    // tested.
    ASSERT_EQ(::chmod(folder.Path().c_str(), 0755), 0);
    ASSERT_EQ(::chmod(Socket().c_str(), 0666), 0);
    const std::string before = sim->Log();
    // A forked child becomes nobody and asks for a start.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child leaves through _exit, so it runs neither the fixture's destructors, which hold the
    // parent's processes, nor the rest of the test program. Its exit code carries the result: 10
    // if it could not change user, 11 for a wrong answer, 0 if the start was refused and the read
    // allowed.
    if (child == 0) {
        // The group is changed first, because after giving up root the process may no longer
        // change it.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) {
            ::_exit(10);
        }
        StationClient viewer(Socket());
        const json answer = viewer.Call("control.start", {{"channel", "all"}});
        const bool refused = answer.contains("error") && answer["error"]["code"] == -32003;
        const json read = viewer.Call("status.get");
        ::_exit(refused && read.contains("result") ? 0 : 11);
    }
    const std::optional<int> exit = WaitForExit(child, Clock::now() + 30s);
    EXPECT_EQ(exit, 0);
    // Only status reads went to the controller meanwhile.
    StationClient root(Socket());
    root.Call("server.info");
    const std::string log = sim->Log();
    const std::string after = log.size() > before.size() ? log.substr(before.size()) : log;
    EXPECT_EQ(after.find("#WD"), std::string::npos) << after;
}

TEST_F(StationServiceTest, AStartOnARunningChannelIsRefusedNamingTheChannelsAsData) {
    ASSERT_TRUE(ready);
    StationClient client(Socket());
    ASSERT_EQ(client.Call("control.start", {{"channel", 2}})["result"], true);
    // Channel 2 alone is running, yet a start of all channels is refused as a whole, so the idle
    // ones are not started either.
    const json answer = client.Call("control.start", {{"channel", "all"}});
    ASSERT_TRUE(answer.contains("error")) << answer;
    EXPECT_EQ(answer["error"]["code"], -32001);
    // The data member gives a program the running channels without having to take the message
    // apart.
    EXPECT_EQ(answer["error"]["data"], json({{"running", "CH2 irradiating"}})) << answer;
    EXPECT_EQ(answer["error"]["message"],
              "refused: CH2 irradiating; nothing was written (restart starts anew)");
    // Other errors carry no data.
    const json badChannel = client.Call("control.start", {{"channel", 7}});
    EXPECT_FALSE(badChannel["error"].contains("data")) << badChannel;
}

} // namespace
} // namespace kt70::test
