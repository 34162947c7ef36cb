#pragma once

#include <QFrame>

#include <array>

class QGroupBox;
class QLabel;
class QPushButton;

namespace kt70 {

class frmMain;
struct MonitorSnapshot;

/// The monitor page's controls, by their names.
/// Only the page sets them; the tests and the tools look at them through Ui().
struct MonitorControls {
    /// The LED state legend, indexed by LedState: lblSamp(0) "未接続", (1) "接続",
    /// (2) "照射中", (3) the second warning, (4) "温度警告". The display takes the LED colours
    /// from these swatches.
    std::array<QLabel*, 5> lblSamp{};
    QGroupBox* Frame6 = nullptr;          ///< Frame6(0) "LED状態"
    std::array<QLabel*, 5> lblSampText{}; ///< the swatches' captions, Label44(0)...
    QLabel* lblNowType = nullptr;
    std::array<QLabel*, 4> lblStat{}; ///< lblStat(0..3) "CH1".."CH4"
    std::array<QLabel*, 4> lblStep{};
    std::array<QLabel*, 4> lblTime{};
    std::array<QLabel*, 4> lblMRate{};
    QLabel* lblTemp1 = nullptr;       ///< row caption "現在温度(C)"
    std::array<QLabel*, 4> lblTemp{}; ///< lblTemp(0..3)
    std::array<QLabel*, 4> lblWarnSet{};
    std::array<QLabel*, 4> lblWarn{};
    std::array<QLabel*, 4> lblErr{}; ///< lblErr(0..3)
    std::array<QLabel*, 4> lblAllTime{};
    std::array<QLabel*, 5> lblReady{};      ///< above ALL and START1..START4
    std::array<QPushButton*, 5> btnStart{}; ///< ALL, START1..START4
    QPushButton* btnStop = nullptr;         ///< btnStop(0)
    std::array<QPushButton*, 4> btnCH{};    ///< btnCH(4..7)
    std::array<QLabel*, 4> lblCH{};         ///< lblCH(4..7)
    QPushButton* btnReset = nullptr;        ///< btnReset(0)
    QPushButton* btnMsg = nullptr;          ///< btnMsg(0)

    // Row captions of the channel table.
    QLabel* Label28 = nullptr;        ///< Label28(0) "STEP"
    QLabel* Label29 = nullptr;        ///< Label29(0) "TIME"
    QLabel* Label30 = nullptr;        ///< Label30(0) "UV.PWR"
    QLabel* Label47WarnSet = nullptr; ///< Label47(4) "交換設定時間"
    QLabel* Label47Warn = nullptr;    ///< Label47(2) "交換残り時間"
    QLabel* Label46 = nullptr;        ///< Label46(1) "ERROR No."
    QLabel* Label23 = nullptr;        ///< Label23(0) "累積照射時間"

    QGroupBox* fraEmission = nullptr; ///< "EMISSION"
    QGroupBox* fraChSelect = nullptr; ///< "CH SELECT", fraChSelect(1)
};

/// The monitor page Frame(4) "AUTO", reachable online only: the live state of the four
/// channels, the EMISSION buttons and the channel selection.
class MonitorPage : public QFrame, private MonitorControls {
    Q_OBJECT
public:
    MonitorPage(frmMain& host, QWidget* parent);

    /// The page's controls, to look at.
    const MonitorControls& Ui() const { return *this; }

    /// The page's part of the online and offline presentations.
    void SetOnline(bool online);

    /// The page's part of a status read: the TYPE, the channel table, the lamps of the legend's
    /// states, the START buttons of irradiating channels, the selection and the READY lamps.
    void ShowSnapshot(const MonitorSnapshot& s);

private:
    void BuildLegend();
    void BuildTable();
    void BuildEmission();
    void BuildChannelSelect();
    /// Every reaction of the page's controls is wired here.
    void Connect();

    frmMain& host_;
};

} // namespace kt70
