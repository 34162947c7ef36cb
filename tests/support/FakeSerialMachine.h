#pragma once

// A /dev, /sys and /proc of files in a test's folder, for finding and judging serial devices.
// Device nodes are plain files (only root could make real ones); links are real links, as udev
// and the kernel make them.

#include "TempFolder.h"
#include "comm/SerialDevices.h"

#include <filesystem>
#include <string>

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

    TempFolder folder;
    SerialRoots roots;
};

} // namespace kt70::test
