#pragma once

#include "comm/SerialPort.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <string>
#include <utility>
#include <vector>

namespace kt70::test {

/// A serial port that plays back a script of read results and records what the link did with
/// it. Reads beyond the script are silent (0 bytes); a scripted chunk longer than a read takes
/// is handed out over several reads. Like a real port, it fails reads and writes while closed.
class ScriptedPort : public SerialPort {
public:
    /// Script: the next read returns these bytes.
    ScriptedPort& Chunk(std::string bytes) {
        script_.push_back({Step::Bytes, std::move(bytes)});
        return *this;
    }
    /// Script: the next `count` reads time out empty.
    ScriptedPort& Silence(int count = 1) {
        for (int i = 0; i < count; ++i) {
            script_.push_back({Step::Silent, {}});
        }
        return *this;
    }
    /// Script: the next read reports a failed port.
    ScriptedPort& Failure() {
        script_.push_back({Step::Failed, {}});
        return *this;
    }

    int openError = 0;       ///< what Open returns; 0 opens the port
    bool writeFails = false; ///< Write reports a failed port

    std::vector<std::string> opened; ///< every device Open was called with
    int closes = 0;                  ///< Close calls, open or not
    std::vector<std::string> writes; ///< the bytes of every Write call
    int reads = 0;                   ///< Read calls
    int discards = 0;                ///< DiscardInput calls
    bool isOpen = false;

    int Open(const std::string& device) override {
        opened.push_back(device);
        isOpen = openError == 0;
        return openError;
    }

    void Close() noexcept override {
        ++closes;
        isOpen = false;
    }

    bool Write(std::string_view bytes) override {
        writes.emplace_back(bytes);
        return isOpen && !writeFails;
    }

    int Read(char* buffer, int max) override {
        ++reads;
        if (!isOpen) {
            return -1;
        }
        if (script_.empty()) {
            return 0;
        }
        Step& step = script_.front();
        if (step.kind != Step::Bytes) {
            const int result = step.kind == Step::Failed ? -1 : 0;
            script_.pop_front();
            return result;
        }
        const size_t n = std::min(step.bytes.size(), static_cast<size_t>(std::max(max, 0)));
        std::memcpy(buffer, step.bytes.data(), n);
        step.bytes.erase(0, n);
        if (step.bytes.empty()) {
            script_.pop_front();
        }
        return static_cast<int>(n);
    }

    /// Scripted bytes stand for what arrives while the link reads, never for bytes already
    /// waiting: there is nothing to discard.
    std::string DiscardInput() override {
        ++discards;
        return {};
    }

    /// Scripted reads not yet taken.
    size_t Unread() const { return script_.size(); }

private:
    struct Step {
        enum Kind { Bytes, Silent, Failed } kind;
        std::string bytes;
    };
    std::deque<Step> script_;
};

} // namespace kt70::test
