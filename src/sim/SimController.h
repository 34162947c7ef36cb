#pragma once

// The simulated controller: 10000 registers behind the register protocol, with the behaviour
// of a running controller on top (SimMachine). It answers one request frame at a time and
// moves only when Advance is called, so tests decide exactly when time passes.
//
// Replies (see SimReplies.h for the texts and the refusal codes):
//   "<02#RDD" sssss eeeee cc CR       -> "<02$RD" + one word per register + check code + CR
//   "<02#WDD" sssss eeeee data cc CR  -> registers stored, then "<02$WD" + check code + CR
//   anything else                     -> "<02!" + refusal code + check code + CR
//
// A write first stores every word, then lets each written register take effect in register
// order: apply words take over the settings (SimApplyWords.h), command registers drive the
// machine. The written registers keep what was written.

#include "SimApplyWords.h"
#include "SimMachine.h"
#include "SimRegisters.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace kt70 {

class SimController {
public:
    explicit SimController(SimOptions options = {});

    SimController(const SimController&) = delete;
    SimController& operator=(const SimController&) = delete;

    /// Answers one request frame, its CR included. Never throws on bad input: whatever is
    /// wrong with a frame gets a refusal reply.
    std::string HandleRequest(std::string_view frame);

    /// Lets simulated time pass: patterns step on, LEDs warm or cool, a calibration proceeds.
    void Advance(std::chrono::milliseconds elapsed);

    /// A register as a read request would show it (0 for an address beyond 9999).
    int16_t Register(int address) const;
    /// Two registers as a long, high half first.
    int32_t Long(int address) const;

    const CalibrationTargets& Targets() const { return targets_; }
    /// The running behaviour, for faults and for the simulator's status line.
    SimMachine& Machine() { return machine_; }
    const SimMachine& Machine() const { return machine_; }

    /// Requests answered so far, refused ones included.
    uint64_t RequestCount() const { return requests_; }

private:
    std::string Read(int start, int end) const;
    std::string Write(int start, std::string_view data);

    SimRegisters registers_;
    CalibrationTargets targets_;
    SimMachine machine_;
    uint64_t requests_ = 0;
};

} // namespace kt70
