#include "DailyCsvFile.h"

#include "comm/FailureText.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace kt70 {
namespace {

std::string Reason(const std::string& path, int error) {
    return path + ": " + ErrnoText(error);
}

// Closes the descriptor on every way out.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// How long an append waits for another writer's lock. Others hold it for one row; a lock held
// longer is a program that keeps it, and the console's window must not wait for that.
constexpr auto kLockPatience = std::chrono::seconds(2);
constexpr auto kLockPause = std::chrono::milliseconds(1);

// Takes the exclusive lock of the open file, waiting at most kLockPatience; 0, or the error
// (EWOULDBLOCK when the patience ran out).
int LockExclusive(int fd) {
    const auto giveUp = std::chrono::steady_clock::now() + kLockPatience;
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            return 0;
        }
        const int error = errno;
        if (error == EINTR) {
            continue;
        }
        if (error != EWOULDBLOCK || std::chrono::steady_clock::now() >= giveUp) {
            return error;
        }
        std::this_thread::sleep_for(kLockPause);
    }
}

} // namespace

DailyCsvFile::DailyCsvFile(std::string prefix, std::string header)
    : prefix_(std::move(prefix)), header_(std::move(header)) {}

bool DailyCsvFile::Prepare(std::string* reason) {
    std::error_code error;
    std::filesystem::create_directories(folder_, error);
    if (error) {
        *reason = folder_ + ": " + ErrnoText(error.value());
        return false;
    }
    if (!std::filesystem::is_directory(folder_, error)) {
        *reason = folder_ + ": not a folder";
        return false;
    }
    if (::access(folder_.c_str(), W_OK | X_OK) != 0) {
        *reason = Reason(folder_, errno);
        return false;
    }
    return true;
}

std::string DailyCsvFile::PathFor(WallClock::time_point time) const {
    return (std::filesystem::path(folder_) / (prefix_ + '-' + LocalDayStamp(time) + ".csv"))
        .string();
}

bool DailyCsvFile::Append(WallClock::time_point time, const std::string& row, std::string* reason) {
    const std::string path = PathFor(time);
    // Something other than a regular file in the file's place is never opened: a FIFO would
    // wait for a reader, a device would take the rows somewhere else.
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
        *reason = path + ": not a regular file";
        return false;
    }
    const Descriptor file(
        ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0644));
    if (file.get() < 0) {
        *reason = Reason(path, errno);
        return false;
    }
    if (::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
        *reason = path + ": not a regular file";
        return false;
    }
    // Another process may append to the same file. Under the lock the size read decides the
    // header, the row goes in and a part that went in alone comes out again, one writer at a
    // time: no file gets two headers, and no row of one lands in the middle of another's
    // take-back. Closing the descriptor releases the lock.
    if (const int error = LockExclusive(file.get()); error != 0) {
        *reason = error == EWOULDBLOCK ? path + ": locked by another program for too long"
                                       : Reason(path, error);
        return false;
    }
    if (::fstat(file.get(), &info) != 0) {
        *reason = Reason(path, errno);
        return false;
    }
    const std::string text = (info.st_size == 0 ? header_ + '\n' : std::string()) + row + '\n';
    const ssize_t written = ::write(file.get(), text.data(), text.size());
    if (written == static_cast<ssize_t>(text.size())) {
        return true;
    }
    const int error = written < 0 ? errno : ENOSPC;
    if (written > 0) {
        // Half a row would spoil the file for every reader: the part that went in comes out.
        if (::ftruncate(file.get(), info.st_size) != 0) {
            *reason = Reason(path, error) + " (and the part written could not be taken back)";
            return false;
        }
    }
    *reason = Reason(path, error);
    return false;
}

std::string EncodedFileNamePart(const std::string& name) {
    if (name.empty()) {
        return "%"; // every other name gives "%" only before two hex digits
    }
    std::string part;
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
            (byte >= '0' && byte <= '9') || byte == '.' || byte == '_' || byte >= 0x80) {
            part += c;
        } else {
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", byte);
            part += escaped;
        }
    }
    return part;
}

std::string CsvField(const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos) {
        return text;
    }
    std::string quoted = "\"";
    for (const char c : text) {
        quoted += c;
        if (c == '"') {
            quoted += '"';
        }
    }
    return quoted + '"';
}

std::vector<std::string> SplitCsvLine(const std::string& line) {
    std::vector<std::string> fields(1);
    bool quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quoted) {
            if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
                fields.back() += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                fields.back() += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            fields.emplace_back();
        } else {
            fields.back() += c;
        }
    }
    return fields;
}

} // namespace kt70
