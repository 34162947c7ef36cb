// Saves a picture of every page and sub-page of the main window, with the Japanese language
// file, for looking at the layout: kt70-page-screenshots [--zoom PERCENT] OUTPUT_DIR
// [LANGUAGE_FILE]; --zoom shows the main window at one of its zoom steps (100, 125, 150, 200)
// whatever the screen's size. Then the
// main window online with the in-process simulator: the alarm banner (CH1 and CH3 irradiating,
// a warning on CH3, an error on CH2, CH4 unplugged) and, after a refused status read, the fault
// banner with its automatic tries; the communication log after those exchanges, the port dialog
// with the serial devices of this machine, and the trend with ten minutes of made-up status
// reads and half a minute offline; last the preview of a bulk write of a recipe file over what
// the controller holds.

#include "CommLogWindow.h"
#include "FaultBanner.h"
#include "Localization.h"
#include "MainWindow.h"
#include "MonitorCycle.h"
#include "MonitorPage.h"
#include "PortDialog.h"
#include "SettingsPage.h"
#include "TrendWindow.h"
#include "UiKit.h"
#include "UvCheckPage.h"
#include "WritePreviewWindow.h"
#include "comm/FailureText.h"
#include "model/IniFile.h"
#include "sim/LoopbackPort.h"
#include "sim/SimController.h"

#include <QApplication>
#include <QDir>
#include <QPushButton>
#include <QStringList>
#include <QStyleFactory>
#include <QTabBar>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>

namespace {

// Ten minutes of status reads for the trend: CH1 irradiates at stepped power, CH2 and CH4 at
// steady ones, CH3 stays idle; the LED of CH4 is unplugged for a minute, and the console is
// offline for half a minute after a tick without a reply. The LEDs warm towards the ambient
// temperature plus 0.3 degrees per percent of power.
void FeedTrend(kt70::frmTrend& trend, kt70::WallClock::time_point end) {
    constexpr int kTicks = 10 * 60 * 2;
    constexpr double kAmbient = 24.0;
    constexpr double kTimeConstantTicks = 120; // one minute
    constexpr int kOfflineFrom = 7 * 120 + 40; // 7:20
    std::array<double, 4> temperature;
    temperature.fill(kAmbient);
    for (int n = 0; n < kTicks; ++n) {
        const int minute = n / 120;
        kt70::MonitorSnapshot s;
        s.Rate[0] = static_cast<int16_t>(minute < 1   ? 0
                                         : minute < 3 ? 40
                                         : minute < 5 ? 70
                                         : minute < 8 ? 100
                                                      : 0);
        s.Rate[1] = static_cast<int16_t>(minute < 2 ? 0 : minute < 9 ? 60 : 0);
        s.Rate[3] = static_cast<int16_t>(minute < 3 || minute == 6 ? 0 : 25);
        for (size_t ch = 0; ch < 4; ++ch) {
            const double target = kAmbient + 0.3 * s.Rate[ch];
            temperature[ch] += (target - temperature[ch]) / kTimeConstantTicks;
            const double wobble = 0.15 * std::sin(n / 23.0 + static_cast<double>(ch));
            s.Temperature[ch] = static_cast<int16_t>(std::lround(10 * (temperature[ch] + wobble)));
            s.StatusFlags[kt70::snapshot_flag::kConnected + ch] = 1;
        }
        if (minute == 6) {
            s.StatusFlags[kt70::snapshot_flag::kConnected + 3] = 0;
        }
        const kt70::WallClock::time_point time = end - (kTicks - 1 - n) * kt70::TrendBuffer::kTick;
        if (n == kOfflineFrom) {
            trend.WentOffline(
                time, QString::fromStdString(kt70::FailureReason(kt70::ControllerError::NoReply)));
        }
        if (n < kOfflineFrom || n >= kOfflineFrom + 60) {
            trend.Append(time, s);
        }
    }
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    int zoom = 100;
    QStringList arguments = QApplication::arguments().mid(1);
    if (arguments.size() >= 2 && arguments[0] == QLatin1String("--zoom")) {
        zoom = arguments[1].toInt();
        arguments = arguments.mid(2);
    }
    if (arguments.isEmpty() || std::find(std::begin(kt70::kZoomSteps), std::end(kt70::kZoomSteps),
                                         zoom) == std::end(kt70::kZoomSteps)) {
        std::fprintf(stderr, "usage: %s [--zoom 100|125|150|200] OUTPUT_DIR [LANGUAGE_FILE]\n",
                     argv[0]);
        return 2;
    }
    const QString out = arguments[0];
    QDir().mkpath(out);

    kt70::ProgramPaths paths;
    paths.programDir = out.toStdString();
    paths.iniPath = (out + QStringLiteral("/BrivonKT70.ini")).toStdString();
    paths.languagePath =
        arguments.size() > 1 ? arguments[1].toLocal8Bit().toStdString() : KT70_LANGUAGE_FILE;

    kt70::InstallFontSubstitutions();
    kt70::ui::ApplyConsolePalette();
    kt70::SimController sim(kt70::SimOptions{.noisePercent = 0});
    kt70::LoopbackPort port(sim, kt70::LoopbackPort::Options{.anyDevice = true});
    kt70::SerialLink link(port);
    kt70::ExchangeLog exchanges;
    exchanges.Attach(link);
    kt70::Controller controller(link);
    kt70::ParameterModel model;
    kt70::SettingsDocument document(model);
    kt70::AppConfig config(paths.iniPath);
    const kt70::LanguageFile language(paths.languagePath);
    kt70::ConsoleServices services{link,   controller, model,    document,
                                   config, paths,      language, &exchanges};
    kt70::frmMain window(services);
    window.SetMessageFunction([](const QString&, int, int) { return 1; });
    // The pictures show the zoom asked for, not what this machine's screen would hold.
    window.SetScreenAreaFunction([] { return QRect(0, 0, 8000, 6000); });
    window.show();
    window.SetZoom(zoom);

    auto save = [&](const QString& name) {
        QApplication::processEvents();
        window.grab().save(out + QLatin1Char('/') + name + QStringLiteral(".png"));
    };
    // The monitor and UV check pages belong to the online strip.
    window.Ui().tbsMenu[1]->hide();
    window.Ui().tbsMenu[0]->show();
    for (int page = 1; page <= 4; ++page) {
        window.Ui().tbsMenu[0]->blockSignals(true);
        window.Ui().tbsMenu[0]->setCurrentIndex(page - 1);
        window.Ui().tbsMenu[0]->blockSignals(false);
        for (int k = 1; k <= 4; ++k) {
            window.Ui().Frame[k]->setVisible(k == page);
        }
        if (page == 1 && window.settingsPage()->Ui().tbsSet != nullptr) {
            for (int sub = 1; sub <= 2; ++sub) {
                window.settingsPage()->Ui().tbsSet->setCurrentIndex(sub - 1);
                for (int k = 1; k <= 2; ++k) {
                    window.settingsPage()->Ui().fraSet[k]->setVisible(k == sub);
                }
                save(QStringLiteral("page1_sub%1").arg(sub));
            }
        } else if (page == 3 && window.uvCheckPage()->Ui().tbsChk != nullptr) {
            for (int sub = 1; sub <= 2; ++sub) {
                window.uvCheckPage()->Ui().tbsChk->setCurrentIndex(sub - 1);
                for (int k = 1; k <= 2; ++k) {
                    window.uvCheckPage()->Ui().fraChk[k]->setVisible(k == sub);
                }
                save(QStringLiteral("page3_sub%1").arg(sub));
            }
        } else {
            save(QStringLiteral("page%1").arg(page));
        }
    }

    // Online: two channels irradiate, then alarms come; then a refused request takes the console
    // offline, and it tries to go online again by itself. The communication log shows it all.
    auto tick = [&window] {
        window.Cycle().Tick();
        window.Line().Settle();
    };
    if (window.settingsPage()->Ui().tbsSet != nullptr) {
        // The settings page as offline shows it first.
        window.settingsPage()->Ui().tbsSet->setCurrentIndex(0);
        for (int k = 1; k <= 2; ++k) {
            window.settingsPage()->Ui().fraSet[k]->setVisible(k == 1);
        }
    }
    kt70::WriteIniValue(paths.iniPath, "Comm", "Reconnect", "1");
    window.Ui().mnuBkCommOnLine->trigger();
    tick();
    for (size_t ch : {1u, 3u}) {
        window.monitorPage()->Ui().btnStart[ch]->click();
        tick();
    }
    for (const char* command : {"warn 3 temp", "error 2 E50", "disconnect 4"}) {
        port.Command(command);
    }
    tick();
    save(QStringLiteral("alarm-banner"));
    port.Faults().Set(kt70::ReplyFault::NoDollar);
    tick();
    window.faultBanner()->RetryNow();
    save(QStringLiteral("fault-banner"));
    window.ShowCommLog();
    window.CommLog()->resize(900, 320);
    QApplication::processEvents();
    window.CommLog()->grab().save(out + QStringLiteral("/comm-log.png"));

    kt70::frmSetting ports(&window, window.PortNumber(), config, language);
    ports.show();
    QApplication::processEvents();
    ports.grab().save(out + QStringLiteral("/port-dialog.png"));
    window.ShowTrend();
    FeedTrend(*window.Trend(), kt70::WallClock::now());
    window.Trend()->SetSpan(std::chrono::minutes(10));
    window.Trend()->resize(900, 600);
    QApplication::processEvents();
    window.Trend()->grab().save(out + QStringLiteral("/trend.png"));

    // A recipe for TYPE 2 over a controller that holds 100 % for CON on every channel.
    kt70::ParameterSet controllerHolds;
    for (auto& channel : controllerHolds.PRate[2]) {
        channel.fill(0);
        channel[0] = 100;
    }
    for (auto& channel : controllerHolds.PTime[2]) {
        channel.fill(0);
        channel[0] = kt70::kContinuous;
    }
    kt70::ParameterSet recipe = controllerHolds;
    recipe.Type = 2;
    recipe.Output = 1;
    recipe.WarnSet[0] = 1500;
    for (size_t ch : {0u, 2u}) {
        recipe.PRate[2][ch][0] = 60;
        recipe.PTime[2][ch][0] = 5;
        recipe.PRate[2][ch][1] = 100;
        recipe.PTime[2][ch][1] = 12.5f;
    }
    kt70::frmWritePreview preview(&window, language, QStringLiteral("line3.bk7"),
                                  kt70::CompareParameterSets(controllerHolds, recipe));
    preview.show();
    QApplication::processEvents();
    preview.grab().save(out + QStringLiteral("/write-preview.png"));

    std::printf("saved to %s\n", qPrintable(out));
    return 0;
}
