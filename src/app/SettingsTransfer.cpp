// Read, Write and Cancel of the settings page's four groups, and the two switches that go to the
// controller at once (interlock and display mode).
//
// Every transfer runs to its end inside its click, its exchanges on the line's thread: offline
// the link is opened for it and closed after it, online it uses the open link between two
// monitor ticks. A failed exchange, and anything unexpected on the way, ends in the failure
// message and offline; nothing leaves a reaction.

#include "LogCategories.h"
#include "MainWindow.h"
#include "SettingsPage.h"
#include "UiKit.h"
#include "WriteQuestion.h"
#include "comm/Controller.h"
#include "model/DeviceUnits.h"
#include "model/ParameterSet.h"

#include <QLabel>

#include <array>
#include <optional>
#include <span>

namespace kt70 {
namespace {

using LedTimes = std::array<float, kLeds>;
using RawTimes = std::array<int32_t, kLeds>;

// The controller holds an LED time as raw counts, the page as raw / 1000.
int16_t ReadLedTimes(int16_t (Controller::*read)(std::span<int32_t>), Controller& controller,
                     LedTimes& times) {
    RawTimes raw{};
    if ((controller.*read)(raw) != 0) {
        return -1;
    }
    for (int i = 0; i < kLeds; ++i) {
        times[i] = LedTimeFromRaw(raw[i]);
    }
    return 0;
}

// Normalised times always fit; a value that does not (NaN from elsewhere) fails the write
// before anything of the group is sent.
std::optional<RawTimes> ToRaw(const LedTimes& times) {
    RawTimes raw{};
    for (int i = 0; i < kLeds; ++i) {
        const std::optional<int32_t> value = LedTimeToRaw(times[i]);
        if (!value) {
            return std::nullopt;
        }
        raw[i] = *value;
    }
    return raw;
}

} // namespace

// ---- Reactions -------------------------------------------------------------------------------

void SettingsPage::btnReadClick(int group) {
    try {
        ReadSettings(group);
    } catch (...) {
        LogCaught(lcComm, "The settings read");
        FailQuietly(host_.Messages().lblReadMsg4);
    }
}

void SettingsPage::btnWriteClick(int group) {
    try {
        WriteSettings(group);
    } catch (...) {
        LogCaught(lcComm, "The settings write");
        FailQuietly(host_.Messages().lblWriteMsg4);
    }
}

void SettingsPage::btnCancelClick(int group) {
    // Cancel never talks to the controller, so there is nothing to report.
    try {
        CancelSettings(group);
    } catch (...) {
        LogCaught(lcUi, "Cancelling the edits of a settings group");
    }
}

void SettingsPage::btnLockClick() {
    try {
        SwitchInterlock();
    } catch (...) {
        LogCaught(lcComm, "Switching the interlock");
        FailQuietly(host_.Messages().lblWriteMsg4);
    }
}

void SettingsPage::optDispClick(int index) {
    // Refreshing the page must never send the display mode to the controller.
    if (suppressDisp_.IsRaised()) {
        return;
    }
    ReactionRun(Reaction::Disp);
    try {
        SwitchDisplay(index);
    } catch (...) {
        LogCaught(lcComm, "Switching the display");
        FailQuietly(host_.Messages().lblWriteMsg4);
    }
}

void SettingsPage::FailQuietly(const QLabel* message) noexcept {
    try {
        host_.FailTransfer(message);
    } catch (...) {
        LogCaught(lcUi, "Reporting the failed settings transfer");
    }
}

// ---- Transfers -------------------------------------------------------------------------------

void SettingsPage::ReadSettings(int group) {
    if (group < 0 || group >= kGroups) {
        return;
    }
    const MessageLabels& texts = host_.Messages();
    host_.SetStatusText(QString());
    if (!host_.Ask(texts.lblReadMsg1)) {
        return;
    }
    host_.SetStatusText(texts.lblReadMsg2->text());
    if (!host_.OpenLine()) {
        return; // the link has told the operator; the status bar keeps its text
    }
    if (ReadGroup(group) != 0) {
        host_.FailTransfer(texts.lblReadMsg4);
        return;
    }
    host_.CloseLinkIfOffline();
    model_.NormalizeWorkingSet();
    SettingToCtl();
    // The copies follow the normalisation, so the group comes out unmarked.
    CopyGroupBaseline(group);
    MarkGroup(group);
    host_.SetStatusText(texts.lblReadMsg3->text());
}

void SettingsPage::WriteSettings(int group) {
    if (group < 0 || group >= kGroups) {
        return;
    }
    const MessageLabels& texts = host_.Messages();
    host_.SetStatusText(QString());
    // The page shows exactly what is sent before the operator confirms.
    model_.NormalizeWorkingSet();
    SettingToCtl();
    if (!AskToWrite(host_, GroupName(group))) {
        return;
    }
    host_.SetStatusText(texts.lblWriteMsg2->text());
    if (!host_.OpenLine()) {
        return;
    }
    switch (host_.CheckNotOperating()) {
    case frmMain::WriteGuard::Clear:
        break;
    case frmMain::WriteGuard::Refused:
        return; // told and the link closed again; nothing written
    case frmMain::WriteGuard::Failed:
        host_.FailTransfer(texts.lblWriteMsg4);
        return;
    }
    if (WriteGroup(group) != 0) {
        host_.FailTransfer(texts.lblWriteMsg4);
        return;
    }
    host_.CloseLinkIfOffline();
    CopyGroupBaseline(group);
    MarkGroup(group);
    host_.SetStatusText(texts.lblWriteMsg3->text());
    // The groups by their place on the page.
    static constexpr std::array<const char*, kGroups> kGroupWords = {"type", "general", "led-time",
                                                                     "warning"};
    host_.RecordEvent({0, event_word::kSettingsWritten, kGroupWords[static_cast<size_t>(group)]});
}

void SettingsPage::CancelSettings(int group) {
    if (group < 0 || group >= kGroups) {
        return;
    }
    host_.SetStatusText(QString());
    ParameterSet& set = model_.WorkingSet;
    const ParameterSet& base = model_.DeviceBaseline;
    switch (group) {
    case kTypeGroup:
        set.Type = base.Type;
        break;
    case kGeneralGroup:
        set.Temp = base.Temp;
        set.Output = base.Output;
        set.BZ = base.BZ;
        break;
    case kAllTimeGroup:
        set.AllTime = base.AllTime;
        break;
    case kWarnSetGroup:
        set.WarnSet = base.WarnSet;
        break;
    }
    model_.NormalizeWorkingSet();
    SettingToCtl();
    MarkGroup(group);
}

void SettingsPage::SwitchInterlock() {
    const MessageLabels& texts = host_.Messages();
    host_.SetStatusText(QString());
    if (!AskToWrite(host_, Label2->text().trimmed())) {
        return;
    }
    host_.SetStatusText(texts.lblWriteMsg2->text());
    if (!host_.OpenLine()) {
        return;
    }
    // The controller toggles its interlock on every request; the monitor shows the new state.
    if (host_.OnLine([](Controller& controller) -> int16_t {
            return controller.WriteInterlockSwitch(true) != 0 ? -1 : controller.ApplyInterlock();
        }) != 0) {
        host_.FailTransfer(texts.lblWriteMsg4);
        return;
    }
    host_.CloseLinkIfOffline();
    host_.SetStatusText(texts.lblWriteMsg3->text());
    host_.RecordEvent({0, event_word::kSettingsWritten, "interlock-switch"});
}

void SettingsPage::SwitchDisplay(int index) {
    if (!host_.OpenLine()) {
        return;
    }
    if (host_.OnLine(
            [index](Controller& controller) { return controller.WriteDisplayMode(index); }) != 0) {
        host_.FailTransfer(host_.Messages().lblWriteMsg4);
        return;
    }
    host_.CloseLinkIfOffline();
}

// ---- Groups ----------------------------------------------------------------------------------

int16_t SettingsPage::ReadGroup(int group) {
    // The values land in a copy of the WorkingSet, taken over only when the whole group came.
    std::optional<ParameterSet> read =
        host_.OnLine([group, set = model_.WorkingSet](Controller& controller) mutable {
            return ReadGroupInto(controller, group, set) == 0 ? std::optional(set) : std::nullopt;
        });
    if (!read) {
        return -1;
    }
    model_.WorkingSet = std::move(*read);
    return 0;
}

int16_t SettingsPage::WriteGroup(int group) {
    return host_.OnLine([group, set = model_.WorkingSet](Controller& controller) {
        return WriteGroupFrom(controller, group, set);
    });
}

// On the line's thread: one group from the controller into `set`. Each read lands in locals
// first, so a failed read leaves `set` alone.
int16_t SettingsPage::ReadGroupInto(Controller& controller, int group, ParameterSet& set) {
    switch (group) {
    case kTypeGroup: {
        int16_t type = 0;
        if (controller.ReadActiveType(type) != 0) {
            return -1;
        }
        set.Type = type;
        return 0;
    }
    case kGeneralGroup: {
        int16_t temp = 0;
        int16_t output = 0;
        std::array<int16_t, kBuzzers> switches{};
        if (controller.ReadGeneralSettings(temp, output, switches) != 0) {
            return -1;
        }
        set.Temp = temp;
        set.Output = output;
        set.BZ = switches;
        return 0;
    }
    case kAllTimeGroup: {
        LedTimes times{};
        if (ReadLedTimes(&Controller::ReadAccumTimes, controller, times) != 0) {
            return -1;
        }
        set.AllTime = times;
        return 0;
    }
    case kWarnSetGroup: {
        LedTimes times{};
        if (ReadLedTimes(&Controller::ReadReplaceTimes, controller, times) != 0) {
            return -1;
        }
        set.WarnSet = times;
        return 0;
    }
    }
    return -1;
}

// On the line's thread: one group of `set` to the controller. The apply word goes only after
// the group's data was accepted.
int16_t SettingsPage::WriteGroupFrom(Controller& controller, int group, const ParameterSet& set) {
    switch (group) {
    case kTypeGroup:
        if (controller.WriteTypeSelect(set.Type) != 0) {
            return -1;
        }
        return controller.ApplyTypeSelect();
    case kGeneralGroup:
        if (controller.WriteGeneralSettings(set.Temp, set.Output, set.BZ) != 0) {
            return -1;
        }
        return controller.ApplyGeneralSettings();
    case kAllTimeGroup: {
        const std::optional<RawTimes> raw = ToRaw(set.AllTime);
        if (!raw || controller.WriteAccumTimes(*raw) != 0) {
            return -1;
        }
        return controller.ApplyAccumTimes();
    }
    case kWarnSetGroup: {
        const std::optional<RawTimes> raw = ToRaw(set.WarnSet);
        if (!raw || controller.WriteReplaceTimes(*raw) != 0) {
            return -1;
        }
        return controller.ApplyReplaceTimes();
    }
    }
    return -1;
}

void SettingsPage::CopyGroupBaseline(int group) {
    switch (group) {
    case kTypeGroup:
        model_.CopyTypeBaseline();
        break;
    case kGeneralGroup:
        model_.CopyTempBaseline();
        model_.CopyOutputBaseline();
        model_.CopyBuzzerBaseline();
        break;
    case kAllTimeGroup:
        model_.CopyAllTimeBaseline();
        break;
    case kWarnSetGroup:
        model_.CopyWarnSetBaseline();
        break;
    }
}

QString SettingsPage::GroupName(int group) const {
    switch (group) {
    case kTypeGroup:
        return lblType->text().trimmed();
    case kGeneralGroup:
        return lblTempUnit->text().trimmed() + QStringLiteral(" / ") + lblOutput->text().trimmed() +
               QStringLiteral(" / ") + lblBZ->text().trimmed();
    case kAllTimeGroup:
        return lblAllTimeSet->text().trimmed();
    case kWarnSetGroup:
        return lblTimeSet->text().trimmed();
    }
    return QString();
}

void SettingsPage::MarkGroup(int group) {
    switch (group) {
    case kTypeGroup:
        ui::MarkChanged(lblType, model_.TypeChanged());
        break;
    case kGeneralGroup:
        ui::MarkChanged(lblTempUnit, model_.TempChanged());
        ui::MarkChanged(lblOutput, model_.OutputChanged());
        ui::MarkChanged(lblBZ, model_.BuzzerChanged());
        break;
    case kAllTimeGroup:
        ui::MarkChanged(lblAllTimeSet, model_.AllTimeChanged());
        break;
    case kWarnSetGroup:
        ui::MarkChanged(lblTimeSet, model_.WarnSetChanged());
        break;
    }
    MarkFields();
}

} // namespace kt70
