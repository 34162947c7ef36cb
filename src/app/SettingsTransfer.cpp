// Read, Write and Cancel of the settings page's four groups, and the two switches that go to the
// controller at once (interlock and display mode). What differs from group to group is
// described once, in SettingsPageGroups.cpp; the bodies here are the same for every group.
//
// Every transfer runs to its end inside its click, its exchanges on the line's thread: offline
// the link is opened for it and closed after it, online it uses the open link between two
// monitor ticks. A failed exchange, and anything unexpected on the way, ends in the failure
// message and offline; nothing leaves a reaction.

#include "LogCategories.h"
#include "MainWindow.h"
#include "SettingsPage.h"
#include "SettingsPageGroups.h"
#include "UiKit.h"
#include "WriteQuestion.h"
#include "comm/Controller.h"
#include "model/ParameterSet.h"

#include <QLabel>
#include <QStringList>

#include <optional>

namespace kt70 {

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
    const SettingsPageGroup* const g = FindSettingsPageGroup(group);
    if (g == nullptr) {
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
    if (ReadGroup(*g) != 0) {
        host_.FailTransfer(texts.lblReadMsg4);
        return;
    }
    host_.CloseLinkIfOffline();
    model_.NormalizeWorkingSet();
    SettingToCtl();
    // The copies follow the normalisation, so the group comes out unmarked.
    CopyGroupBaseline(*g);
    MarkGroup(*g);
    host_.SetStatusText(texts.lblReadMsg3->text());
}

void SettingsPage::WriteSettings(int group) {
    const SettingsPageGroup* const g = FindSettingsPageGroup(group);
    if (g == nullptr) {
        return;
    }
    const MessageLabels& texts = host_.Messages();
    host_.SetStatusText(QString());
    // The page shows exactly what is sent before the operator confirms.
    model_.NormalizeWorkingSet();
    SettingToCtl();
    if (!AskToWrite(host_, GroupName(*g))) {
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
    if (WriteGroup(*g) != 0) {
        host_.FailTransfer(texts.lblWriteMsg4);
        return;
    }
    host_.CloseLinkIfOffline();
    CopyGroupBaseline(*g);
    MarkGroup(*g);
    host_.SetStatusText(texts.lblWriteMsg3->text());
    host_.RecordEvent({0, event_word::kSettingsWritten, g->eventWord});
}

void SettingsPage::CancelSettings(int group) {
    const SettingsPageGroup* const g = FindSettingsPageGroup(group);
    if (g == nullptr) {
        return;
    }
    host_.SetStatusText(QString());
    g->copyFields(model_.DeviceBaseline, model_.WorkingSet);
    model_.NormalizeWorkingSet();
    SettingToCtl();
    MarkGroup(*g);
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

int16_t SettingsPage::ReadGroup(const SettingsPageGroup& group) {
    // The values land in a copy of the WorkingSet, taken over only when the whole group came.
    std::optional<ParameterSet> read =
        host_.OnLine([from = group.read, set = model_.WorkingSet](Controller& controller) mutable {
            return from(controller, set) == 0 ? std::optional(set) : std::nullopt;
        });
    if (!read) {
        return -1;
    }
    model_.WorkingSet = std::move(*read);
    return 0;
}

int16_t SettingsPage::WriteGroup(const SettingsPageGroup& group) {
    return host_.OnLine([to = group.write, set = model_.WorkingSet](Controller& controller) {
        return to(controller, set);
    });
}

void SettingsPage::CopyGroupBaseline(const SettingsPageGroup& group) {
    group.copyFields(model_.WorkingSet, model_.DeviceBaseline);
}

QString SettingsPage::GroupName(const SettingsPageGroup& group) const {
    QStringList captions;
    for (const GroupCaption& caption : group.captions) {
        captions << (Ui().*caption.label)->text().trimmed();
    }
    return captions.join(QStringLiteral(" / "));
}

void SettingsPage::MarkCaptions(const SettingsPageGroup& group) {
    for (const GroupCaption& caption : group.captions) {
        ui::MarkChanged(Ui().*caption.label, (model_.*caption.changed)());
    }
}

void SettingsPage::MarkGroup(const SettingsPageGroup& group) {
    MarkCaptions(group);
    MarkFields();
}

} // namespace kt70
