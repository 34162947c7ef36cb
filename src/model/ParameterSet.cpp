/*
 * Keeps a working set of controller settings within its limits and tells where it differs from two
 * stored copies, one for the settings file and one for the device. Values enter WorkingSet from
 * outside or from InitWorkingSet, NormalizeWorkingSet corrects them, and the baseline methods copy
 * the result. The file side is compared as a whole through SetsDiffer, while the device side is
 * compared group by group. Normalize before setting a baseline: a correction made afterwards can
 * show up as a change.
 */
#include "ParameterSet.h"

#include "DecimalNumber.h"

#include <algorithm>

namespace kt70 {
namespace {

// An integer switch outside its choices falls back to the first choice.
int16_t ChoiceOrZero(int16_t value, int16_t last) {
    return (value < 0 || value > last) ? int16_t{0} : value;
}

float ClampTime(float value) {
    if (value < 0.0f) {
        return 0.0f;
    }
    return value > 999.0f ? 999.0f : value;
}

// LED times keep two decimals below 10, one below 100 and none from 100 on; the clamp comes
// after the cut, so 1500.7 ends as 999.
float NormalizeLedTime(float value) {
    // The uncut value picks the decimals: 9.999 ends as 9.99, 12.34 as 12.3 and 250.7 as 250.
    int decimals = value < 10.0f ? 2 : (value < 100.0f ? 1 : 0);
    return ClampTime(TruncateDecimals(value, decimals));
}

// Step times keep one decimal below 100 and none from 100 on; CON is left exactly as it is.
float NormalizeStepTime(float value) {
    // Without this early return CON would be cut like other times from 100 on: 999.9 would become
    // 999 and no longer compare equal to kContinuous.
    if (value == kContinuous) {
        return value;
    }
    int decimals = value < 100.0f ? 1 : 0;
    return ClampTime(TruncateDecimals(value, decimals));
}

int ClampIndex(int value, int count) {
    return std::clamp(value, 0, count - 1);
}

} // namespace

float TruncateDecimals(float value, int decimals) {
    auto decimal = DecimalNumber::FromFloat(value);
    if (!decimal) {
        return value; // no decimal form; the callers' clamps take care of infinities
    }
    return decimal->TruncatedTo(decimals).ToFloat();
}

// The fields are listed by hand, so a new one in ParameterSet stays unnoticed by FileChanged until
// it is added here. Patterns of all types are compared, not just those of the active Type.
bool SetsDiffer(const ParameterSet& a, const ParameterSet& b) {
    if (a.Temp != b.Temp || a.Output != b.Output || a.BZ != b.BZ) {
        return true;
    }
    for (int led = 0; led < kLeds; ++led) {
        if (a.WarnSet[led] != b.WarnSet[led] || a.AllTime[led] != b.AllTime[led]) {
            return true;
        }
    }
    if (a.Type != b.Type) {
        return true;
    }
    for (int type = 0; type < kTypes; ++type) {
        for (int ch = 0; ch < kChannels; ++ch) {
            for (int step = 0; step < kSteps; ++step) {
                if (a.PRate[type][ch][step] != b.PRate[type][ch][step] ||
                    a.PTime[type][ch][step] != b.PTime[type][ch][step]) {
                    return true;
                }
            }
        }
    }
    return false;
}

// The baselines are left alone. A freshly constructed baseline has Output 0 while the default set
// here is 1, so FileChanged is then true until SetFileBaseline is called.
void ParameterModel::InitWorkingSet() {
    Origin = SetOrigin::Defaults;
    ParameterSet& set = WorkingSet;
    set.Temp = 0;
    set.Output = 1;
    set.BZ.fill(0);
    set.Disp = 0;
    set.WarnSet.fill(200.0f);
    set.AllTime.fill(0.0f);
    set.Type = 0;
    for (auto& channels : set.PRate) {
        for (auto& steps : channels) {
            steps.fill(0);
        }
    }
    for (auto& channels : set.PTime) {
        for (auto& steps : channels) {
            steps.fill(0.0f);
        }
    }
    set.ChkRate.fill(1);
    set.TuningPwr.fill(0.0f);
}

void ParameterModel::NormalizeWorkingSet() {
    ParameterSet& set = WorkingSet;
    // An index past the end moves to the nearest valid one, 20 to 15, whereas the switches below
    // fall back to 0.
    set.Type = static_cast<int16_t>(ClampIndex(set.Type, kTypes));
    set.Output = ChoiceOrZero(set.Output, 1);
    set.Temp = ChoiceOrZero(set.Temp, 1);
    for (int16_t& bz : set.BZ) {
        bz = ChoiceOrZero(bz, 1);
    }
    set.Disp = ChoiceOrZero(set.Disp, 2);
    for (int led = 0; led < kLeds; ++led) {
        set.WarnSet[led] = NormalizeLedTime(set.WarnSet[led]);
        set.AllTime[led] = NormalizeLedTime(set.AllTime[led]);
    }
    for (int type = 0; type < kTypes; ++type) {
        for (int ch = 0; ch < kChannels; ++ch) {
            for (int step = 0; step < kSteps; ++step) {
                int16_t& rate = set.PRate[type][ch][step];
                rate = std::clamp<int16_t>(rate, 0, 100);
                float& time = set.PTime[type][ch][step];
                time = NormalizeStepTime(time);
            }
        }
    }
    for (int16_t& rate : set.ChkRate) {
        // The lower limit is 1 here, while a pattern rate may be 0.
        rate = std::clamp<int16_t>(rate, 1, 100);
    }
    for (float& power : set.TuningPwr) {
        // Power is held between 0 and 99.9 without cutting decimals, so 12.345 stays.
        if (power < 0.0f) {
            power = 0.0f;
        } else if (power > 99.9f) {
            power = 99.9f;
        }
    }
}

void ParameterModel::SetFileBaseline() {
    FileBaseline = WorkingSet;
}

bool ParameterModel::FileChanged() const {
    return SetsDiffer(WorkingSet, FileBaseline);
}

void ParameterModel::SetDeviceBaseline() {
    // Disp and TuningPwr have no group methods below, so this full copy is what carries them into
    // the DeviceBaseline.
    DeviceBaseline = WorkingSet;
}

// Each group is one field (or one pattern); std::array compares element by element with ==,
// which for floats is the exact equality the highlighting wants.
void ParameterModel::CopyTypeBaseline() {
    DeviceBaseline.Type = WorkingSet.Type;
}
bool ParameterModel::TypeChanged() const {
    return WorkingSet.Type != DeviceBaseline.Type;
}

void ParameterModel::CopyTempBaseline() {
    DeviceBaseline.Temp = WorkingSet.Temp;
}
bool ParameterModel::TempChanged() const {
    return WorkingSet.Temp != DeviceBaseline.Temp;
}

void ParameterModel::CopyOutputBaseline() {
    DeviceBaseline.Output = WorkingSet.Output;
}
bool ParameterModel::OutputChanged() const {
    return WorkingSet.Output != DeviceBaseline.Output;
}

void ParameterModel::CopyBuzzerBaseline() {
    DeviceBaseline.BZ = WorkingSet.BZ;
}
bool ParameterModel::BuzzerChanged() const {
    return WorkingSet.BZ != DeviceBaseline.BZ;
}

void ParameterModel::CopyWarnSetBaseline() {
    DeviceBaseline.WarnSet = WorkingSet.WarnSet;
}
bool ParameterModel::WarnSetChanged() const {
    return WorkingSet.WarnSet != DeviceBaseline.WarnSet;
}

void ParameterModel::CopyAllTimeBaseline() {
    DeviceBaseline.AllTime = WorkingSet.AllTime;
}
bool ParameterModel::AllTimeChanged() const {
    return WorkingSet.AllTime != DeviceBaseline.AllTime;
}

void ParameterModel::CopyChkRateBaseline() {
    // SetsDiffer leaves this field out, so an edit to it shows in ChkRateChanged but not in
    // FileChanged.
    DeviceBaseline.ChkRate = WorkingSet.ChkRate;
}
bool ParameterModel::ChkRateChanged() const {
    return WorkingSet.ChkRate != DeviceBaseline.ChkRate;
}

void ParameterModel::CopyPatternBaseline(int type, int ch) {
    // An index out of range acts on the edge pattern and is not ignored: type 16 copies type 15.
    // PatternChanged clamps the same way.
    type = ClampIndex(type, kTypes);
    ch = ClampIndex(ch, kChannels);
    DeviceBaseline.PRate[type][ch] = WorkingSet.PRate[type][ch];
    DeviceBaseline.PTime[type][ch] = WorkingSet.PTime[type][ch];
}

bool ParameterModel::PatternChanged(int type, int ch) const {
    type = ClampIndex(type, kTypes);
    ch = ClampIndex(ch, kChannels);
    // One differing step, in rate or in time, marks the whole pattern as changed.
    return WorkingSet.PRate[type][ch] != DeviceBaseline.PRate[type][ch] ||
           WorkingSet.PTime[type][ch] != DeviceBaseline.PTime[type][ch];
}

} // namespace kt70
