#pragma once

#include "QuietScope.h"

#include <QFrame>

#include <array>
#include <cstdint>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabBar;

namespace kt70 {

class frmMain;
class Controller;
class ParameterModel;
struct ParameterSet;
struct MonitorSnapshot;

/// The settings page's controls, by their names.
/// Only the page sets them; the tests and the tools look at them through Ui().
struct SettingsControls {
    QTabBar* tbsSet = nullptr;
    std::array<QFrame*, 3> fraSet{}; ///< fraSet(1), fraSet(2); index 0 unused

    // "設定1"
    QLabel* lblType = nullptr;
    QComboBox* cmbType = nullptr;
    QLabel* lblDisp = nullptr;
    std::array<QRadioButton*, 3> optDisp{};
    QLabel* Label2 = nullptr; ///< "INTERLOCK"
    QPushButton* btnLock = nullptr;
    QLabel* lblMoniLock = nullptr;
    QLabel* lblAllTimeSet = nullptr;
    std::array<QLineEdit*, 4> txtAllTime{};

    // "設定2"
    QLabel* lblTempUnit = nullptr;
    std::array<QRadioButton*, 2> optTemp{};
    QLabel* lblOutput = nullptr;
    std::array<QRadioButton*, 2> optOutput{};
    QLabel* lblBZ = nullptr;
    std::array<QCheckBox*, 12> chkBZ{};
    QLabel* lblTimeSet = nullptr;
    std::array<QLineEdit*, 4> txtWarnSet{};

    /// Read, Write, Cancel of the groups 0 TYPE, 1 general settings, 2 accumulated times,
    /// 3 replacement times.
    std::array<QPushButton*, 4> btnRead{};
    std::array<QPushButton*, 4> btnWrite{};
    std::array<QPushButton*, 4> btnCancel{};
};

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

    /// The transfer groups, by the index of their Read, Write and Cancel buttons.
    enum Group { kTypeGroup = 0, kGeneralGroup = 1, kAllTimeGroup = 2, kWarnSetGroup = 3 };
    static constexpr int kGroups = 4;
    /// On the line's thread: one group from the controller into `set`, or from `set` to it.
    static int16_t ReadGroupInto(Controller& controller, int group, ParameterSet& set);
    static int16_t WriteGroupFrom(Controller& controller, int group, const ParameterSet& set);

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
    int16_t ReadGroup(int group);
    /// Sends the group's WorkingSet values, then its apply word.
    int16_t WriteGroup(int group);
    void CopyGroupBaseline(int group);
    void MarkGroup(int group);
    /// Marks every field whose value differs from the DeviceBaseline (FieldMarks.cpp).
    void MarkFields();
    /// What a write of the group is called in its question: the captions of its group.
    QString GroupName(int group) const;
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
