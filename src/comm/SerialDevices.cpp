#include "SerialDevices.h"

#include "FailureText.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <grp.h>
#include <regex>
#include <sstream>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace kt70 {
namespace {

namespace fs = std::filesystem;

// The entries of a folder; a folder that cannot be read, or stops being readable on the way,
// gives what was read so far.
std::vector<fs::directory_entry> Entries(const fs::path& folder) {
    std::vector<fs::directory_entry> entries;
    std::error_code error;
    fs::directory_iterator it(folder, error);
    for (; !error && it != fs::directory_iterator(); it.increment(error)) {
        entries.push_back(*it);
    }
    return entries;
}

bool StartsWith(const std::string& text, std::string_view prefix) {
    return text.size() > prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

bool IsDigit(char c) {
    return std::isdigit(static_cast<unsigned char>(c)) != 0;
}

bool AllDigits(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), IsDigit);
}

// The first line of a small file, or nothing when it cannot be read.
std::optional<std::string> FirstLine(const fs::path& file) {
    std::ifstream in(file);
    std::string line;
    if (!in || !std::getline(in, line)) {
        return std::nullopt;
    }
    return line;
}

void SortNaturally(std::vector<SerialDevice>& devices) {
    std::stable_sort(
        devices.begin(), devices.end(),
        [](const SerialDevice& a, const SerialDevice& b) { return NaturalLess(a.name, b.name); });
}

void ScanById(const SerialRoots& roots, SerialScan& scan) {
    std::vector<SerialDevice> found;
    for (const fs::directory_entry& entry : Entries(roots.dev / "serial" / "by-id")) {
        const std::string path = entry.path().string();
        std::error_code error;
        // canonical follows every link to the end and fails on a dangling one.
        const fs::path node = fs::canonical(entry.path(), error);
        if (error) {
            std::error_code ignored;
            const fs::path target = fs::read_symlink(entry.path(), ignored);
            scan.skipped.push_back({path, error == std::errc::no_such_file_or_directory
                                              ? DanglingLinkReason(target.string())
                                              : error.message()});
            continue;
        }
        SerialDevice device;
        device.path = path;
        device.name = entry.path().filename().string();
        device.tty = node.filename().string();
        device.byId = true;
        AdapterName adapter = ParseByIdName(device.name);
        device.maker = std::move(adapter.maker);
        device.model = std::move(adapter.model);
        device.serial = std::move(adapter.serial);
        found.push_back(std::move(device));
    }
    SortNaturally(found);
    scan.devices.insert(scan.devices.end(), found.begin(), found.end());
}

// Whether the kernel has a UART behind a ttyS node: /sys/class/tty/<name>/type is its type
// number, 0 for none. Most PCs have 32 such nodes and one or no UART.
std::optional<bool> HasUart(const SerialRoots& roots, const std::string& name) {
    std::optional<std::string> type = FirstLine(roots.sys / "class" / "tty" / name / "type");
    if (!type) {
        return std::nullopt;
    }
    int number = 0;
    const char* end = type->data() + type->size();
    auto [last, error] = std::from_chars(type->data(), end, number);
    return error == std::errc() && number != 0;
}

void ScanNodes(const SerialRoots& roots, SerialScan& scan) {
    std::vector<SerialDevice> usb, acm, uart;
    for (const fs::directory_entry& entry : Entries(roots.dev)) {
        SerialDevice device;
        device.path = entry.path().string();
        device.name = entry.path().filename().string();
        device.tty = device.name;
        if (StartsWith(device.name, "ttyUSB")) {
            usb.push_back(std::move(device));
        } else if (StartsWith(device.name, "ttyACM")) {
            acm.push_back(std::move(device));
        } else if (StartsWith(device.name, "ttyS")) {
            std::optional<bool> hasUart = HasUart(roots, device.name);
            if (!hasUart) {
                scan.skipped.push_back(
                    {device.path,
                     "its UART type cannot be read from " +
                         (roots.sys / "class" / "tty" / device.name / "type").string()});
            } else if (*hasUart) {
                uart.push_back(std::move(device));
            }
        }
    }
    for (std::vector<SerialDevice>* group : {&usb, &acm, &uart}) {
        SortNaturally(*group);
        scan.devices.insert(scan.devices.end(), group->begin(), group->end());
    }
}

bool InGroup(const Credentials& who, gid_t group) {
    return who.gid == group ||
           std::find(who.groups.begin(), who.groups.end(), group) != who.groups.end();
}

// The owner's bits count for the owner, the group's for a member, the others' for the rest;
// root may open anything.
bool MayReadWrite(const struct stat& info, const Credentials& who) {
    if (who.uid == 0) {
        return true;
    }
    mode_t needed = S_IROTH | S_IWOTH;
    if (info.st_uid == who.uid) {
        needed = S_IRUSR | S_IWUSR;
    } else if (InGroup(who, info.st_gid)) {
        needed = S_IRGRP | S_IWGRP;
    }
    return (info.st_mode & needed) == needed;
}

std::optional<pid_t> PidFromName(const std::string& text) {
    if (!AllDigits(text)) {
        return std::nullopt;
    }
    pid_t pid = 0;
    auto [last, error] = std::from_chars(text.data(), text.data() + text.size(), pid);
    if (error != std::errc() || last != text.data() + text.size()) {
        return std::nullopt;
    }
    return pid;
}

// The process holding a lock on the file (device, inode), from the kernel's table of locks, one
// lock a line:
//     1: FLOCK  ADVISORY  WRITE 1234 00:1a:3 0 EOF
// type, mode, access, the pid of the process that took it (-1 for a lock that belongs to an open
// file rather than a process), then the file as major:minor (hexadecimal) of its file system and
// its inode. A line "1: -> FLOCK ..." is a process waiting for that lock: it holds nothing.
// Nothing when no lock is held on the file; a pid of 0 when the lock's process is not known.
std::optional<pid_t> FindLock(const fs::path& locks, dev_t device, ino_t inode) {
    std::ifstream in(locks);
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        std::string number, type, mode, access, pidText, file;
        if (!(fields >> number >> type) || type == "->") {
            continue;
        }
        if (!(fields >> mode >> access >> pidText >> file) ||
            (type != "FLOCK" && type != "POSIX" && type != "OFDLCK")) {
            continue;
        }
        const size_t first = file.find(':');
        const size_t second = first == std::string::npos ? first : file.find(':', first + 1);
        if (second == std::string::npos) {
            continue;
        }
        unsigned fileMajor = 0;
        unsigned fileMinor = 0;
        unsigned long long fileInode = 0;
        const char* text = file.data();
        if (std::from_chars(text, text + first, fileMajor, 16).ec != std::errc() ||
            std::from_chars(text + first + 1, text + second, fileMinor, 16).ec != std::errc() ||
            std::from_chars(text + second + 1, text + file.size(), fileInode).ec != std::errc()) {
            continue;
        }
        if (fileMajor != major(device) || fileMinor != minor(device) || fileInode != inode) {
            continue;
        }
        pid_t pid = 0;
        const char* end = pidText.data() + pidText.size();
        const auto [last, error] = std::from_chars(pidText.data(), end, pid);
        return error == std::errc() && last == end && pid > 0 ? pid : 0;
    }
    return std::nullopt;
}

// The number of a pseudo-terminal's slave (/dev/pts/N) from its device number; nothing for any
// other device.
std::optional<unsigned> PtyIndex(const struct stat& info) {
    constexpr unsigned kFirstSlaveMajor = 136; // Unix98 pseudo-terminal slaves: 136..143
    constexpr unsigned kSlaveMajors = 8;
    if (!S_ISCHR(info.st_mode) || major(info.st_rdev) < kFirstSlaveMajor ||
        major(info.st_rdev) >= kFirstSlaveMajor + kSlaveMajors) {
        return std::nullopt;
    }
    return (major(info.st_rdev) - kFirstSlaveMajor) * 256 + minor(info.st_rdev);
}

// Whether descriptor fd of a process is the master side of pseudo-terminal `index`: a ptmx whose
// fdinfo says "tty-index: <index>".
bool IsMasterOf(const fs::path& process, const std::string& fd, const fs::path& target,
                unsigned index) {
    if (target.filename() != "ptmx") {
        return false;
    }
    std::ifstream info(process / "fdinfo" / fd);
    for (std::string line; std::getline(info, line);) {
        unsigned value = 0;
        if (std::sscanf(line.c_str(), "tty-index: %u", &value) == 1) {
            return value == index;
        }
    }
    return false;
}

// The processes under proc with device open, but not the far end of a pseudo-terminal: a process
// with its master side open (when ptyIndex is given) counts as the device, not as a user of it.
// A process can end at any moment: whatever of it can no longer be read is passed over.
std::vector<PortHolder> FindUsers(const fs::path& proc, const fs::path& device,
                                  std::optional<unsigned> ptyIndex) {
    std::vector<PortHolder> users;
    for (const fs::directory_entry& process : Entries(proc)) {
        const std::optional<pid_t> pid = PidFromName(process.path().filename().string());
        if (!pid) {
            continue;
        }
        bool opened = false;
        bool farEnd = false;
        for (const fs::directory_entry& fd : Entries(process.path() / "fd")) {
            std::error_code linkError;
            const fs::path target = fs::read_symlink(fd.path(), linkError);
            if (linkError) {
                continue;
            }
            opened = opened || target == device;
            farEnd = farEnd ||
                     (ptyIndex &&
                      IsMasterOf(process.path(), fd.path().filename().string(), target, *ptyIndex));
        }
        if (!opened || farEnd) {
            continue;
        }
        if (std::optional<std::string> name = FirstLine(process.path() / "comm")) {
            users.push_back({*pid, *name});
        } // else gone while it was looked at
    }
    return users;
}

// Whether the tty at path is in exclusive mode: 1 yes, 0 no, else -errno of the failed open.
//
// Only an open descriptor tells (TIOCGEXCL), so this opens the device, and is called only while
// another program has it open: the open then sets nothing up (the port is initialised already,
// so no modem line is raised) and the close is not the last one (so nothing is hung up or
// dropped). O_NONBLOCK: never wait for carrier; O_NOCTTY: never become this process's
// controlling terminal; read-only, and closed at once. For anyone but root the kernel refuses
// the open of an exclusive tty with EBUSY before the driver is reached at all.
int ProbeExclusive(const std::string& path) {
    int fd;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        return errno == EBUSY ? 1 : -errno;
    }
    int exclusive = 0;
    if (::ioctl(fd, TIOCGEXCL, &exclusive) != 0) {
        exclusive = 0; // a kernel that cannot tell: only the lock counts
    }
    ::close(fd);
    return exclusive != 0 ? 1 : 0;
}

// What FindPortHolder finds, with the errno of a probe that failed.
struct PortUse {
    std::optional<PortHolder> holder;
    int error = 0;
};

PortUse LookForHolder(const std::string& path, const struct stat& info, const SerialRoots& roots) {
    // /proc/PID/fd/N names the node a process opened, links resolved.
    std::error_code error;
    fs::path node = fs::canonical(path, error);
    if (error) {
        node = path;
    }
    const std::optional<unsigned> ptyIndex = PtyIndex(info);
    // The lock can be read without touching the device.
    if (const std::optional<pid_t> locker =
            FindLock(roots.proc / "locks", info.st_dev, info.st_ino)) {
        if (*locker > 0) {
            if (std::optional<std::string> name =
                    FirstLine(roots.proc / std::to_string(*locker) / "comm")) {
                return {PortHolder{*locker, *name}};
            }
        }
        // Taken by a process that has ended (its descriptor lives on in another) or that this
        // user may not see: named by a process that has the device open, when one is seen.
        std::vector<PortHolder> users = FindUsers(roots.proc, node, ptyIndex);
        return {users.empty() ? PortHolder{} : users.front()};
    }
    // Without a lock only exclusive use makes the port busy, and a tty that nobody else has open
    // cannot be in exclusive use: it is looked at only when somebody else has it open.
    if (!S_ISCHR(info.st_mode)) {
        return {};
    }
    std::vector<PortHolder> users = FindUsers(roots.proc, node, ptyIndex);
    if (users.empty()) {
        return {};
    }
    const int exclusive = ProbeExclusive(path);
    if (exclusive < 0) {
        return {std::nullopt, -exclusive};
    }
    return {exclusive == 1 ? std::optional<PortHolder>(users.front()) : std::nullopt};
}

} // namespace

SerialScan ListSerialDevices(const SerialRoots& roots) {
    SerialScan scan;
    ScanById(roots, scan);
    ScanNodes(roots, scan);
    return scan;
}

AdapterName ParseByIdName(const std::string& name) {
    // The bus ("usb-") ends at the first '-'; the interface ("-if00", "-if00-port0") is the tail.
    std::string rest = name;
    if (size_t dash = rest.find('-'); dash != std::string::npos) {
        rest.erase(0, dash + 1);
    }
    static const std::regex interfaceTail("-if[0-9A-Fa-f]+(-port[0-9]+)?$");
    rest = std::regex_replace(rest, interfaceTail, "");

    // udev turned blanks into '_' and runs of them into "__": empty words are dropped.
    std::vector<std::string> words;
    size_t start = 0;
    while (start <= rest.size()) {
        size_t end = rest.find('_', start);
        if (end == std::string::npos) {
            end = rest.size();
        }
        if (end > start) {
            words.push_back(rest.substr(start, end - start));
        }
        start = end + 1;
    }

    AdapterName adapter;
    if (words.empty()) {
        return adapter;
    }
    adapter.maker = words.front();
    if (words.size() == 2) {
        adapter.model = words[1];
    } else if (words.size() > 2) {
        adapter.serial = words.back();
        for (size_t i = 1; i + 1 < words.size(); ++i) {
            adapter.model += (i > 1 ? " " : "") + words[i];
        }
    }
    return adapter;
}

bool NaturalLess(const std::string& a, const std::string& b) {
    size_t i = 0;
    size_t j = 0;
    while (i < a.size() && j < b.size()) {
        if (IsDigit(a[i]) && IsDigit(b[j])) {
            // Compare the runs' values: without leading zeros, the longer run is the larger.
            size_t endA = i;
            size_t endB = j;
            while (endA < a.size() && IsDigit(a[endA])) {
                ++endA;
            }
            while (endB < b.size() && IsDigit(b[endB])) {
                ++endB;
            }
            size_t firstA = i;
            size_t firstB = j;
            while (firstA + 1 < endA && a[firstA] == '0') {
                ++firstA;
            }
            while (firstB + 1 < endB && b[firstB] == '0') {
                ++firstB;
            }
            const std::string_view runA(a.data() + firstA, endA - firstA);
            const std::string_view runB(b.data() + firstB, endB - firstB);
            if (runA.size() != runB.size()) {
                return runA.size() < runB.size();
            }
            if (runA != runB) {
                return runA < runB;
            }
            i = endA;
            j = endB;
            continue;
        }
        if (a[i] != b[j]) {
            return a[i] < b[j];
        }
        ++i;
        ++j;
    }
    if (i < a.size() || j < b.size()) {
        return j < b.size();
    }
    return a < b; // equal by value ("ttyS01" and "ttyS1"): still a strict order
}

Credentials CurrentCredentials() {
    Credentials who;
    who.uid = ::geteuid();
    who.gid = ::getegid();
    const int count = ::getgroups(0, nullptr);
    if (count > 0) {
        who.groups.resize(static_cast<size_t>(count));
        const int read = ::getgroups(count, who.groups.data());
        who.groups.resize(read > 0 ? static_cast<size_t>(read) : 0);
    }
    std::vector<char> buffer(16384);
    group entry{};
    group* found = nullptr;
    if (::getgrnam_r("dialout", &entry, buffer.data(), buffer.size(), &found) == 0 &&
        found != nullptr) {
        who.dialoutGroup = found->gr_gid;
    }
    return who;
}

DeviceVerdict CheckSerialDevice(const std::string& path, const SerialRoots& roots,
                                const Credentials& who) {
    DeviceVerdict verdict;
    verdict.path = path;
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        const int error = errno;
        if (error == ENOENT || error == ENOTDIR) {
            verdict.state = DeviceState::Missing;
            std::error_code notALink;
            const fs::path target = fs::read_symlink(path, notALink);
            if (!notALink) {
                verdict.linkTarget = target.string();
            }
        } else {
            verdict.state = DeviceState::Unreachable;
            verdict.error = error;
        }
        return verdict;
    }
    if (!MayReadWrite(info, who)) {
        verdict.state = DeviceState::PermissionDenied;
        verdict.notInDialout =
            who.dialoutGroup && info.st_gid == *who.dialoutGroup && !InGroup(who, info.st_gid);
        return verdict;
    }
    const PortUse use = LookForHolder(path, info, roots);
    if (use.error != 0) {
        verdict.state = DeviceState::Unreachable;
        verdict.error = use.error;
    } else if (use.holder) {
        verdict.state = DeviceState::Busy;
        verdict.holder = *use.holder;
    }
    return verdict;
}

std::optional<PortHolder> FindPortHolder(const std::string& path, const SerialRoots& roots) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        return std::nullopt;
    }
    return LookForHolder(path, info, roots).holder;
}

} // namespace kt70
