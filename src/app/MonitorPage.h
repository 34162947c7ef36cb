#pragma once

#include <QFrame>

#include <array>

class QLabel;
class QPushButton;

namespace kt70 {

class frmMain;

/// The monitor page Frame(4) "AUTO", reachable online only: the live state of the four
/// channels, the EMISSION buttons and the channel selection.
class MonitorPage : public QFrame {
    Q_OBJECT
public:
    MonitorPage(frmMain& host, QWidget* parent);

    /// The page's part of the online and offline presentations.
    void SetOnline(bool online);

    std::array<QLabel*, 5> lblSamp{}; ///< the LED state legend: lblSamp(0), (1), (2), (4)
    QLabel* lblNowType = nullptr;
    std::array<QLabel*, 4> lblStat{};    ///< lblStat(0..3) "CH1".."CH4"
    std::array<QLabel*, 4> lblStep{};
    std::array<QLabel*, 4> lblTime{};
    std::array<QLabel*, 4> lblMRate{};
    QLabel* lblTemp1 = nullptr;          ///< row caption "現在温度(C)"
    std::array<QLabel*, 4> lblTemp{};    ///< lblTemp(0..3)
    std::array<QLabel*, 4> lblWarnSet{};
    std::array<QLabel*, 4> lblWarn{};
    std::array<QLabel*, 4> lblErr{};     ///< lblErr(0..3)
    std::array<QLabel*, 4> lblAllTime{};
    std::array<QLabel*, 5> lblReady{};   ///< above ALL and START1..START4
    std::array<QPushButton*, 5> btnStart{}; ///< ALL, START1..START4
    QPushButton* btnStop = nullptr;      ///< btnStop(0)
    std::array<QPushButton*, 4> btnCH{}; ///< btnCH(4..7)
    std::array<QLabel*, 4> lblCH{};      ///< lblCH(4..7)
    QPushButton* btnReset = nullptr;     ///< btnReset(0)
    QPushButton* btnMsg = nullptr;       ///< btnMsg(0)

private:
    frmMain& host_;
};

} // namespace kt70
