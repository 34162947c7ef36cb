#pragma once

#include <array>
#include <cstdint>

namespace kt70 {

inline constexpr int kTypes = 16;       // pattern TYPEs held; the window offers 0..7
inline constexpr int kChannels = 4;     // CH1..CH4
inline constexpr int kSteps = 10;       // STEP1..STEP10 of a pattern
inline constexpr int kLeds = 4;         // LED1..LED4
inline constexpr int kBuzzers = 12;     // buzzer-off switches
inline constexpr int kTuningSteps = 10; // tuning targets, one per STEP

/// The step time that stands for continuous irradiation, shown as "CON".
inline constexpr float kContinuous = 999.9f;

/// One value per TYPE, CH and STEP, indexed [type][ch][step].
template <typename T>
using PatternTable = std::array<std::array<std::array<T, kSteps>, kChannels>, kTypes>;

/// Every controller setting the program edits: settings pages, irradiation patterns and UV
/// check values.
struct ParameterSet {
    int16_t Temp = 0;   // 0 = degrees C, 1 = degrees F
    int16_t Output = 0; // 0 = READY, 1 = BUSY
    std::array<int16_t, kBuzzers> BZ{};
    int16_t Disp = 0;
    std::array<float, kLeds> WarnSet{}; // LED replacement time
    std::array<float, kLeds> AllTime{}; // accumulated irradiation time
    int16_t Type = 0;                   // active TYPE
    PatternTable<int16_t> PRate{};      // UV power in percent
    PatternTable<float> PTime{};        // step time in seconds, kContinuous for CON
    std::array<int16_t, kLeds> ChkRate{};
    std::array<float, kTuningSteps> TuningPwr{}; // W/cm2
};

/// value cut toward zero to `decimals` (0 or more) decimals on its 7-significant-digit decimal
/// form, so 12.34f stays 12.34f at two decimals. Infinities and NaN come back unchanged.
float TruncateDecimals(float value, int decimals);

/// True when any field that a settings file comparison cares about differs. Disp, ChkRate and
/// TuningPwr are left out; floats compare by exact equality.
bool SetsDiffer(const ParameterSet& a, const ParameterSet& b);

/// Where the WorkingSet's values came from as a whole.
enum class SetOrigin {
    Defaults,   ///< the defaults, edited or not: nothing read or loaded since the last reset
    Controller, ///< a complete read of the controller (All Read), or a backup written back
    File,       ///< a settings file loaded or saved
};

/// The three instances of the parameter set and the routines that keep them. WorkingSet is what
/// the editing pages show, DeviceBaseline what the controller is believed to hold, FileBaseline
/// what was last saved to or loaded from a settings file.
class ParameterModel {
public:
    ParameterSet WorkingSet;
    ParameterSet DeviceBaseline;
    ParameterSet FileBaseline;
    /// Set by whoever fills the whole WorkingSet; edits keep it.
    SetOrigin Origin = SetOrigin::Defaults;

    /// Writes the defaults into every field of the WorkingSet; the origin is the defaults.
    void InitWorkingSet();
    /// Forces every field of the WorkingSet into its legal range.
    void NormalizeWorkingSet();

    void SetFileBaseline();
    bool FileChanged() const;
    void SetDeviceBaseline();

    // Per settings group: Copy…Baseline sets the group in the DeviceBaseline from the
    // WorkingSet, …Changed tells whether the two differ in that group.
    void CopyTypeBaseline();
    bool TypeChanged() const;
    void CopyTempBaseline();
    bool TempChanged() const;
    void CopyOutputBaseline();
    bool OutputChanged() const;
    void CopyBuzzerBaseline();
    bool BuzzerChanged() const;
    void CopyWarnSetBaseline();
    bool WarnSetChanged() const;
    void CopyAllTimeBaseline();
    bool AllTimeChanged() const;
    void CopyChkRateBaseline();
    bool ChkRateChanged() const;

    /// One pattern: PRate and PTime of the ten steps of a TYPE and CH. type is clamped to
    /// 0..15 and ch to 0..3.
    void CopyPatternBaseline(int type, int ch);
    bool PatternChanged(int type, int ch) const;
};

} // namespace kt70
