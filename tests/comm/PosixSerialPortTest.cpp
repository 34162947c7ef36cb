#include "TempFolder.h"

#include "comm/PosixSerialPort.h"

#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace kt70 {
namespace {

using namespace std::chrono_literals;

// Long enough that a read which waited for a time-out instead of returning on its carriage
// return stands out from any scheduling delay.
constexpr SerialTimeouts kPatient{20s, 20s, 20s};

// A pseudo-terminal whose slave stands in for the controller's serial device; the test plays
// the controller on the master side.
class PosixSerialPortTest : public ::testing::Test {
protected:
    void SetUp() override {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        ASSERT_GE(master_, 0) << "posix_openpt: " << std::strerror(errno);
        ASSERT_EQ(::grantpt(master_), 0);
        ASSERT_EQ(::unlockpt(master_), 0);
        const char* name = ::ptsname(master_);
        ASSERT_NE(name, nullptr);
        slave_ = name;
    }

    void TearDown() override { CloseMaster(); }

    void CloseMaster() {
        if (master_ >= 0) {
            ::close(master_);
            master_ = -1;
        }
    }

    void SendFromController(const std::string& bytes) {
        ASSERT_EQ(::write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }

    // The next `count` bytes the port sent; gives up after a few seconds so that a missing byte
    // fails the test instead of hanging it.
    std::string ReceiveAtController(size_t count) {
        std::string received;
        const auto giveUp = std::chrono::steady_clock::now() + 5s;
        while (received.size() < count) {
            if (std::chrono::steady_clock::now() > giveUp) {
                ADD_FAILURE() << "stopped waiting after \"" << received << '"';
                break;
            }
            pollfd entry{master_, POLLIN, 0};
            if (::poll(&entry, 1, 100) <= 0) {
                continue;
            }
            char byte;
            if (::read(master_, &byte, 1) == 1) {
                received += byte;
            }
        }
        return received;
    }

    // The slave's line settings, as the master sees them.
    termios SlaveSettings() {
        termios settings{};
        EXPECT_EQ(::tcgetattr(master_, &settings), 0);
        return settings;
    }

    std::string ReadReply(PosixSerialPort& port) {
        std::array<char, 100> buffer{};
        const int n = port.Read(buffer.data(), static_cast<int>(buffer.size()));
        EXPECT_GE(n, 0);
        return n > 0 ? std::string(buffer.data(), static_cast<size_t>(n)) : std::string();
    }

    // Whether the kernel holds the slave for exclusive use (which does not stop root, so the
    // test can still look).
    bool SlaveIsExclusive() {
        const int fd = ::open(slave_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        EXPECT_GE(fd, 0) << std::strerror(errno);
        int exclusive = 0;
        EXPECT_EQ(::ioctl(fd, TIOCGEXCL, &exclusive), 0);
        ::close(fd);
        return exclusive != 0;
    }

    int master_ = -1;
    std::string slave_;
};

TEST_F(PosixSerialPortTest, TheLineIsRawInBothDirections) {
    PosixSerialPort port;
    ASSERT_EQ(port.Open(slave_), 0);

    const termios settings = SlaveSettings();
    EXPECT_EQ(::cfgetospeed(&settings), B38400);
    EXPECT_EQ(settings.c_cflag & (CSIZE | PARENB | CSTOPB | CRTSCTS), static_cast<tcflag_t>(CS8));
    EXPECT_EQ(settings.c_lflag & (ECHO | ICANON | ISIG), 0u);

    // Frames leave unchanged: no carriage return turned into a line feed or the other way.
    const std::string frame = "<01#WDD\x03\x7f\x11\x13\n0850108501\r\n0100\r";
    ASSERT_TRUE(port.Write(frame));
    EXPECT_EQ(ReceiveAtController(frame.size()), frame);

    // Replies arrive unchanged and are not echoed back to the controller.
    const std::string reply = "<02\x03\x7f\n$WD\x11\x13 7A\r";
    SendFromController(reply);
    EXPECT_EQ(ReadReply(port), reply);
    ASSERT_TRUE(port.Write("Z"));
    EXPECT_EQ(ReceiveAtController(1), "Z");
}

TEST_F(PosixSerialPortTest, ADeviceInUseIsRefusedUntilItIsClosed) {
    PosixSerialPort first;
    PosixSerialPort second;
    ASSERT_EQ(first.Open(slave_), 0);
    EXPECT_EQ(second.Open(slave_), EBUSY);
    EXPECT_FALSE(second.IsOpen());

    // The pseudo-terminal outlives the port, so the exclusive flag must be handed back.
    EXPECT_TRUE(SlaveIsExclusive());
    first.Close();
    EXPECT_FALSE(SlaveIsExclusive());
    EXPECT_EQ(second.Open(slave_), 0);
}

TEST_F(PosixSerialPortTest, CloseRestoresThePreviousLineSettings) {
    termios before = SlaveSettings();
    before.c_lflag |= ECHO | ICANON;
    ::cfsetispeed(&before, B9600);
    ::cfsetospeed(&before, B9600);
    ASSERT_EQ(::tcsetattr(master_, TCSANOW, &before), 0);

    PosixSerialPort port;
    ASSERT_EQ(port.Open(slave_), 0);
    const termios opened = SlaveSettings();
    EXPECT_EQ(::cfgetospeed(&opened), B38400);
    port.Close();

    const termios after = SlaveSettings();
    EXPECT_EQ(::cfgetospeed(&after), B9600);
    EXPECT_EQ(after.c_lflag & (ECHO | ICANON), static_cast<tcflag_t>(ECHO | ICANON));
}

TEST_F(PosixSerialPortTest, ReadReturnsAReplyAsSoonAsItsCarriageReturnIsIn) {
    PosixSerialPort port(kPatient);
    ASSERT_EQ(port.Open(slave_), 0);

    SendFromController("<02$WD7A\r");
    const auto begin = std::chrono::steady_clock::now();
    EXPECT_EQ(ReadReply(port), "<02$WD7A\r");
    EXPECT_LT(std::chrono::steady_clock::now() - begin, 10s) << "the read waited for a time-out";
}

TEST_F(PosixSerialPortTest, ReadStopsAtItsByteCount) {
    PosixSerialPort port(kPatient);
    ASSERT_EQ(port.Open(slave_), 0);

    SendFromController(std::string(150, '0'));
    std::array<char, 100> buffer{};
    const auto begin = std::chrono::steady_clock::now();
    EXPECT_EQ(port.Read(buffer.data(), 100), 100);
    EXPECT_LT(std::chrono::steady_clock::now() - begin, 10s) << "the read waited for a time-out";
}

TEST_F(PosixSerialPortTest, AReadWithoutCarriageReturnEndsWithWhatCame) {
    PosixSerialPort port;
    ASSERT_EQ(port.Open(slave_), 0);

    EXPECT_EQ(ReadReply(port), "");
    SendFromController("<02$WD");
    EXPECT_EQ(ReadReply(port), "<02$WD");
}

TEST_F(PosixSerialPortTest, DiscardInputTakesWhatIsWaitingAndLeavesNothing) {
    PosixSerialPort port;
    EXPECT_EQ(port.DiscardInput(), "") << "not open";
    ASSERT_EQ(port.Open(slave_), 0);

    SendFromController("<02$WD7A\r<02$RD");
    // The pseudo-terminal hands the bytes over in its own time; DiscardInput never waits.
    std::string discarded;
    const auto giveUp = std::chrono::steady_clock::now() + 5s;
    while (discarded.size() < 15 && std::chrono::steady_clock::now() < giveUp) {
        discarded += port.DiscardInput();
    }
    EXPECT_EQ(discarded, "<02$WD7A\r<02$RD");
    EXPECT_EQ(ReadReply(port), "");
}

TEST_F(PosixSerialPortTest, AHungUpLineFailsReadAndWrite) {
    PosixSerialPort port;
    ASSERT_EQ(port.Open(slave_), 0);

    CloseMaster();
    std::array<char, 100> buffer{};
    EXPECT_EQ(port.Read(buffer.data(), 100), -1);
    EXPECT_FALSE(port.Write("<01#RDD0000000001C3\r"));
}

// Only a terminal is a port: anything else would swallow the frames without a word. Each is
// refused before a byte is written, with its own error for the message.
TEST_F(PosixSerialPortTest, WhatIsNotATerminalIsRefusedUntouched) {
    test::TempFolder folder;
    const std::string file = folder.Write("notes.txt", "keep me\n");
    const std::string fifo = folder.Path("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    ASSERT_EQ(::symlink(file.c_str(), folder.Path("file-link").c_str()), 0);
    ASSERT_EQ(::symlink(slave_.c_str(), folder.Path("tty-link").c_str()), 0);
    struct Case {
        std::string device;
        int error;
    };
    const Case cases[] = {
        {file, ENOTTY},          {folder.Path("file-link"), ENOTTY},
        {folder.Path(), EISDIR}, {"/dev/null", ENOTTY},
        {fifo, ENOTTY},          {folder.Path("tty-link"), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.device);
        PosixSerialPort port;
        EXPECT_EQ(port.Open(c.device), c.error);
        EXPECT_EQ(port.IsOpen(), c.error == 0);
    }
    EXPECT_EQ(folder.Read("notes.txt"), "keep me\n");
}

TEST(PosixSerialPort, AMissingDeviceIsReportedAndLeavesThePortClosed) {
    PosixSerialPort port;
    EXPECT_EQ(port.Open("/dev/kt70-no-such-device"), ENOENT);
    EXPECT_FALSE(port.IsOpen());

    std::array<char, 100> buffer{};
    EXPECT_EQ(port.Read(buffer.data(), 100), -1);
    EXPECT_FALSE(port.Write("<01#RDD0000000001C3\r"));
}

} // namespace
} // namespace kt70
