#pragma once

// Qt classes only by name, so what needs the controls' names stays free of Qt's headers.

#include <array>

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabBar;

namespace kt70 {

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

} // namespace kt70
