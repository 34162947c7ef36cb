#pragma once

// A serial port wired to a simulated controller in the same process, for tests and benchmarks:
// every frame written is answered at once, and the (possibly spoiled) reply waits for the
// reads. No real time passes anywhere; the controller's clock moves only when the test
// advances it, or, with `advanceByWireTime`, by the time each exchange would take on the line.

#include "SimFaults.h"

#include "comm/SerialPort.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kt70 {

class SimController;

class LoopbackPort final : public SerialPort {
public:
    static constexpr const char* kDefaultDevice = "sim:";
    /// Empty reads a late CR waits for: the console's five reads of one attempt.
    static constexpr int kLateReads = 5;
    /// The time one empty read stands for.
    static constexpr int kReadMs = 100;

    struct Options {
        std::string device = kDefaultDevice; ///< the one device name Open accepts
        bool anyDevice = false;              ///< Open accepts every name
        bool advanceByWireTime = false;      ///< the clock moves by each exchange's wire time
        int baud = 38400;                    ///< for the wire time: 10 bits per byte
        uint32_t seed = 1;                   ///< for the garbage fault
    };

    explicit LoopbackPort(SimController& controller) : LoopbackPort(controller, Options{}) {}
    LoopbackPort(SimController& controller, Options options);

    /// 0, or ENOENT for a device name other than the configured one (the port is closed
    /// then). Reopening forgets what was still waiting to be read and ends a hang-up.
    int Open(const std::string& device) override;
    void Close() noexcept override;
    /// Collects bytes into frames at each CR and answers every complete frame.
    bool Write(std::string_view bytes) override;
    /// Up to `max` bytes of the next waiting delivery; 0 when nothing waits (or a late CR is
    /// still held back).
    int Read(char* buffer, int max) override;
    /// The deliveries that are due, up to the first one still held back.
    std::string DiscardInput() override;

    /// From now on every Read and Write fails, until the port is opened again.
    void HangUp() { hungUp_ = true; }

    /// Runs a control command (SimCommand.h) against this port's controller and faults;
    /// "hangup" hangs the port up. False for a line that is no command or that the port does
    /// not handle (reconnect, status, quit).
    bool Command(std::string_view line);

    ReplyFaults& Faults() { return faults_; }
    SimController& Controller() { return controller_; }

    /// Called with every complete frame (CR included) as it arrives, before it is answered, on
    /// the thread that writes: a test sees what stands where at the moment a frame comes.
    std::function<void(const std::string& frame)> onFrame;

    /// Every complete frame received, CR included, in order.
    const std::vector<std::string>& Frames() const { return frames_; }
    void ClearFrames() { frames_.clear(); }

    const std::vector<std::string>& Opens() const { return opens_; } ///< every Open's device
    int Closes() const { return closes_; }
    bool IsOpen() const { return open_; }

private:
    struct Delivery {
        std::string bytes;
        int emptyReadsFirst = 0; ///< reads that return nothing before these bytes come
    };

    void Answer(const std::string& frame);
    void PassWireTime(size_t bytes);

    SimController& controller_;
    Options options_;
    ReplyFaults faults_;
    bool open_ = false;
    bool hungUp_ = false;
    std::string partialFrame_;
    std::deque<Delivery> waiting_;
    std::vector<std::string> frames_;
    std::vector<std::string> opens_;
    int closes_ = 0;
    uint64_t wireMicroseconds_ = 0; ///< wire time not yet passed to the clock
};

} // namespace kt70
