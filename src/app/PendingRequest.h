#pragma once

#include <cstdint>

namespace kt70 {

/// The command slots the buttons fill and the next monitor tick consumes; -1 is empty.
struct PendingRequest {
    int16_t StartRequest = -1;  ///< 0 ALL, 1..4 START1..START4
    int16_t StopRequest = -1;   ///< 0 monitor page, 1 UV check, 2 calibration
    int16_t ResetRequest = -1;  ///< 0 monitor page, 1 UV check page
    int16_t CheckRequest = -1;  ///< 0: start the UV check
    int16_t TuningRequest = -1; ///< 0: start the calibration

    void Clear() { *this = PendingRequest{}; }
};

} // namespace kt70
