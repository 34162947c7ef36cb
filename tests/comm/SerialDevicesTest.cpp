// Finding the serial devices and judging one of them, on a /dev, /sys and /proc laid out by the
// test in a temporary folder (with the test's own pseudo-terminals where a real tty is asked).

#include "FakeSerialMachine.h"
#include "TempFolder.h"

#include "comm/FailureText.h"
#include "comm/SerialDevices.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace kt70 {
namespace {

namespace fs = std::filesystem;
using test::TempFolder;

using FakeMachine = test::FakeSerialMachine;

// Keeps the order of the scan, so comparing the result checks the sorting as well as the content.
std::vector<std::string> Names(const SerialScan& scan) {
    std::vector<std::string> names;
    for (const SerialDevice& device : scan.devices) {
        names.push_back(device.name);
    }
    return names;
}

// Links are sorted by name; the nodes follow in groups, ttyUSB, ttyACM, ttyS, in natural order
// within a group. NaturalLess alone would put ttyACM0 ahead of ttyUSB2, so the group has to count
// first. A device with a link is listed twice, as ttyUSB2 is, once under each path.
TEST(SerialDevices, ListsByIdLinksFirstThenTheNodesInNaturalOrder) {
    FakeMachine machine;
    // tty0, null, console and a ttyUSB without a number must turn up neither among the devices nor
    // among the skipped. The space in ttyUSB 3 belongs to the name and sorts before the digit of
    // ttyUSB2.
    for (const char* node : {"ttyUSB10", "ttyUSB2", "ttyUSB 3", "ttyACM0", "ttyS0", "ttyS1",
                             "ttyS2", "ttyS10", "tty0", "null", "console", "ttyUSB"}) {
        machine.Node(node);
    }
    // A type of 0 stands for no UART, so ttyS1 drops out, while a non-zero type keeps ttyS0 and
    // ttyS10.
    machine.Uart("ttyS0", "4");
    machine.Uart("ttyS1", "0");
    machine.Uart("ttyS10", "4");
    // ttyS2 has no type file: it cannot be told whether a UART is behind it.
    machine.ById("usb-Prolific_Technology_Inc._USB-Serial_Controller-if00-port0", "../../ttyUSB2");
    // Targets are relative to the folder of the link, dev/serial/by-id, so ../../ttyUSB10 leads to
    // dev/ttyUSB10.
    machine.ById("usb-FTDI_FT232R_USB_UART_A12345-if00-port0", "../../ttyUSB10");
    machine.ById("usb-Maker X_Board 1_S 9-if00", "../../ttyACM0");
    const std::string gone = machine.ById("usb-Gone_Adapter_Z9-if00-port0", "../../ttyUSB7");
    // This link points to itself. Following it ends in ELOOP, another failure than a target that
    // is not there, and it must be reported with its own text.
    const std::string loop = machine.ById("usb-Loop_Adapter_L1-if00", "usb-Loop_Adapter_L1-if00");

    const SerialScan scan = ListSerialDevices(machine.roots);
    EXPECT_EQ(Names(scan),
              (std::vector<std::string>{
                  "usb-FTDI_FT232R_USB_UART_A12345-if00-port0", "usb-Maker X_Board 1_S 9-if00",
                  "usb-Prolific_Technology_Inc._USB-Serial_Controller-if00-port0", "ttyUSB 3",
                  "ttyUSB2", "ttyUSB10", "ttyACM0", "ttyS0", "ttyS10"}));

    // ASSERT ends the test here when the count differs, because the fixed indexes below could
    // otherwise read past the end.
    ASSERT_EQ(scan.devices.size(), 9u);
    const SerialDevice& ftdi = scan.devices[0];
    EXPECT_TRUE(ftdi.byId);
    // The path stays that of the link and is not replaced by the node behind it, which is given in
    // tty.
    EXPECT_EQ(ftdi.path, (machine.roots.dev / "serial/by-id" / ftdi.name).string());
    EXPECT_EQ(ftdi.tty, "ttyUSB10");
    EXPECT_EQ(ftdi.maker, "FTDI");
    EXPECT_EQ(ftdi.model, "FT232R USB UART");
    EXPECT_EQ(ftdi.serial, "A12345");
    EXPECT_EQ(scan.devices[1].tty, "ttyACM0");
    EXPECT_EQ(scan.devices[2].tty, "ttyUSB2");
    // Index 4 is ttyUSB2, after three links and ttyUSB 3. A plain node has no by-id name to take a
    // maker from, so that text stays empty.
    const SerialDevice& node = scan.devices[4];
    EXPECT_FALSE(node.byId);
    EXPECT_EQ(node.path, (machine.roots.dev / "ttyUSB2").string());
    EXPECT_EQ(node.tty, "ttyUSB2");
    EXPECT_EQ(node.maker, "");

    // Each skipped entry says why; a ttyS without a UART is no device and is not mentioned.
    ASSERT_EQ(scan.skipped.size(), 3u);
    std::vector<std::string> reasons;
    for (const SkippedDevice& skipped : scan.skipped) {
        reasons.push_back(skipped.path + " | " + skipped.reason);
    }
    // Looks for a whole line at any position, which leaves the order of the skipped entries open.
    const auto has = [&](const std::string& text) {
        for (const std::string& reason : reasons) {
            if (reason == text) {
                return true;
            }
        }
        return false;
    };
    EXPECT_TRUE(has(gone + " | the link points nowhere (../../ttyUSB7)"))
        << testing::PrintToString(reasons);
    EXPECT_TRUE(has(loop + " | Too many levels of symbolic links"))
        << testing::PrintToString(reasons);
    EXPECT_TRUE(has((machine.roots.dev / "ttyS2").string() +
                    " | its UART type cannot be read from " +
                    (machine.roots.sys / "class/tty/ttyS2/type").string()))
        << testing::PrintToString(reasons);
}

// Missing folders are an ordinary empty result, neither an exception nor a skipped entry.
TEST(SerialDevices, FoldersThatAreNotThereListNothing) {
    TempFolder folder;
    const SerialScan scan =
        ListSerialDevices({folder.Path("no/dev"), folder.Path("no/sys"), folder.Path("no/proc")});
    EXPECT_TRUE(scan.devices.empty());
    EXPECT_TRUE(scan.skipped.empty());
}

// The name loses usb- in front and the tail from -if on. Of the rest, the text before the first
// underscore is the maker, the text after the last one is the serial, and what lies between is the
// model, with spaces for underscores. With a single underscore, as in 1a86_USB2.0-Serial, the
// second part is the model and the serial stays empty.
TEST(SerialDevices, TakesMakerModelAndSerialFromAByIdName) {
    struct Case {
        const char* name;
        const char* maker;
        const char* model;
        const char* serial;
    };
    const Case cases[] = {
        {"usb-FTDI_FT232R_USB_UART_A12345-if00-port0", "FTDI", "FT232R USB UART", "A12345"},
        {"usb-1a86_USB2.0-Serial-if00-port0", "1a86", "USB2.0-Serial", ""},
        {"usb-Arduino__www.arduino.cc__0043_7543-if00", "Arduino", "www.arduino.cc 0043", "7543"},
        {"usb-Silicon_Labs_CP2102_USB_to_UART_Bridge_Controller_0001-if00-port0", "Silicon",
         "Labs CP2102 USB to UART Bridge Controller", "0001"},
        {"usb-Maker X_Board 1_S 9-if0a", "Maker X", "Board 1", "S 9"},
        {"usb-Lonely-if00", "Lonely", "", ""},
        {"plain", "plain", "", ""},
        {"usb--if00", "", "", ""},
        {"", "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const AdapterName adapter = ParseByIdName(c.name);
        EXPECT_EQ(adapter.maker, c.maker);
        EXPECT_EQ(adapter.model, c.model);
        EXPECT_EQ(adapter.serial, c.serial);
    }
}

// Runs of digits compare by value and the rest by character. In a2b10 and a2b9 the first run is
// equal, so the second decides, and 10 is not less than 9. A name that is the beginning of another
// comes first.
TEST(SerialDevices, OrdersNamesNaturally) {
    struct Case {
        const char* a;
        const char* b;
        bool less;
    };
    // Equal names must give false, since sorting needs a strict order. ttyS01 and ttyS1 have the
    // same value, so the leading zero breaks the tie and goes first. The last pair has 20 and 21
    // digits, too large for a 64-bit integer, so such values cannot be compared by converting them
    // to one.
    const Case cases[] = {
        {"ttyUSB2", "ttyUSB10", true}, {"ttyUSB10", "ttyUSB2", false},
        {"ttyS9", "ttyS10", true},     {"ttyACM0", "ttyUSB0", true},
        {"ttyUSB", "ttyUSB0", true},   {"ttyUSB0", "ttyUSB", false},
        {"ttyUSB1", "ttyUSB1", false}, {"ttyS01", "ttyS1", true},
        {"ttyS1", "ttyS01", false},    {"ttyS007", "ttyS10", true},
        {"a2b10", "a2b9", false},      {"99999999999999999999x", "100000000000000000000", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(NaturalLess(c.a, c.b), c.less) << c.a << " < " << c.b;
    }
}

// A device node with a known owner and group: root hands it to made-up ids, anyone else keeps
// their own.
struct OwnedNode {
    std::string path;
    uid_t uid;
    gid_t gid;
};

// The ids are read back with stat, so the caller gets what the file really carries, whoever runs
// the test. chmod sets the mode outright, where a mode given at creation would be cut by the
// umask.
OwnedNode MakeOwnedNode(FakeMachine& machine, const std::string& name, mode_t mode) {
    OwnedNode node{machine.Node(name), 0, 0};
    if (::geteuid() == 0) {
        EXPECT_EQ(::chown(node.path.c_str(), 4201, 4202), 0);
    }
    EXPECT_EQ(::chmod(node.path.c_str(), mode), 0);
    // The word struct is needed because stat is also the name of the function called next.
    struct stat info {};
    EXPECT_EQ(::stat(node.path.c_str(), &info), 0);
    node.uid = info.st_uid;
    node.gid = info.st_gid;
    return node;
}

// The credentials are passed in and not taken from the process, so the verdicts are the same when
// root runs the test.
TEST(SerialDevices, JudgesPermissionFromTheModeOwnerAndGroups) {
    constexpr uid_t kStranger = 9001;
    struct Case {
        const char* what;
        mode_t mode;
        enum { Stranger, Member, PrimaryMember, Owner, Root } who;
        bool groupIsDialout;
        DeviceState state;
        const char* reason; // after "<path>: "
    };
    // One class of bits decides: the owner's, else the group's, else those for others. Mode 0066
    // therefore denies the owner although others may read and write. Both rights are needed, so a
    // member under 0640 is denied. The hint at the dialout group is given when the device belongs
    // to that group and the user is outside it; a member who is denied gets the general text.
    const Case cases[] = {
        {"dialout device, user not in the group", 0660, Case::Stranger, true,
         DeviceState::PermissionDenied, "permission denied — the user is not in the dialout group"},
        {"another group's device", 0660, Case::Stranger, false, DeviceState::PermissionDenied,
         "permission denied — this user may not read and write it"},
        {"member of the device's group", 0660, Case::Member, true, DeviceState::Usable, "usable"},
        {"the device's group is the user's own", 0660, Case::PrimaryMember, true,
         DeviceState::Usable, "usable"},
        {"a group that may only read", 0640, Case::Member, true, DeviceState::PermissionDenied,
         "permission denied — this user may not read and write it"},
        {"the owner's bits count for the owner", 0066, Case::Owner, false,
         DeviceState::PermissionDenied, "permission denied — this user may not read and write it"},
        {"the owner may", 0600, Case::Owner, false, DeviceState::Usable, "usable"},
        {"open to everyone", 0666, Case::Stranger, true, DeviceState::Usable, "usable"},
        {"root may always", 0000, Case::Root, true, DeviceState::Usable, "usable"},
    };
    FakeMachine machine;
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new number for each case, so that the mode and owner of one do not carry over to the
        // next.
        const OwnedNode node = MakeOwnedNode(machine, "ttyUSB" + std::to_string(n++), c.mode);
        // Starts as somebody with no tie to the node: user and group 9001, one further group 9002
        // and no known dialout group. The switch below then adds the one tie that the case is
        // about.
        Credentials who{kStranger, kStranger, {kStranger + 1}, std::nullopt};
        switch (c.who) {
        case Case::Stranger:
            break;
        case Case::Member:
            who.groups.push_back(node.gid);
            break;
        case Case::PrimaryMember:
            who.gid = node.gid;
            break;
        case Case::Owner:
            who.uid = node.uid;
            break;
        case Case::Root:
            who.uid = 0;
            break;
        }
        // Takes the node's own group as dialout, whatever its number, so the case does not depend
        // on the groups of the machine that runs the test.
        if (c.groupIsDialout) {
            who.dialoutGroup = node.gid;
        }
        const DeviceVerdict verdict = CheckSerialDevice(node.path, machine.roots, who);
        EXPECT_EQ(verdict.state, c.state);
        EXPECT_EQ(DeviceVerdictReason(verdict), node.path + ": " + c.reason);
    }
}

TEST(SerialDevices, TellsAMissingDeviceFromADanglingLinkAndALoop) {
    FakeMachine machine;
    const Credentials root{};
    const std::string missing = (machine.roots.dev / "ttyUSB9").string();
    const std::string gone = machine.ById("usb-Gone_Adapter_Z9-if00-port0", "../../ttyUSB7");
    const std::string loop = machine.ById("usb-Loop_L1-if00", "usb-Loop_L1-if00");
    // A path below an entry that is no folder fails with ENOTDIR and not ENOENT; both have to
    // count as missing.
    const std::string underFile = machine.Node("ttyUSB0") + "/inside";
    struct Case {
        std::string path;
        DeviceState state;
        std::string reason;
    };
    // The two kinds of Missing differ in their text, and the dangling link also shows its target.
    // The loop is Unreachable, and its text starts in lower case here, while the scan reports it
    // with a capital.
    const Case cases[] = {
        {missing, DeviceState::Missing, missing + ": missing — no such device"},
        {gone, DeviceState::Missing, gone + ": missing — the link points nowhere (../../ttyUSB7)"},
        {underFile, DeviceState::Missing, underFile + ": missing — no such device"},
        {loop, DeviceState::Unreachable, loop + ": too many levels of symbolic links"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const DeviceVerdict verdict = CheckSerialDevice(c.path, machine.roots, root);
        EXPECT_EQ(verdict.state, c.state);
        EXPECT_EQ(DeviceVerdictReason(verdict), c.reason);
    }
}

// A program holds a port by its lock, which the kernel lists without the device being touched.
TEST(SerialDevices, NamesTheProgramThatHoldsTheDevicesLock) {
    // The default credentials pass the permission check, as the usable cases show, so the locks
    // alone decide here.
    const Credentials root{};
    struct Case {
        const char* what;
        std::function<void(FakeMachine&, const std::string& node)> processes;
        const char* reason; // after "<by-id path>: "
    };
    // A lock entry makes the device busy, and the list of processes supplies the name. When the
    // process of the entry cannot be found, the program that has the device open is named instead;
    // when there is none either, the text says another program. A pid of -1 is what the kernel
    // lists for a lock that belongs to an open file and not to a process.
    const Case cases[] = {
        {"nobody has it open",
         [](FakeMachine& m, const std::string&) {
             m.Holds("400", "bash", 0, (m.roots.dev / "pts" / "0").string());
         },
         "usable"},
        {"open without a lock is no hold",
         [](FakeMachine& m, const std::string& node) { m.Holds("1234", "cat", 3, node); },
         "usable"},
        {"locked, found through the node the link points to",
         [](FakeMachine& m, const std::string& node) {
             m.Holds("400", "bash", 0, (m.roots.dev / "pts" / "0").string());
             m.Holds("1234", "minicom", 3, node);
             m.Locks("1234", node);
         },
         "busy: held by minicom (pid 1234)"},
        {"an fcntl lock holds it too",
         [](FakeMachine& m, const std::string& node) {
             m.Holds("2345", "brivonkt70-ctl", 4, node);
             m.Locks("2345", node, "POSIX");
         },
         "busy: held by brivonkt70-ctl (pid 2345)"},
        {"a lock on another file, and one waited for",
         [](FakeMachine& m, const std::string& node) {
             // Neither entry holds the device: the first is on ttyUSB1 and the second is still
             // waiting, so picocom is not reported although it has the device open.
             m.Locks("300", m.Node("ttyUSB1"));
             m.Holds("301", "picocom", 3, node);
             m.Locks("301", node, "FLOCK", true);
         },
         "usable"},
        {"the locker has ended; its descriptor lives on in a child",
         [](FakeMachine& m, const std::string& node) {
             // No process 77 is set up, as if it had ended. An flock lock belongs to the open file
             // and lasts until its last descriptor is closed, so the program that still has it
             // open is named.
             m.Locks("77", node);
             m.Holds("5150", "screen", 9, node);
         },
         "busy: held by screen (pid 5150)"},
        {"a lock of an open file, whose holder cannot be seen",
         [](FakeMachine& m, const std::string& node) { m.Locks("-1", node, "OFDLCK"); },
         "busy: held by another program"},
        {"lines that are no locks are passed over",
         [](FakeMachine& m, const std::string& node) {
             // A torn line, one with an unreadable device number and a lease. Reading has to go on
             // past them, and cu must not be reported merely for having the device open.
             m.LockLines("garbage\n1: FLOCK\n2: FLOCK ADVISORY WRITE 12 zz:1:1 0 EOF\n"
                         "3: LEASE ACTIVE READ 13 00:00:1 0 EOF\n");
             m.Holds("12", "cu", 3, node);
         },
         "usable"},
        {"processes without descriptors and entries that are no processes",
         [](FakeMachine& m, const std::string& node) {
             // A process can end while the list is being read, so its entry may be incomplete: 88
             // has no fd, 99 has a file in its place and 66 is a link to nowhere. The names self
             // and 12ab are no process numbers, so their open descriptors do not count.
             fs::create_directories(m.roots.proc / "88");
             m.folder.Write("proc/99/fd", "not a folder");
             m.Holds("self", "me", 3, node);
             m.Holds("12ab", "odd", 3, node);
             fs::create_directory_symlink("nowhere", m.roots.proc / "66");
             // The lock counts although its pid is no number, which leaves the device busy without
             // a name.
             m.Locks("12ab", node);
         },
         "busy: held by another program"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new machine for each case, since processes and locks of an earlier one would otherwise
        // remain.
        FakeMachine machine;
        const std::string node = machine.Node("ttyUSB0");
        const std::string link =
            machine.ById("usb-FTDI_FT232R_USB_UART_A12345-if00-port0", "../../ttyUSB0");
        c.processes(machine, node);
        // Asked through the link, while the descriptors and locks were set on the node, so the
        // match has to be made on the file behind the link.
        const DeviceVerdict verdict = CheckSerialDevice(link, machine.roots, root);
        EXPECT_EQ(DeviceVerdictReason(verdict), link + ": " + c.reason);
        // The two functions must agree: there is a holder exactly when the verdict is busy, even
        // if the holder has no name.
        const std::optional<PortHolder> holder = FindPortHolder(link, machine.roots);
        EXPECT_EQ(holder.has_value(), verdict.state == DeviceState::Busy);
    }
}

// A pseudo-terminal of the test behind /dev/ttyUSB0 of a fake machine.
class ExclusiveUse : public ::testing::Test {
protected:
    // A real terminal is needed because exclusive use is kept by the kernel for a tty; the folders
    // around it stay those of the fake machine. The order is fixed: the slave can be opened only
    // after grantpt and unlockpt on the master.
    void SetUp() override {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        ASSERT_GE(master_, 0);
        ASSERT_EQ(::grantpt(master_), 0);
        ASSERT_EQ(::unlockpt(master_), 0);
        char name[64];
        ASSERT_EQ(::ptsname_r(master_, name, sizeof name), 0);
        slave_ = name;
        // A path such as /dev/pts/7 gives 7. This number ties a master to its slave and is what
        // the tests hand to HoldsMaster.
        index_ = static_cast<unsigned>(std::stoul(slave_.substr(slave_.rfind('/') + 1)));
        fs::create_symlink(slave_, machine.roots.dev / "ttyUSB0");
        device = (machine.roots.dev / "ttyUSB0").string();
        // Opens of the device from here on, to tell whether the check opened it.
        watch_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        ASSERT_GE(watch_, 0);
    }
    // Also runs after a failed ASSERT in SetUp; descriptors not opened by then are still -1 and
    // are passed over.
    void TearDown() override {
        for (int fd : {own_, watch_, master_}) {
            if (fd >= 0) {
                ::close(fd);
            }
        }
    }

    // This process's own descriptor of the device, taken for exclusive use when asked.
    void OpenOwn(bool exclusive) {
        own_ = ::open(slave_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(own_, 0);
        if (exclusive) {
            // From here on another open of the terminal fails with EBUSY, except for a process
            // with CAP_SYS_ADMIN.
            ASSERT_EQ(::ioctl(own_, TIOCEXCL), 0);
        }
        // Added after the open above, so this process's own open is not reported and an event
        // means a later one.
        ASSERT_GE(::inotify_add_watch(watch_, slave_.c_str(), IN_OPEN), 0);
    }
    // The descriptor is non-blocking, so without an event read returns -1 and the answer is false
    // instead of a wait. Reading also removes the events, so a second call would tell about newer
    // opens only.
    bool OpenedSinceWatched() const {
        char buffer[4096];
        return ::read(watch_, buffer, sizeof buffer) > 0;
    }

    FakeMachine machine;
    // The link inside the fake machine, which the checks are given; slave_ is the real terminal it
    // leads to.
    std::string device;
    std::string slave_;
    unsigned index_ = 0;
    int master_ = -1;
    int own_ = -1;
    int watch_ = -1;
};

// Without a lock, a tty in exclusive use is busy all the same; only then is it opened to be
// asked, and only while a program has it open.
TEST_F(ExclusiveUse, ABusyTtyIsNamedByTheProgramThatHasItOpen) {
    // 500 has both the master and the terminal open, so it is the far end and is passed over. 321
    // has the terminal alone and is named. The exclusive use is real, set through own_, while the
    // processes exist only in the fake machine.
    OpenOwn(true);
    machine.HoldsMaster("500", 3, index_);
    machine.Holds("500", "brivonkt70-sim", 4, slave_);
    machine.Holds("321", "screen", 3, slave_);
    const DeviceVerdict verdict = CheckSerialDevice(device, machine.roots, Credentials{});
    EXPECT_EQ(DeviceVerdictReason(verdict), device + ": busy: held by screen (pid 321)");
    EXPECT_EQ(verdict.holder.pid, 321);
}

TEST_F(ExclusiveUse, TheFarEndOfAPseudoTerminalIsNoUserAndIsNotDisturbed) {
    // Even in exclusive use: with nobody but its far end on it, the device is not opened.
    OpenOwn(true);
    machine.HoldsMaster("500", 3, index_);
    machine.Holds("500", "brivonkt70-sim", 4, slave_);
    DeviceVerdict verdict = CheckSerialDevice(device, machine.roots, Credentials{});
    EXPECT_EQ(verdict.state, DeviceState::Usable) << DeviceVerdictReason(verdict);
    EXPECT_FALSE(OpenedSinceWatched()) << "the device was opened";

    // The master of another terminal makes no far end of this one.
    machine.HoldsMaster("600", 7, index_ + 1);
    // 600 has the terminal open, and its master carries an index one too high, so it counts as a
    // user. With a user present the exclusive use is asked for and the verdict turns busy.
    machine.Holds("600", "xterm", 8, slave_);
    verdict = CheckSerialDevice(device, machine.roots, Credentials{});
    EXPECT_EQ(DeviceVerdictReason(verdict), device + ": busy: held by xterm (pid 600)");
}

// Being open in another program is not enough for busy. As cat has the terminal open, the device
// is opened to ask, the answer is that it is not in exclusive use, and the verdict stays usable.
TEST_F(ExclusiveUse, ATtyOpenWithoutExclusiveUseIsUsable) {
    OpenOwn(false);
    machine.Holds("321", "cat", 3, slave_);
    const DeviceVerdict verdict = CheckSerialDevice(device, machine.roots, Credentials{});
    EXPECT_EQ(DeviceVerdictReason(verdict), device + ": usable");
    EXPECT_TRUE(OpenedSinceWatched()) << "asked on a descriptor of its own";
}

} // namespace
} // namespace kt70
