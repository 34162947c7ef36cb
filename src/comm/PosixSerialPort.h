#pragma once

#include "SerialPort.h"

#include <chrono>
#include <termios.h>

namespace kt70 {

/// The time-outs of one write and one read. The controller's link uses 100 ms for each; tests
/// lengthen them to show that a complete reply never waits for a time-out.
struct SerialTimeouts {
    std::chrono::milliseconds write{100};     ///< a write gives up after this long
    std::chrono::milliseconds readTotal{100}; ///< a read returns this long after it began
    std::chrono::milliseconds interByte{100}; ///< a read returns after a longer gap than this
};

/// A serial device on Linux through termios: exclusive use, raw 38400 baud 8N1 without flow
/// control, DTR off, RTS raised only while a frame is being sent.
class PosixSerialPort final : public SerialPort {
public:
    explicit PosixSerialPort(SerialTimeouts timeouts = {});
    ~PosixSerialPort() override;

    PosixSerialPort(const PosixSerialPort&) = delete;
    PosixSerialPort& operator=(const PosixSerialPort&) = delete;

    /// Opens the device (closing any device this port held before). EBUSY when another program,
    /// or another PosixSerialPort, already uses it.
    int Open(const std::string& device) override;
    /// Restores the line settings the device had before Open and releases it.
    void Close() noexcept override;
    bool Write(std::string_view bytes) override;
    int Read(char* buffer, int max) override;
    std::string DiscardInput() override;

    bool IsOpen() const { return fd_ >= 0; }

private:
    void SetRts(bool raised);

    SerialTimeouts timeouts_;
    int fd_ = -1;
    termios previous_{};
    bool havePrevious_ = false;
};

} // namespace kt70
