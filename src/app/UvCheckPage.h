#pragma once

#include <QFrame>

#include <array>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabBar;

namespace kt70 {

class frmMain;
struct MonitorSnapshot;

/// The UV check page's controls, by their names.
/// Only the page sets them; the tests and the tools look at them through Ui().
struct UvCheckControls {
    // Whole page. Control arrays keep the indexes they share with the monitor page.
    std::array<QLabel*, 5> lblSamp{};     ///< lblSamp(10..14), indexed by LedState
    QGroupBox* Frame6 = nullptr;          ///< Frame6(2) "LED状態"
    std::array<QLabel*, 5> lblSampText{}; ///< the swatches' captions, Label44(2)...
    QLabel* lblNowType2 = nullptr;
    std::array<QLabel*, 4> lblStat{};    ///< lblStat(8..11)
    QLabel* lblTemp3 = nullptr;          ///< row caption "現在温度"
    std::array<QLabel*, 4> lblTemp{};    ///< lblTemp(8..11)
    QLabel* Label46 = nullptr;           ///< Label46(2), row caption "ERROR No."
    std::array<QLabel*, 4> lblErr{};     ///< lblErr(8..11)
    QGroupBox* fraChSelect = nullptr;    ///< "CH SELECT", fraChSelect(0)
    std::array<QPushButton*, 4> btnCH{}; ///< btnCH(0..3)
    std::array<QLabel*, 4> lblCH{};      ///< lblCH(0..3)
    QPushButton* btnReset = nullptr;     ///< btnReset(1)
    QPushButton* btnMsg = nullptr;       ///< btnMsg(2)
    QTabBar* tbsChk = nullptr;
    std::array<QFrame*, 3> fraChk{}; ///< fraChk(1), fraChk(2); index 0 unused

    // "測定"
    QLabel* lblChkRate = nullptr;      ///< blank backing label of the two captions
    QLabel* lblChkRate1 = nullptr;     ///< "設定強度"
    QLabel* lblChkRate2 = nullptr;     ///< "(1-100%)"
    std::array<QLabel*, 4> lblChkCh{}; ///< "CH1".."CH4" above the boxes
    std::array<QLineEdit*, 4> txtChkRate{};
    QPushButton* btnChkRate = nullptr;
    QLabel* Label53 = nullptr; ///< "測定値"
    QLabel* lblChkMon = nullptr;
    QPushButton* btnChk = nullptr;
    QPushButton* btnStop = nullptr; ///< btnStop(1)

    // "ｷｬﾘﾌﾞﾚｰｼｮﾝ"
    std::array<QLabel*, 10> lblTuningStep{}; ///< "STEP1".."STEP10"
    QLabel* Label57 = nullptr;               ///< "設定強度"
    QLabel* Label35 = nullptr;               ///< "測定値"
    QLabel* Label37 = nullptr;               ///< "ｷｬﾘﾌﾞﾚｰｼｮﾝ強度"
    std::array<QLineEdit*, 10> txtTuningPwr{};
    std::array<QLabel*, 10> lblTuningMonPwr{};
    std::array<QLabel*, 10> lblTuningMonRate{};
    QPushButton* btnTuningWrite = nullptr;
    QPushButton* btnTuning = nullptr;
    QPushButton* btnStopTuning = nullptr; ///< btnStop(2)

    /// "Low  Range" 0 and 2, "High Range" 1 and 3.
    std::array<QPushButton*, 4> btnChgRange{};
};

/// The UV check page Frame(3) "UV.CHK", reachable online only: channel state, temperature and
/// error per channel, channel selection, and the sub-pages "測定" (UV check) and
/// "ｷｬﾘﾌﾞﾚｰｼｮﾝ" (calibration).
class UvCheckPage : public QFrame, private UvCheckControls {
    Q_OBJECT
public:
    UvCheckPage(frmMain& host, QWidget* parent);

    /// The page's controls, to look at.
    const UvCheckControls& Ui() const { return *this; }

    /// ChkRate and TuningPwr of the WorkingSet into the boxes.
    void UvChkToCtl();
    /// The boxes into ChkRate and TuningPwr, without range checks.
    void CtlToUvChk();
    /// The page's part of the online and offline presentations.
    void SetOnline(bool online);
    /// Both sub-pages at `topLeft` of the page, in pixels, the first one shown.
    void PlaceSubPages(const QPoint& topLeft);

    /// The reactions of btnChkRate (the check intensities) and btnTuningWrite (the calibration
    /// targets); the monitor tick calls them too when it starts a check or a calibration. They
    /// report their own failures (offline, "通信異常です。").
    void ChkRateWrite();
    void TuningWrite();
    /// The page's part of a status read: TYPE, temperatures, errors and lamps of the channels,
    /// the measured intensities, the START buttons of the running mode and the targets that may
    /// be edited.
    void ShowSnapshot(const MonitorSnapshot& s);

    /// A CH button of either page: btnCH(0..3) here, btnCH(4..7) on the monitor page. Toggles
    /// the channel in the selection the last status read showed.
    void ChannelSelectClicked(int k);

private:
    void BuildLegend();
    void BuildTable();
    void BuildChannelSelect();
    void BuildSubPages();
    void BuildCheckSubPage(QFrame* page);
    void BuildTuningSubPage(QFrame* page);
    /// Every reaction of the page's controls is wired here.
    void Connect();

    /// Shows the sub-page of tab `tab` (0-based) and hides the other.
    void ShowCheckSubPage(int tab);

    /// btnChgRange(k): the sensor range, low for k = 0 and 2, high for 1 and 3.
    void ChgRangeClicked(int k);
    /// Boxes into the WorkingSet, normalised, shown again: the boxes show what is kept.
    void EditCycle();
    void txtChkRateLostFocus();
    void txtTuningPwrLostFocus();
    /// The three labels of the check intensities, highlighted or not, as one block.
    void MarkChkRate(bool changed);
    /// Runs a command on the controller; a result other than 0 or any exception takes the
    /// window offline with "通信異常です。". True when the command succeeded.
    template <typename Command> bool RunCommand(Command&& command);

    frmMain& host_;
};

} // namespace kt70
