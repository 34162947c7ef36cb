// Runs the real brivonkt70-sim: waits for its "ready" line, talks to it over its
// pseudo-terminal like the console does, commands it through its standard input and stops it
// by its process id. Every wait has a deadline of seconds and ends as soon as its line or
// reply is in.

#include "ChildProcess.h"
#include "TempFolder.h"

#include "comm/RequestBuilders.h"
#include "sim/ReplyQueue.h"

#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace kt70 {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr auto kPatience = 20s;

// The simulator as a child process with pipes on its standard input and output; its standard
// error goes where the test's does.
class SimProcess : public test::ChildProcess {
public:
    explicit SimProcess(std::vector<std::string> arguments)
        : ChildProcess(KT70_SIM_EXECUTABLE, std::move(arguments),
                       {.captureErrors = false, .patience = kPatience}) {}

    // The device of the "ready" line that must come next.
    std::string ReadReady() {
        const std::string line = ReadLine();
        EXPECT_EQ(line.rfind("ready /", 0), 0u) << line;
        return line.size() > 6 ? line.substr(6) : std::string();
    }
};

// The console's side of the device: opened raw, as the serial port does.
class Device {
public:
    explicit Device(const std::string& path) {
        fd_ = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        EXPECT_GE(fd_, 0) << path << ": " << std::strerror(errno);
        termios settings{};
        if (fd_ >= 0 && ::tcgetattr(fd_, &settings) == 0) {
            ::cfmakeraw(&settings);
            ::tcsetattr(fd_, TCSANOW, &settings);
        }
    }
    ~Device() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    int Fd() const { return fd_; }

    // Sends a request and returns the reply up to its CR; empty when none came in time.
    std::string Exchange(const std::string& frame) {
        EXPECT_EQ(::write(fd_, frame.data(), frame.size()), static_cast<ssize_t>(frame.size()));
        std::string reply;
        const auto giveUp = Clock::now() + kPatience;
        while (reply.find('\r') == std::string::npos && Clock::now() < giveUp) {
            pollfd entry{fd_, POLLIN, 0};
            if (::poll(&entry, 1, 100) <= 0) {
                continue;
            }
            std::array<char, 512> buffer{};
            const ssize_t n = ::read(fd_, buffer.data(), buffer.size());
            if (n > 0) {
                reply.append(buffer.data(), static_cast<size_t>(n));
            }
        }
        EXPECT_NE(reply.find('\r'), std::string::npos) << "no reply to " << frame;
        return reply;
    }

private:
    int fd_ = -1;
};

std::string LinkTarget(const std::string& link) {
    std::array<char, 256> target{};
    const ssize_t n = ::readlink(link.c_str(), target.data(), target.size() - 1);
    return n > 0 ? std::string(target.data(), static_cast<size_t>(n)) : std::string();
}

bool Exists(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

TEST(SimExecutable, ServesItsDeviceAndHangsUpAndReconnectsOnCommand) {
    test::TempFolder folder;
    const std::string link = folder.Path("kt70");
    SimProcess sim({"--link", link});
    const std::string device = sim.ReadReady();
    ASSERT_FALSE(device.empty());
    EXPECT_EQ(LinkTarget(link), device);

    {
        Device line(link);
        EXPECT_EQ(line.Exchange(BuildReadActiveType()), "<02$RD00000C\r");
        EXPECT_EQ(line.Exchange("<02#RDD05010050104E\r"), "<02!011E\r");

        sim.Send("hangup");
        EXPECT_EQ(sim.ReadLine(), "ok hangup");
        const std::string frame = BuildReadActiveType();
        EXPECT_EQ(::write(line.Fd(), frame.data(), frame.size()), -1);
        EXPECT_EQ(errno, EIO);
        std::array<char, 16> buffer{};
        EXPECT_LE(::read(line.Fd(), buffer.data(), buffer.size()), 0);
        EXPECT_FALSE(Exists(link));
    }

    sim.Send("reconnect");
    const std::string next = sim.ReadReady();
    EXPECT_EQ(LinkTarget(link), next);
    {
        Device line(link);
        EXPECT_EQ(line.Exchange(BuildReadActiveType()), "<02$RD00000C\r");
    }

    ASSERT_EQ(::kill(sim.Pid(), SIGTERM), 0);
    EXPECT_EQ(sim.WaitExit(), 0);
    EXPECT_FALSE(Exists(link));
}

TEST(SimExecutable, TakesFaultsFromItsOptionsAndItsInput) {
    SimProcess sim({"--baud", "0", "--fault", "no-dollar"});
    const std::string device = sim.ReadReady();
    ASSERT_FALSE(device.empty());
    Device line(device);
    EXPECT_EQ(line.Exchange(BuildReadActiveType()), "<02!0916\r");

    sim.Send("normal");
    EXPECT_EQ(sim.ReadLine(), "ok normal");
    EXPECT_EQ(line.Exchange(BuildReadActiveType()), "<02$RD00000C\r");

    sim.Send("error 2 E50");
    EXPECT_EQ(sim.ReadLine(), "ok error 2 E50");
    EXPECT_EQ(line.Exchange(BuildReadStatusFlags()).substr(0, 26),
              "<02$RD" + std::string("0F00") + "0000" + "0000" + "0002" + "0000");

    sim.Send("status");
    const std::string status = sim.ReadLine();
    EXPECT_EQ(status.rfind("status device=" + device + " requests=3 replies=none", 0), 0u)
        << status;

    sim.Send("explode");
    EXPECT_EQ(sim.ReadLine().rfind("error ", 0), 0u);

    sim.Send("quit");
    EXPECT_EQ(sim.ReadLine(), "ok quit");
    EXPECT_EQ(sim.WaitExit(), 0);
}

TEST(SimExecutable, TheEndOfItsInputStopsItOnlyWhenAsked) {
    SimProcess patient({"--baud", "0"});
    const std::string device = patient.ReadReady();
    patient.CloseInput();
    Device line(device);
    EXPECT_EQ(line.Exchange(BuildReadActiveType()), "<02$RD00000C\r");
    ASSERT_EQ(::kill(patient.Pid(), SIGINT), 0);
    EXPECT_EQ(patient.WaitExit(), 0);

    SimProcess eager({"--exit-on-eof"});
    eager.ReadReady();
    eager.CloseInput();
    EXPECT_EQ(eager.WaitExit(), 0);
}

// The number after `key` in the simulator's status line; -1 when the line has none.
long StatusField(const std::string& status, const std::string& key) {
    const size_t at = status.find(" " + key + "=");
    return at == std::string::npos ? -1 : std::stol(status.substr(at + key.size() + 2));
}

TEST(SimExecutable, RemovesOnlyTheLinkItMadeItself) {
    enum class Meanwhile { Nothing, OtherLink, File };
    struct Case {
        const char* name;
        Meanwhile meanwhile;
    };
    for (const Case& c : {Case{"left alone", Meanwhile::Nothing},
                          Case{"replaced by another link", Meanwhile::OtherLink},
                          Case{"replaced by a file", Meanwhile::File}}) {
        SCOPED_TRACE(c.name);
        test::TempFolder folder;
        const std::string link = folder.Path("kt70");
        SimProcess sim({"--link", link});
        ASSERT_FALSE(sim.ReadReady().empty());
        // Someone else's object takes the name the way the simulator itself does: by a rename.
        if (c.meanwhile == Meanwhile::OtherLink) {
            ASSERT_EQ(::symlink("/dev/null", folder.Path("other").c_str()), 0);
            ASSERT_EQ(::rename(folder.Path("other").c_str(), link.c_str()), 0);
        } else if (c.meanwhile == Meanwhile::File) {
            ASSERT_EQ(::rename(folder.Write("other", "notes\n").c_str(), link.c_str()), 0);
        }
        ASSERT_EQ(::kill(sim.Pid(), SIGTERM), 0);
        EXPECT_EQ(sim.WaitExit(), 0);

        switch (c.meanwhile) {
        case Meanwhile::Nothing:
            EXPECT_FALSE(Exists(link));
            break;
        case Meanwhile::OtherLink:
            EXPECT_EQ(LinkTarget(link), "/dev/null");
            break;
        case Meanwhile::File:
            EXPECT_EQ(folder.Read("kt70"), "notes\n");
            break;
        }
    }

    // A file that is there before the simulator starts is refused and kept.
    test::TempFolder folder;
    const std::string taken = folder.Write("kt70", "notes\n");
    SimProcess refused({"--link", taken});
    EXPECT_EQ(refused.WaitExit(), 1);
    EXPECT_EQ(folder.Read("kt70"), "notes\n");
}

TEST(SimExecutable, AProgramThatNeverReadsCannotGrowTheReplyQueue) {
    SimProcess sim({"--baud", "0"});
    const std::string device = sim.ReadReady();
    ASSERT_FALSE(device.empty());
    Device line(device);

    // Far more replies than the pseudo-terminal and the queue together can hold.
    const std::string frame = BuildReadActiveType();
    constexpr int kRequests = 20000;
    std::string requests;
    for (int i = 0; i < kRequests; ++i) {
        requests += frame;
    }
    const auto giveUp = Clock::now() + kPatience;
    for (size_t sent = 0; sent < requests.size() && Clock::now() < giveUp;) {
        const ssize_t n = ::write(line.Fd(), requests.data() + sent, requests.size() - sent);
        if (n > 0) {
            sent += static_cast<size_t>(n);
        } else {
            pollfd entry{line.Fd(), POLLOUT, 0};
            ::poll(&entry, 1, 100);
        }
    }

    std::string status;
    do {
        sim.Send("status");
        status = sim.ReadLine();
    } while (StatusField(status, "requests") < kRequests && Clock::now() < giveUp);
    ASSERT_EQ(StatusField(status, "requests"), kRequests) << status;
    EXPECT_GT(StatusField(status, "queued"), 0) << status;
    EXPECT_LE(StatusField(status, "queued"), static_cast<long>(ReplyQueue::kDefaultCapacity))
        << status;
    EXPECT_GT(StatusField(status, "dropped"), 0) << status;

    // What waits on the line is still the replies in their order.
    std::array<char, 512> buffer{};
    const ssize_t n = ::read(line.Fd(), buffer.data(), buffer.size());
    ASSERT_GT(n, 0);
    const std::string first(buffer.data(), static_cast<size_t>(n));
    EXPECT_EQ(first.substr(0, first.find('\r') + 1), "<02$RD00000C\r");
}

TEST(SimExecutable, AnswersHelpAndVersionAndRefusesABadCommandLine) {
    struct Case {
        std::vector<std::string> arguments;
        int exitCode;
        std::string firstLine; ///< for the answers that end with status 0
        bool wholeLine;        ///< firstLine is the whole line, not only its start
    };
    const Case cases[] = {
        {{"--help"}, 0, "usage: brivonkt70-sim", false},
        {{"--version"}, 0, "brivonkt70-sim " KT70_PROJECT_VERSION, true},
        {{"--baud", "fast"}, 2, "", false},
        {{"--fault", "hangup"}, 2, "", false},
        {{"--fault", "pieces 0"}, 2, "", false},
        {{"--link"}, 2, "", false},
        {{"--frobnicate"}, 2, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.front());
        SimProcess sim(c.arguments);
        if (c.exitCode == 0) {
            const std::string line = sim.ReadLine();
            if (c.wholeLine) {
                EXPECT_EQ(line, c.firstLine);
            } else {
                EXPECT_EQ(line.rfind(c.firstLine, 0), 0u) << line;
            }
        }
        EXPECT_EQ(sim.WaitExit(), c.exitCode);
    }
}

} // namespace
} // namespace kt70
