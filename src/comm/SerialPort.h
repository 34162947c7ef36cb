#pragma once

#include <string>
#include <string_view>

namespace kt70 {

/// One serial device as the link uses it. The real one is PosixSerialPort; tests use scripted
/// ports and a loopback port wired to the in-process simulator.
class SerialPort {
public:
    virtual ~SerialPort() = default;

    /// Opens the device for exclusive use and sets the controller's line settings (raw, 38400
    /// baud, 8N1, no flow control, DTR off, RTS low). Returns 0, or the errno value of the
    /// failure (ENOENT, EACCES, EBUSY...). Line settings the device refuses are not reported.
    virtual int Open(const std::string& device) = 0;

    /// Releases the device; harmless when it is not open. Never fails: a device that cannot be
    /// closed cleanly is released all the same.
    virtual void Close() noexcept = 0;

    /// Sends all bytes in one write, raising RTS while they leave, giving up after the write
    /// time-out (100 ms). False only when the port itself failed (hang-up, I/O error, closed).
    virtual bool Write(std::string_view bytes) = 0;

    /// Reads up to `max` bytes. Returns when `max` bytes have arrived, 100 ms after the read
    /// began, more than 100 ms after the last byte, or as soon as the bytes received so far hold
    /// a carriage return and nothing more is waiting. Returns the count (0 when nothing came),
    /// or -1 when the port itself failed.
    virtual int Read(char* buffer, int max) = 0;

    /// Takes every byte that has arrived and not been read yet, without waiting for more, and
    /// returns it (empty when nothing was waiting or the port is not open).
    virtual std::string DiscardInput() = 0;
};

} // namespace kt70
