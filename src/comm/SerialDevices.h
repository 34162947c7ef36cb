#pragma once

// The serial devices of this machine, and whether one of them can be opened now: missing, not
// permitted, or held by another program (its lock or its exclusive use). Everything is read from
// the folders in SerialRoots, so a test can lay out its own /dev, /sys and /proc.

#include <filesystem>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace kt70 {

/// Where the device nodes, the kernel's device classes and the process table are found.
struct SerialRoots {
    std::filesystem::path dev = "/dev";
    std::filesystem::path sys = "/sys";
    std::filesystem::path proc = "/proc";
};

/// One serial device found.
struct SerialDevice {
    std::string path; ///< what a port is mapped to: the by-id link or the node, e.g. /dev/ttyUSB0
    std::string name; ///< its file name: "usb-FTDI_FT232R_USB_UART_A12345-if00-port0", "ttyUSB0"
    std::string tty;  ///< the node it stands for: "ttyUSB0"
    bool byId = false;
    // Taken apart from a by-id name; empty for a node.
    std::string maker;  ///< "FTDI"
    std::string model;  ///< "FT232R USB UART"
    std::string serial; ///< "A12345"
};

/// A directory entry that looked like a serial device but is not listed, and why.
struct SkippedDevice {
    std::string path;
    std::string reason; ///< "the link points nowhere (../../ttyUSB7)"
};

struct SerialScan {
    /// The by-id links first, then ttyUSB*, ttyACM* and the ttyS* with a UART behind them, each
    /// group in natural order.
    std::vector<SerialDevice> devices;
    std::vector<SkippedDevice> skipped;
};

/// Lists the serial devices under roots.dev. Folders that cannot be read list nothing; no entry
/// ever makes it fail.
SerialScan ListSerialDevices(const SerialRoots& roots = {});

/// What udev's by-id name of an adapter tells: maker, model and serial number. The name is
/// "<bus>-<maker>_<model>_<serial>-if<NN>[-port<N>]", where udev wrote every blank as '_';
/// without a serial number the last word is taken for it, as the name cannot tell.
struct AdapterName {
    std::string maker;
    std::string model;
    std::string serial;
};
AdapterName ParseByIdName(const std::string& name);

/// "ttyUSB2" before "ttyUSB10": digit runs compare by their value.
bool NaturalLess(const std::string& a, const std::string& b);

/// Who asks: the user and groups a device's mode is checked against.
struct Credentials {
    uid_t uid = 0;
    gid_t gid = 0;
    std::vector<gid_t> groups; ///< the supplementary groups
    /// The group that owns serial devices on Debian ("dialout"), when this machine has one.
    std::optional<gid_t> dialoutGroup;
};

/// This process's user and groups, and the dialout group from the group database.
Credentials CurrentCredentials();

enum class DeviceState {
    Usable,
    Missing,          ///< no such file, or a link that points nowhere
    PermissionDenied, ///< the mode does not let this user read and write it
    Busy,             ///< another program holds it: a lock on it, or the tty's exclusive use
    Unreachable,      ///< it could not be looked at (errno in DeviceVerdict::error)
};

/// The program that keeps a device from being used. A pid of 0 or an empty name: not known (a
/// lock taken by a process that has ended since, or one this user may not look at).
struct PortHolder {
    pid_t pid = 0;
    std::string name; ///< from /proc/PID/comm: "brivonkt70", "brivonkt70-ctl", "picocom"
};

/// Whether a device can be opened now, and the facts its reason is worded from (FailureText).
struct DeviceVerdict {
    DeviceState state = DeviceState::Usable;
    std::string path;
    std::string linkTarget; ///< Missing: where a dangling link points
    bool notInDialout =
        false;         ///< PermissionDenied: the device's group is dialout, the user not in it
    PortHolder holder; ///< Busy
    int error = 0;     ///< Unreachable: errno of stat, or of the open that looked for exclusive use
};

/// Checks path: that it exists, that `who` may read and write it (root may always), and that no
/// other program holds it (FindPortHolder).
DeviceVerdict CheckSerialDevice(const std::string& path, const SerialRoots& roots = {},
                                const Credentials& who = CurrentCredentials());

/// The program that holds the device at path, if one does: the process holding an advisory lock
/// on it (flock, as this program and the usual serial tools take it; also fcntl locks), read
/// from roots.proc/locks; else, when the tty is in exclusive mode (TIOCEXCL), a process that has
/// it open. Open descriptors are counted for nothing else: the far end of a pseudo-terminal (the
/// process with its master side open, such as the simulator, which also keeps the slave open)
/// is not a user of the port, nor is a program that has it open without either. Processes that
/// end while they are looked at are passed over; so are those whose open files this user may
/// not see.
std::optional<PortHolder> FindPortHolder(const std::string& path, const SerialRoots& roots = {});

} // namespace kt70
