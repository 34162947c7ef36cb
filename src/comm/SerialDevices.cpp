#include "SerialDevices.h"

#include "FailureText.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <fstream>
#include <grp.h>
#include <regex>
#include <sys/stat.h>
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

struct Holder {
    pid_t pid;
    std::string name;
};

// The first process under proc with an open file whose link names device. A process can end at
// any moment: whatever of it can no longer be read is passed over.
std::optional<Holder> FindHolder(const fs::path& proc, const fs::path& device) {
    for (const fs::directory_entry& process : Entries(proc)) {
        const std::string pidText = process.path().filename().string();
        if (!AllDigits(pidText)) {
            continue;
        }
        pid_t pid = 0;
        auto [last, error] = std::from_chars(pidText.data(), pidText.data() + pidText.size(), pid);
        if (error != std::errc()) {
            continue;
        }
        for (const fs::directory_entry& fd : Entries(process.path() / "fd")) {
            std::error_code linkError;
            const fs::path target = fs::read_symlink(fd.path(), linkError);
            if (linkError || target != device) {
                continue;
            }
            std::optional<std::string> name = FirstLine(process.path() / "comm");
            if (!name) {
                break; // gone while it was looked at
            }
            return Holder{pid, *name};
        }
    }
    return std::nullopt;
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
    // /proc/PID/fd/N names the node a process opened, links resolved.
    std::error_code error;
    fs::path node = fs::canonical(path, error);
    if (error) {
        node = path;
    }
    if (std::optional<Holder> holder = FindHolder(roots.proc, node)) {
        verdict.state = DeviceState::Busy;
        verdict.holderPid = holder->pid;
        verdict.holderName = holder->name;
    }
    return verdict;
}

} // namespace kt70
