#pragma once

// A /dev, /sys and /proc of files in a test's folder, for finding and judging serial devices.
// Device nodes are plain files (only root could make real ones); links are real links, as udev
// and the kernel make them; proc/locks lists the locks the test lays out.

#include "TempFolder.h"
#include "comm/SerialDevices.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace kt70::test {

class FakeSerialMachine {
public:
    FakeSerialMachine() {
        roots.dev = folder.Path("dev");
        roots.sys = folder.Path("sys");
        roots.proc = folder.Path("proc");
        for (const std::filesystem::path& root : {roots.dev, roots.sys, roots.proc}) {
            std::filesystem::create_directories(root);
        }
    }

    /// A device node; its path with every link resolved, as /proc shows it.
    std::string Node(const std::string& name) {
        folder.Write("dev/" + name, "");
        return std::filesystem::canonical(roots.dev / name).string();
    }
    /// /dev/serial/by-id/<name> pointing at target, relative as udev writes it; the link's path.
    std::string ById(const std::string& name, const std::string& target) {
        const std::filesystem::path byId = roots.dev / "serial" / "by-id";
        std::filesystem::create_directories(byId);
        std::filesystem::create_symlink(target, byId / name);
        return (byId / name).string();
    }
    /// The UART type the kernel reports for a ttyS node.
    void Uart(const std::string& name, const std::string& type) {
        folder.Write("sys/class/tty/" + name + "/type", type + "\n");
    }
    /// Process pid with descriptor fd open on target. Without a name there is no comm file: the
    /// process ended between the reading of its descriptors and of its name.
    void Holds(const std::string& pid, const std::string& name, int fd, const std::string& target) {
        std::filesystem::create_directories(roots.proc / pid / "fd");
        std::filesystem::create_symlink(target, roots.proc / pid / "fd" / std::to_string(fd));
        if (!name.empty()) {
            folder.Write("proc/" + pid + "/comm", name + "\n");
        }
    }

    /// A lock on the file at path (links followed) in proc/locks, as the kernel lists it: "FLOCK"
    /// (flock), "POSIX" (fcntl), "OFDLCK" (an open file's own, with pid -1). `waiting`: a process
    /// waiting for the lock, which holds nothing.
    void Locks(const std::string& pid, const std::string& path, const std::string& type = "FLOCK",
               bool waiting = false) {
        struct stat info {};
        ASSERT_EQ(::stat(path.c_str(), &info), 0) << path;
        char file[64];
        std::snprintf(file, sizeof file, "%02x:%02x:%llu", major(info.st_dev), minor(info.st_dev),
                      static_cast<unsigned long long>(info.st_ino));
        locks_ += std::to_string(++lockCount_) + ": " + (waiting ? "-> " : "") + type +
                  "  ADVISORY  WRITE " + pid + " " + file + " 0 EOF\n";
        folder.Write("proc/locks", locks_);
    }
    /// Lines of proc/locks as they are; Locks adds after them.
    void LockLines(const std::string& lines) {
        locks_ += lines;
        folder.Write("proc/locks", locks_);
    }
    /// Process pid with descriptor fd open on the master side of pseudo-terminal /dev/pts/index:
    /// a link to /dev/ptmx and the fdinfo that names the terminal.
    void HoldsMaster(const std::string& pid, int fd, unsigned index) {
        Holds(pid, "", fd, "/dev/ptmx");
        folder.Write("proc/" + pid + "/fdinfo/" + std::to_string(fd),
                     "pos:\t0\nflags:\t02104002\nmnt_id:\t23\nino:\t89\ntty-index:\t" +
                         std::to_string(index) + "\n");
    }

    TempFolder folder;
    SerialRoots roots;

private:
    std::string locks_;
    int lockCount_ = 0;
};

} // namespace kt70::test
