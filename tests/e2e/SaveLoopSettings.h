#pragma once

// The two settings the save loop writes in turn. The drill that kills the loop builds the same
// two and compares the file with what each of them gives.

#include "model/ParameterSet.h"

namespace kt70::e2e {

/// Settings `which` (0 or 1): every pattern filled with values of several digits, so that the
/// file is as long as a settings file gets, and no field the same in both.
inline ParameterSet SaveLoopSettings(int which) {
    ParameterModel model;
    model.InitWorkingSet();
    ParameterSet set = model.WorkingSet;
    set.Type = static_cast<int16_t>(which + 1);
    set.WarnSet.fill(which == 0 ? 12345.6f : 23456.7f);
    set.AllTime.fill(which == 0 ? 3210.5f : 4321.5f);
    for (int type = 0; type < kTypes; ++type) {
        for (int ch = 0; ch < kChannels; ++ch) {
            for (int step = 0; step < kSteps; ++step) {
                set.PRate[type][ch][step] =
                    static_cast<int16_t>(10 + (type + ch + step + which) % 90);
                set.PTime[type][ch][step] = which == 0 ? 123.4f + static_cast<float>(step)
                                                       : 567.8f + static_cast<float>(step);
            }
        }
    }
    return set;
}

} // namespace kt70::e2e
