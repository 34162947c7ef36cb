#pragma once

#include "QuietScope.h"
#include "SettingsControls.h"

#include <QFrame>

#include <array>
#include <cstdint>

class QButtonGroup;
class QLabel;

namespace kt70 {

class frmMain;
class ParameterModel;
struct MonitorSnapshot;
struct SettingsPageGroup;

/// The settings page Frame(1) "動作設定" with its sub-pages "設定1" (TYPE, display switch,
/// interlock, accumulated irradiation time) and "設定2" (temperature unit, output mode, buzzer
/// switches, LED replacement time).
class SettingsPage : public QFrame, private SettingsControls {
    Q_OBJECT
public:
    SettingsPage(frmMain& host, QWidget* parent);

    /// The page's controls, to look at.
    const SettingsControls& Ui() const { return *this; }

    /// Every control of the page from the WorkingSet, with the controls' own reactions
    /// suppressed.
    void SettingToCtl();
    /// Every control of the page into the WorkingSet, without range checks.
    void CtlToSetting();
    /// The page's part of the online and offline presentations.
    void SetOnline(bool online);
    /// Shows the change marks of the page's groups against the DeviceBaseline.
    void MarkGroups();
    /// cmbType offers TYPE 0..last, filled without the list's reaction.
    void FillTypeList(int last);
    /// Both sub-pages at `topLeft` of the page, in pixels, the first one shown.
    void PlaceSubPages(const QPoint& topLeft);
    /// The page's part of a status read: the interlock lamp.
    void ShowSnapshot(const MonitorSnapshot& s);

private:
    /// The reactions that a refresh of the page must not run.
    enum class Reaction { Type, Temp, Output, Buzzer, Disp, WarnSet, AllTime, Count };

    void BuildFirstSubPage(QFrame* page);
    void BuildSecondSubPage(QFrame* page);
    void Connect();

    void ShowSubPage(int tab);
    /// Selects the item of cmbType that holds `type`; a TYPE the list lacks gets an extra item.
    void SelectType(int type);

    // ---- Editing (SettingsPage.cpp) ----
    /// Whole page into the WorkingSet, into its ranges, and shown again.
    void EditCycle();
    void cmbTypeClick();
    void optTempClick();
    void optOutputClick();
    void chkBZClick();
    void txtWarnSetChange();
    void txtAllTimeChange();
    void txtWarnSetLostFocus();
    void txtAllTimeLostFocus();
    /// Counts a reaction that got past its suppress flag.
    void ReactionRun(Reaction reaction);

    // ---- Transfers with the controller (SettingsTransfer.cpp) ----
    void btnReadClick(int group);
    void btnWriteClick(int group);
    void btnCancelClick(int group);
    void btnLockClick();
    void optDispClick(int index);

    void ReadSettings(int group);
    void WriteSettings(int group);
    void CancelSettings(int group);
    void SwitchInterlock();
    void SwitchDisplay(int index);
    /// Reads the group from the controller into the WorkingSet; stores nothing on failure.
    int16_t ReadGroup(const SettingsPageGroup& group);
    /// Sends the group's WorkingSet values, then its apply word.
    int16_t WriteGroup(const SettingsPageGroup& group);
    /// The group's fields of the DeviceBaseline from the WorkingSet.
    void CopyGroupBaseline(const SettingsPageGroup& group);
    /// Marks the group's captions by the model's comparisons.
    void MarkCaptions(const SettingsPageGroup& group);
    /// The group's captions, then every field.
    void MarkGroup(const SettingsPageGroup& group);
    /// Marks every field whose value differs from the DeviceBaseline (FieldMarks.cpp).
    void MarkFields();
    /// What a write of the group is called in its question: the captions of its group.
    QString GroupName(const SettingsPageGroup& group) const;
    /// The end of a failed transfer, which must not throw either.
    void FailQuietly(const QLabel* message) noexcept;

    frmMain& host_;
    /// The model outlives the window, so reactions that only edit (a box losing the focus
    /// while the window is being torn down) never call into the window.
    ParameterModel& model_;
    QButtonGroup* grpTemp_ = nullptr;
    QButtonGroup* grpOutput_ = nullptr;
    QButtonGroup* grpDisp_ = nullptr;
    QButtonGroup* grpBZ_ = nullptr; ///< not exclusive: only gathers the boxes' signals

    // Raised while the page sets its own controls (SettingToCtl, FillTypeList), so that does
    // not run their reactions.
    QuietFlag suppressType_;
    QuietFlag suppressTemp_;
    QuietFlag suppressOutput_;
    QuietFlag suppressBuzzer_;
    QuietFlag suppressDisp_;
    QuietFlag suppressLedTime_; ///< both rows of LED time boxes

    std::array<int, static_cast<int>(Reaction::Count)> reactionsRun_{};

    friend class SettingsPageProbe; // lets the tests see which reactions ran
};

} // namespace kt70
