#pragma once

// Files that are not regular files, made in a test's folder: what a settings, INI or language
// file must never be read from or replaced by, and what no save may replace.

#include "TempFolder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace kt70::test {

struct SpecialFile {
    std::string label; ///< for failure messages: "FIFO", "link to socket", ...
    std::string path;
    mode_t type;      ///< S_IFIFO, S_IFCHR, S_IFSOCK, S_IFDIR: what is found through the path
    std::string kind; ///< how a reason names it: "a FIFO", "a character device", ...
};

/// A FIFO (without a writer), a character device that works as /dev/null, a listening Unix
/// socket and a folder, each under its own name in `folder`, and a symbolic link to each. The
/// device is made only where this process may make device nodes; the rest are always there.
/// Never /dev/null itself: a save that wrongly went ahead would replace the system's one.
class SpecialFiles {
public:
    explicit SpecialFiles(const TempFolder& folder) {
        Add(folder, "FIFO", "fifo.bk7", S_IFIFO, "a FIFO",
            [](const std::string& path) { return ::mkfifo(path.c_str(), 0666) == 0; });
        Add(folder, "device", "device.bk7", S_IFCHR, "a character device",
            [](const std::string& path) {
                return ::mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
            });
        Add(folder, "socket", "socket.bk7", S_IFSOCK, "a socket", [this](const std::string& path) {
            socket_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            if (socket_ < 0 || path.size() >= sizeof address.sun_path) {
                return false;
            }
            std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
            return ::bind(socket_, reinterpret_cast<const sockaddr*>(&address), sizeof address) ==
                       0 &&
                   ::listen(socket_, 1) == 0;
        });
        Add(folder, "folder", "folder.bk7", S_IFDIR, "a folder",
            [](const std::string& path) { return ::mkdir(path.c_str(), 0777) == 0; });
        const size_t made = files_.size();
        for (size_t i = 0; i < made; ++i) {
            const SpecialFile target = files_[i];
            const std::string link = folder.Path("link-to-" + FileName(target.path));
            if (::symlink(FileName(target.path).c_str(), link.c_str()) == 0) {
                files_.push_back({"link to " + target.label, link, target.type, target.kind});
            }
        }
    }
    ~SpecialFiles() {
        if (socket_ >= 0) {
            ::close(socket_);
        }
    }
    SpecialFiles(const SpecialFiles&) = delete;
    SpecialFiles& operator=(const SpecialFiles&) = delete;

    const std::vector<SpecialFile>& All() const { return files_; }

    /// A symbolic link to a file that does not exist: nothing is found through it (type 0). A
    /// save must not make the file it names, nor put a file in the link's place.
    static SpecialFile DanglingLink(const TempFolder& folder) {
        const std::string path = folder.Path("link-to-nothing.bk7");
        EXPECT_EQ(::symlink("gone.bk7", path.c_str()), 0) << path;
        return {"link to nothing", path, 0, "a symbolic link to nothing"};
    }

    /// The kind of file found through path now (following links), 0 when there is none.
    static mode_t TypeAt(const std::string& path) {
        struct stat info {};
        return ::stat(path.c_str(), &info) == 0 ? (info.st_mode & S_IFMT) : 0;
    }

private:
    template <typename Make>
    void Add(const TempFolder& folder, const std::string& label, const std::string& name,
             mode_t type, const std::string& kind, Make make) {
        const std::string path = folder.Path(name);
        if (make(path)) {
            files_.push_back({label, path, type, kind});
        }
    }

    static std::string FileName(const std::string& path) {
        return path.substr(path.rfind('/') + 1);
    }

    std::vector<SpecialFile> files_;
    int socket_ = -1;
};

} // namespace kt70::test
