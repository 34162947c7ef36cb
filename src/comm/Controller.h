#pragma once

#include "MonitorSnapshot.h"
#include "SerialLink.h"

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>

namespace kt70 {

/// Why the last operation of the controller failed.
enum class ControllerError {
    None,
    NotOpen,    ///< the link was not open
    NoReply,    ///< no complete reply after the link's attempts: silence
    LateReply,  ///< a reply began but did not end within an attempt
    Garbled,    ///< bytes came but no readable reply (noise, another station, non-hex data)
    PortFailed, ///< the device failed during the exchange
    Refused,    ///< the controller refused the request ("!" and, usually, a code)
    NoMarker,   ///< a reply from our station with neither "$" nor a refusal
    WrongReply, ///< the reply's kind or length cannot answer the request (a stale reply)
    BadRequest, ///< the request could not be built (argument out of range, list too short)
    Overflow,   ///< a value read does not fit (remaining time beyond 32 bits)
    Cancelled,  ///< the link's exchange gate called the request off before it was sent
};

/// The controller's operations: each sends its requests through the link one after another,
/// accepts a reply by its "$" when its kind and length fit the request, stops at the first reply
/// without one and returns 0 on success or -1 on failure. Nothing here throws or shows anything;
/// LastError says why the last operation failed. Reads hand their values back through
/// out-parameters and store nothing on failure.
class Controller {
public:
    explicit Controller(SerialLink& link);

    MonitorSnapshot& Snapshot() { return snapshot_; }
    const MonitorSnapshot& Snapshot() const { return snapshot_; }
    ControllerError LastError() const { return lastError_; }
    /// The two-digit code of the refusal that failed the last operation ("<02!05..." is 5), -1
    /// when it failed otherwise or its reply carried no code.
    int LastRefusalCode() const { return lastRefusalCode_; }

    // ---- Live state ------------------------------------------------------------------------

    /// Reads the status block and the long settings block into the snapshot. The status block is
    /// stored before the second request goes out; a failed second request leaves the settings
    /// fields and RemainTime as they were.
    int16_t ReadMonitor();
    /// Refreshes StatusFlags, WarnFlags and ErrorFlags only.
    int16_t ReadStatusFlags();

    // ---- Settings and patterns -------------------------------------------------------------

    int16_t ReadActiveType(int16_t& type);
    int16_t ReadGeneralSettings(int16_t& temp, int16_t& output, std::span<int16_t> switches);
    int16_t ReadReplaceTimes(std::span<int32_t> times);
    int16_t ReadAccumTimes(std::span<int32_t> times);
    /// TYPE 0 fills entry 0 of both lists only; other TYPEs fill entries 0..9.
    int16_t ReadPattern(int type, int channel, std::span<int16_t> powers, std::span<int16_t> times);

    int16_t WriteTypeSelect(int type);
    int16_t ApplyTypeSelect();
    int16_t WriteGeneralSettings(int temp, int output, std::span<const int16_t> switches);
    int16_t ApplyGeneralSettings();
    int16_t WriteReplaceTimes(std::span<const int32_t> times);
    int16_t ApplyReplaceTimes();
    int16_t WriteAccumTimes(std::span<const int32_t> times);
    int16_t ApplyAccumTimes();
    int16_t WriteDisplayMode(int index);
    int16_t WritePattern(int type, int channel, std::span<const int16_t> powers,
                         std::span<const int16_t> times);
    /// 99 (any number outside 0..15) applies the patterns of every TYPE.
    int16_t ApplyPattern(int type);

    // ---- Operator commands -----------------------------------------------------------------

    int16_t StartChannel(int channel);
    int16_t StopChannel(int channel);
    int16_t SendStop();
    int16_t StartAll();
    int16_t StopAll();
    int16_t ResetErrors();
    /// Leaves UV check work: check mode, calibration and check selection off, then the reset
    /// command when the last snapshot's ReleaseResetFlag is exactly 1.
    int16_t ReleaseControl();
    int16_t EnterCheckMode();
    int16_t SelectCheck();
    int16_t SelectTuning();
    int16_t WriteCheckRange(bool low);
    int16_t WriteCheckRates(std::span<const int16_t> rates);
    /// TYPE 0 sends only the first target, to its single-step register.
    int16_t WriteTuningTargets(std::span<const int16_t> targets, int type);
    int16_t ApplyTuningTargets(int type);
    int16_t WriteChannelSelect(int16_t s1, int16_t s2, int16_t s3, int16_t s4);
    int16_t ApplyChannelSelect();
    int16_t WriteInterlockSwitch(bool on);
    int16_t ApplyInterlock();

private:
    /// Sends one request; the reply when it holds "$" and can answer the request, else empty
    /// with LastError set.
    bool Exchange(const std::string& frame, std::string* reply = nullptr);
    /// Sends the requests in order and stops at the first refused one.
    int16_t Send(std::initializer_list<std::string> frames);
    int16_t Fail(ControllerError error);

    SerialLink& link_;
    MonitorSnapshot snapshot_;
    ControllerError lastError_ = ControllerError::None;
    int lastRefusalCode_ = -1;
};

} // namespace kt70
