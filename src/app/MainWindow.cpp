#include "MainWindow.h"

#include "AboutBox.h"
#include "AlarmBanner.h"
#include "BannerArea.h"
#include "BulkTransferActions.h"
#include "CommLogWindow.h"
#include "ErrorListWindow.h"
#include "EventLogWindow.h"
#include "FaultBanner.h"
#include "FileMenu.h"
#include "Localization.h"
#include "LogCategories.h"
#include "MessageBox.h"
#include "MonitorCycle.h"
#include "MonitorPage.h"
#include "PatternPage.h"
#include "ReasonText.h"
#include "SettingsPage.h"
#include "SnapshotDisplay.h"
#include "StatusBarFit.h"
#include "TrendWindow.h"
#include "UiKit.h"
#include "UvCheckPage.h"
#include "comm/BulkTransfer.h"
#include "comm/FailureText.h"
#include "comm/SerialDevices.h"
#include "model/AppConfig.h"
#include "model/PortNames.h"
#include "record/RecordTime.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeySequence>
#include <QMenuBar>
#include <QSettings>
#include <QStatusBar>
#include <QTabBar>

#include <optional>

namespace kt70 {
namespace {

// Designed sizes, in twips.
constexpr int kWindowWidth = 6980;
constexpr int kWindowHeight = 8360;
constexpr int kPageTop = 360;
constexpr int kPageLeft = 120;
constexpr int kPageWidth = 6555;
constexpr int kPageHeight = 7050;
constexpr int kSubPageLeft = 50;
constexpr int kSettingsSubPageTop = 360;
constexpr int kCheckSubPageTop = 2400;

constexpr int kMonitorInterval = 500;  // ms
constexpr int kLastListedType = 7;     // the TYPE lists offer 0..7
constexpr int kStatusLineWidth = 1860; // the run mode and online lamps at the top right
constexpr int kCloseRetryMs = 100;     // how often a held close looks whether it may come
constexpr int kCommLogFeedMs = 250;    // how often the shown communication log takes new rows

QTabBar* MakeTabStrip(QWidget* parent, int index, std::initializer_list<const char*> tabs) {
    auto* strip = ui::Place(new QTabBar(parent), "tbsMenu", index, QString(), QRect());
    strip->setDrawBase(false);
    strip->setExpanding(false);
    // Four tabs share the row with the status line; a long translation is cut rather than
    // scrolled.
    strip->setUsesScrollButtons(false);
    int key = 2000;
    for (const char* text : tabs) {
        const int tab = strip->addTab(QString::fromUtf8(text));
        strip->setTabData(tab, QString::number(key++));
    }
    strip->setGeometry(0, 0, ui::Px(kWindowWidth - kStatusLineWidth - 120), ui::Px(kPageTop));
    return strip;
}

} // namespace

frmMain::frmMain(ConsoleServices& services, QWidget* parent)
    : QMainWindow(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                              Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      services_(services),
      records_(services.config.ReadRecordFolder(),
               PortName(PortNumberFromText(services.config.ReadPortNumber()))) {
    setObjectName(QStringLiteral("frmMain"));
    ui::SetTag(this, QStringLiteral("0001"));
    setWindowTitle(QStringLiteral("BrivonKT70"));

    // The banners lie above the designed client area, which keeps its size below them.
    banners_ = new BannerArea(this, QSize(ui::Px(kWindowWidth), ui::Px(kWindowHeight)));
    setCentralWidget(banners_);
    fault_ = new FaultBanner(banners_, services.language);
    alarm_ = new AlarmBanner(banners_, this, services.language);
    banners_->AddBanner(fault_);
    banners_->AddBanner(alarm_);
    QWidget* central = banners_->Client();
    central->setObjectName(QStringLiteral("frmMainClient"));
    ui::SetBackground(central, ui::kWindowGrey);

    messages_ = MessageLabels::Build(central);
    BuildMenus();
    BuildTabStrips(central);

    // The status line at the top right.
    auto* frame1 =
        ui::Place(new QFrame(central), "Frame1", -1, QString(),
                  QRect(kWindowWidth - kStatusLineWidth - 120, 0, kStatusLineWidth, 345));
    lblRunMode = ui::Place(new QLabel(QStringLiteral("MNL"), frame1), "lblRunMode", -1,
                           QStringLiteral("2010"), QRect(0, 30, 900, 285));
    lblMonitor = ui::Place(new QLabel(QStringLiteral("OFFLINE"), frame1), "lblMonitor", -1,
                           QStringLiteral("2011"), QRect(960, 30, 900, 285));
    for (QLabel* label : {lblRunMode, lblMonitor}) {
        label->setAlignment(Qt::AlignCenter);
        label->setFrameShape(QFrame::Panel);
        label->setFrameShadow(QFrame::Sunken);
    }
    ui::SetBackground(lblRunMode, ui::kCyan);
    ui::SetBackground(lblMonitor, ui::ButtonFace());

    stbStatus = statusBar();
    stbStatus->setObjectName(QStringLiteral("stbStatus"));
    stbStatus->setSizeGripEnabled(false);
    lblReason = new ui::ElidedLabel(stbStatus);
    lblReason->setObjectName(QStringLiteral("lblReason"));
    stbStatus->addPermanentWidget(lblReason);
    // The designed status text stays whole; the reason gets what is left of the line.
    ui::KeepStatusMessageWhole(stbStatus, lblReason);
    lblRecording =
        ui::Place(new QLabel(stbStatus), "lblRecording", -1, QStringLiteral("8502"), QRect());
    stbStatus->addPermanentWidget(lblRecording);

    settingsPage_ = new SettingsPage(*this, central);
    patternPage_ = new PatternPage(*this, central);
    uvCheckPage_ = new UvCheckPage(*this, central);
    monitorPage_ = new MonitorPage(*this, central);
    Frame = {nullptr, settingsPage_, patternPage_, uvCheckPage_, monitorPage_};
    for (int k = 1; k <= 4; ++k) {
        Frame[k]->setObjectName(ui::ControlName("Frame", k));
    }

    // The tick starts a check or a calibration on the controller; the values it sends with it
    // are the UV check page's.
    cycle_ = new MonitorCycle(
        *this, {[this] { uvCheckPage_->ChkRateWrite(); }, [this] { uvCheckPage_->TuningWrite(); }});
    // A status read shows on the shell, then the monitor page, the settings page and the UV
    // check page.
    connect(this, &frmMain::SnapshotRead, this, &frmMain::ShowRunMode);
    connect(this, &frmMain::SnapshotRead, monitorPage_, &MonitorPage::ShowSnapshot);
    connect(this, &frmMain::SnapshotRead, settingsPage_, &SettingsPage::ShowSnapshot);
    connect(this, &frmMain::SnapshotRead, uvCheckPage_, &UvCheckPage::ShowSnapshot);
    connect(this, &frmMain::SnapshotRead, alarm_, &AlarmBanner::ShowRead);
    connect(alarm_, &AlarmBanner::Clicked, this, &frmMain::ShowErrorList);
    connect(alarm_, &AlarmBanner::Changed, banners_, &BannerArea::Fit);
    connect(fault_, &FaultBanner::Changed, banners_, &BannerArea::Fit);
    connect(fault_, &FaultBanner::ReconnectClicked, this, &frmMain::GoOnlineClicked);
    connect(fault_, &FaultBanner::RetryDue, this, &frmMain::TryOnlineByItself);
    timMonitor.setObjectName(QStringLiteral("timMonitor"));
    timMonitor.setInterval(kMonitorInterval);
    connect(&timMonitor, &QTimer::timeout, cycle_, &MonitorCycle::Tick);

    // A close the window system asked for in the middle of a transfer comes once it is over.
    closeRetry_.setSingleShot(true);
    connect(&closeRetry_, &QTimer::timeout, this, [this] {
        if (!closeWaiting_) {
            return;
        }
        if (CloseMustWait()) {
            closeRetry_.start(kCloseRetryMs);
            return;
        }
        closeWaiting_ = false;
        close();
    });
    services_.document.OnTitleChanged = [this](const std::string& title) {
        setWindowTitle(ui::PlainWindowTitle(QString::fromStdString(title)));
    };
    services_.document.OnFailure = [this](SettingsFileFailure failure, const std::string& reason) {
        qCWarning(lcFile).noquote() << QString::fromStdString(reason);
        ShowFailureReason(QString::fromStdString(reason));
        QLabel* text = failure == SettingsFileFailure::SaveFailed ? messages_.lblSaveErr
                                                                  : messages_.lblOpenErrMsg;
        ShowMessage(text->text(), msg::kOkOnly, msg::kErrorIcon);
    };

    for (int strip = 0; strip < 2; ++strip) {
        connect(tbsMenu[strip], &QTabBar::currentChanged, this,
                [this, strip](int index) { OnMenuTabChanged(strip, index); });
    }
    for (QMenu* menu : {mnuFile, mnuBkComm, mnuView, mnuHelp}) {
        connect(menu, &QMenu::aboutToShow, this, [this] { SetStatusText(QString()); });
    }
    connect(mnuBkCommOnLine, &QAction::triggered, this, &frmMain::GoOnlineClicked);
    connect(mnuBkCommOffLine, &QAction::triggered, this, &frmMain::GoOfflineClicked);
    connect(mnuBkCommAllRead, &QAction::triggered, this, [this] { AllRead(*this); });
    connect(mnuBkCommAllWrite, &QAction::triggered, this, [this] { AllWrite(*this); });
    // A file removed since the list was shown is greyed the next time the menu opens.
    connect(mnuFile, &QMenu::aboutToShow, this, &frmMain::FillRecentMenu);
    connect(mnuFileOpen, &QAction::triggered, this, [this] { FileOpen(*this); });
    connect(mnuFileClose, &QAction::triggered, this, [this] { FileClose(*this); });
    connect(mnuFileSave, &QAction::triggered, this, [this] { FileSave(*this); });
    connect(mnuFileSaveAs, &QAction::triggered, this, [this] { FileSaveAs(*this); });
    connect(mnuFileRestore, &QAction::triggered, this, [this] { FileRestoreBackup(*this); });
    connect(mnuFileExit, &QAction::triggered, this, &QWidget::close);
    connect(mnuBkCommSetting, &QAction::triggered, this, [this] { PortSetting(*this); });
    connect(mnuBkCommLog, &QAction::triggered, this, &frmMain::ShowCommLog);
    connect(mnuBkCommTrend, &QAction::triggered, this, &frmMain::ShowTrend);
    commLogFeed_.setInterval(kCommLogFeedMs);
    connect(&commLogFeed_, &QTimer::timeout, this, [this] {
        if (commLog_ == nullptr || !commLog_->isVisible()) {
            commLogFeed_.stop();
            return;
        }
        if (services_.exchanges != nullptr) {
            commLog_->AddRecords(services_.exchanges->TakeNew());
        }
    });
    SetUpRecords();
    connect(mnuHelpAbout, &QAction::triggered, this, [this] {
        frmAbout about(this, services_.language);
        about.exec();
    });

    Load();
    FillRecentMenu();
}

frmMain::~frmMain() {
    // A text box that still has the focus would lose it while the pages are being destroyed
    // and run its reaction on a page that is half gone: let it lose the focus now.
    timMonitor.stop();
    if (QWidget* focus = QApplication::focusWidget(); focus != nullptr && isAncestorOf(focus)) {
        focus->clearFocus();
    }
    // The windows beside this one have no owner: they go with it.
    delete trend_.data();
    delete commLog_.data();
    delete events_.data();
    // The services outlive the window: they must not call back into it.
    services_.document.OnTitleChanged = {};
    services_.document.OnFailure = {};
}

void frmMain::BuildMenus() {
    auto item = [this](QMenu* menu, const char* name, const char* key) {
        QAction* action = menu->addAction(QString::fromLatin1(key));
        action->setObjectName(QString::fromLatin1(name));
        return action;
    };
    auto menu = [this](const char* name, const char* key) {
        QMenu* m = menuBar()->addMenu(QString::fromLatin1(key));
        m->setObjectName(QString::fromLatin1(name));
        m->menuAction()->setObjectName(QString::fromLatin1(name));
        return m;
    };
    menuBar()->setObjectName(QStringLiteral("menuBar"));

    mnuFile = menu("mnuFile", "1000");
    mnuFileOpen = item(mnuFile, "mnuFileOpen", "1002");
    mnuFileClose = item(mnuFile, "mnuFileClose", "1003");
    mnuFile->addSeparator();
    mnuFileSave = item(mnuFile, "mnuFileSave", "1004");
    mnuFileSaveAs = item(mnuFile, "mnuFileSaveAs", "1005");
    mnuFileRestore = item(mnuFile, "mnuFileRestore", "1029");
    mnuFile->addSeparator();
    mnuFileRecent = mnuFile->addMenu(QStringLiteral("1038"));
    mnuFileRecent->setObjectName(QStringLiteral("mnuFileRecent"));
    mnuFileRecent->menuAction()->setObjectName(QStringLiteral("mnuFileRecent"));
    mnuFile->addSeparator();
    mnuFileExit = item(mnuFile, "mnuFileExit", "1006");

    mnuBkComm = menu("mnuBkComm", "1007");
    mnuBkCommOnLine = item(mnuBkComm, "mnuBkCommOnLine", "1022");
    mnuBkCommOffLine = item(mnuBkComm, "mnuBkCommOffLine", "1023");
    mnuBkComm->addSeparator();
    mnuBkCommAllRead = item(mnuBkComm, "mnuBkCommAllRead", "1008");
    mnuBkCommAllWrite = item(mnuBkComm, "mnuBkCommAllWrite", "1009");
    mnuBkComm->addSeparator();
    mnuBkCommSetting = item(mnuBkComm, "mnuBkCommSetting", "1010");
    mnuBkComm->addSeparator();
    mnuBkCommLog = item(mnuBkComm, "mnuBkCommLog", "1024");
    mnuBkComm->addSeparator();
    mnuBkCommTrend = item(mnuBkComm, "mnuBkCommTrend", "1026");
    mnuBkCommRecord = item(mnuBkComm, "mnuBkCommRecord", "1025");
    mnuBkCommRecord->setCheckable(true);
    mnuBkCommRecordFolder = item(mnuBkComm, "mnuBkCommRecordFolder", "1027");
    mnuBkCommEvents = item(mnuBkComm, "mnuBkCommEvents", "1028");
    mnuBkCommOnLine->setCheckable(true);
    mnuBkCommOffLine->setCheckable(true);

    // The usual keys; the captions keep their designed texts (the menu shows the keys beside).
    // Some desktops bind no key to save-as: Ctrl+Shift+S there.
    mnuFileOpen->setShortcuts(QKeySequence::Open);
    mnuFileSave->setShortcuts(QKeySequence::Save);
    mnuFileSaveAs->setShortcuts(QKeySequence::SaveAs);
    if (mnuFileSaveAs->shortcuts().isEmpty()) {
        mnuFileSaveAs->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
    }

    BuildViewMenu();

    mnuHelp = menu("mnuHelp", "1011");
    mnuHelpAbout = item(mnuHelp, "mnuHelpAbout", "1014");
}

void frmMain::BuildTabStrips(QWidget* central) {
    // The panel the pages lie on, below the tab row.
    auto* panel = new QFrame(central);
    panel->setFrameShape(QFrame::StyledPanel);
    panel->setGeometry(0, ui::Px(kPageTop) - 2, ui::Px(kPageLeft + kPageWidth) + ui::Px(kPageLeft),
                       ui::Px(kPageHeight) + 6);
    tbsMenu[0] = MakeTabStrip(central, 0, {"動作設定", "TYPE設定", "UV.CHK", "AUTO"});
    tbsMenu[1] = MakeTabStrip(central, 1, {"動作設定", "TYPE設定"});
}

void frmMain::Load() {
    ApplyLanguage(this, services_.language);
    banners_->Fit();
    // The recording label has the size of its text also while it is hidden.
    lblRecording->adjustSize();

    settingsPage_->FillTypeList(kLastListedType);
    patternPage_->FillSelectionLists(kLastListedType);

    for (int k = 1; k <= 4; ++k) {
        Frame[k]->setGeometry(ui::TwipsRect(kPageLeft, kPageTop, kPageWidth, kPageHeight));
        Frame[k]->hide();
    }
    Frame[1]->show();
    uvCheckPage_->PlaceSubPages(QPoint(ui::Px(kSubPageLeft), ui::Px(kCheckSubPageTop)));
    settingsPage_->PlaceSubPages(QPoint(ui::Px(kSubPageLeft), ui::Px(kSettingsSubPageTop)));

    ResetSetting();
    portNumber_ = PortNumberFromText(services_.config.ReadPortNumber());
    ShowOffline();
}

// ---- Shared routines -------------------------------------------------------------------------

int frmMain::ShowMessage(const QString& text, int buttons, int icon) {
    if (messageFunction_) {
        return messageFunction_(text, buttons, icon);
    }
    return ShowMessageBox(this, services_.language, text, buttons, icon, messageAnswer_);
}

void frmMain::SetMessageFunction(MessageFunction function) {
    messageFunction_ = std::move(function);
}

void frmMain::SetStatusText(const QString& text) {
    if (text.isEmpty()) {
        stbStatus->clearMessage();
    } else {
        stbStatus->showMessage(text);
    }
}

QString frmMain::StatusText() const {
    return stbStatus->currentMessage();
}

void frmMain::GoOffline() {
    const bool wasOnline = IsOnline();
    timMonitor.stop();
    CloseLine();
    ShowOffline();
    if (wasOnline) {
        records_.Offline(WallClock::now());
        MarkTrendOffline(false);
    }
}

bool frmMain::OpenLine(bool byItself) {
    // The port travels into the work by value: the line's thread alone touches the link.
    const int16_t port = portNumber_;
    const std::optional<OpenFailure> failure = line_.Run([&link = services_.link, port] {
        std::optional<OpenFailure> failed;
        link.SetPortNumber(port);
        link.SetOpenFailureHandler([&failed](const OpenFailure& f) { failed = f; });
        if (link.OpenLink() != 0 && !failed) {
            failed = OpenFailure{};
        }
        link.SetOpenFailureHandler({});
        return failed;
    });
    if (!failure) {
        linePort_ = port;
        lineDevice_ = services_.config.PortDevice(port);
        ShowFailureReason(QString());
        return true;
    }
    const std::string hint = OpenFailureHint(failure->error);
    const std::string logged = failure->portName + " (" + failure->device +
                               "): " + OpenFailureReason(*failure) +
                               (hint.empty() ? "" : "; " + hint);
    if (byItself) {
        LogTryFailure(logged);
    } else {
        qCWarning(lcComm).noquote() << QString::fromStdString(logged);
    }
    // A second look at the device tells a missing one, a missing permission (the dialout group)
    // and a program that holds it apart; what it cannot explain, the open's own error does.
    const DeviceVerdict verdict = CheckSerialDevice(failure->device);
    ShowFailureReason(verdict.state != DeviceState::Usable
                          ? DeviceVerdictText(services_.language, verdict)
                          : OpenFailureText(services_.language, *failure),
                      QString::fromStdString(failure->device));
    if (!byItself) {
        ShowMessage(QString::fromStdString(failure->portName) + messages_.lblPortErrMsg->text(),
                    msg::kOkOnly, msg::kErrorIcon);
    }
    return false;
}

void frmMain::LogTryFailure(const std::string& line) {
    // A device that stays away gives one line, not one for every try.
    if (line != lastTryFailure_) {
        qCWarning(lcComm).noquote() << QString::fromStdString("going online again: " + line);
        lastTryFailure_ = line;
    }
}

void frmMain::CloseLine() {
    line_.Run([&link = services_.link] { link.CloseLink(); });
}

namespace {

void MergeRequest(PendingRequest& into, const PendingRequest& request) {
    for (int16_t PendingRequest::*slot :
         {&PendingRequest::StartRequest, &PendingRequest::StopRequest,
          &PendingRequest::ResetRequest, &PendingRequest::CheckRequest,
          &PendingRequest::TuningRequest}) {
        if (request.*slot != -1) {
            into.*slot = request.*slot;
        }
    }
}

} // namespace

void frmMain::Request(const PendingRequest& request) {
    MergeRequest(tickRunning_ ? pressedDuringTick_ : pending_, request);
}

void frmMain::EndTickRequests(bool ok) {
    tickRunning_ = false;
    if (ok) {
        // Requests that lost to a stronger one in the tick are dropped with the rest.
        pending_ = pressedDuringTick_;
    } else {
        MergeRequest(pending_, pressedDuringTick_);
    }
    pressedDuringTick_.Clear();
}

void frmMain::ApplySnapshot(const MonitorSnapshot& snapshot) {
    const WallClock::time_point now = WallClock::now();
    records_.Snapshot(now, snapshot);
    lastRead_ = LastRead{snapshot, now};
    emit SnapshotRead(snapshot);
}

void frmMain::ShowRunMode(const MonitorSnapshot& s) {
    ui::SetText(lblRunMode, IsCalibrating(s)   ? QStringLiteral("CALIB")
                            : IsUvCheckMode(s) ? QStringLiteral("UV-CHK")
                                               : QStringLiteral("AUTO"));
}

void frmMain::CloseLinkIfOffline() {
    if (!IsOnline()) {
        CloseLine();
    }
}

bool frmMain::Ask(const QLabel* question) {
    // Only Yes is consent; whatever else closed the question leaves things as they are.
    return ShowMessage(question->text(), msg::kYesNo, msg::kWarningIcon) == msg::kYes;
}

frmMain::WriteGuard frmMain::CheckNotOperating() {
    const std::optional<bool> operating = OnLine([](Controller& controller) -> std::optional<bool> {
        if (controller.ReadStatusFlags() != 0) {
            return std::nullopt;
        }
        return AnyChEmitting(controller.Snapshot()) || AnyChOperating(controller.Snapshot());
    });
    if (!operating) {
        return WriteGuard::Failed;
    }
    if (*operating) {
        ShowMessage(messages_.lblMoveMsg->text(), msg::kOkOnly, msg::kWarningIcon);
        CloseLinkIfOffline();
        return WriteGuard::Refused;
    }
    return WriteGuard::Clear;
}

QString frmMain::CommFailureReason() const {
    return ControllerFailureText(services_.language, lastFailure_.error, lastFailure_.refusalCode);
}

void frmMain::ReportCommFailure() {
    const auto [error, code] = lastFailure_;
    qCWarning(lcComm).noquote() << QString::fromStdString(lineDevice_ + ": " +
                                                          FailureReason(error, code));
    ShowFailureReason(CommFailureReason(), QString::fromStdString(lineDevice_));
    RecordEvent({0, event_word::kCommFailure, FailureWord(error, code) + " " + lineDevice_});
}

void frmMain::ShowFailureReason(const QString& reason, const QString& device) {
    lblReason->SetText(reason, QStringLiteral(" — "), device);
    lblReason->setToolTip(ui::PlainToolTip(lblReason->text()));
}

void frmMain::FailOnline(bool operatorChoseOffline) {
    const bool lost = IsOnline() && !operatorChoseOffline;
    // Why comes first and then the offline line, in the log as after a failed transfer; the
    // timer stops before the message waits for its answer, and the banner stands behind it.
    ReportCommFailure();
    GoOffline();
    if (lost) {
        RaiseFaultBanner();
    }
    ShowMessage(messages_.lblCommErr->text(), msg::kOkOnly, msg::kErrorIcon);
}

void frmMain::FailTransfer(const QLabel* message) {
    const bool lost = IsOnline();
    ReportCommFailure();
    ShowMessage(message->text(), msg::kOkOnly, msg::kErrorIcon);
    SetStatusText(QString());
    GoOffline();
    if (lost) {
        RaiseFaultBanner();
    }
}

void frmMain::RaiseFaultBanner() {
    lastTryFailure_.clear();
    // The reason as the status bar gives it, the device after it.
    fault_->Raise(WallClock::now(), lblReason->text(), lastRead_, services_.config.ReadReconnect());
}

void frmMain::CommitEditInProgress() {
    QTabBar* visible = tbsMenu[0]->isVisible() ? tbsMenu[0] : tbsMenu[1];
    visible->setFocus(Qt::OtherFocusReason);
}

void frmMain::ShowErrorList() {
    if (errorList_ == nullptr) {
        errorList_ = new frmErrorMsg(this, services_.language);
    }
    errorList_->show();
    errorList_->raise();
    errorList_->activateWindow();
}

frmCommLog* frmMain::CommLog() const {
    return commLog_;
}

frmTrend* frmMain::Trend() const {
    return trend_;
}

void frmMain::MarkTrendOffline(bool chosen) {
    if (trend_ != nullptr) {
        trend_->WentOffline(WallClock::now(),
                            chosen ? trend_->ChosenOfflineReason() : CommFailureReason());
    }
}

void frmMain::ShowTrend() {
    if (trend_ == nullptr) {
        // A window of its own: no owner, so the window system does not keep it above this one.
        trend_ = new frmTrend(nullptr, services_.language);
        connect(this, &frmMain::SnapshotRead, trend_,
                [trend = trend_.data()](const MonitorSnapshot& snapshot) {
                    trend->Append(WallClock::now(), snapshot);
                });
    }
    ShowBeside(trend_, "Trend");
}

void frmMain::ShowCommLog() {
    if (commLog_ == nullptr) {
        commLog_ = new frmCommLog(nullptr, services_.language);
    }
    if (services_.exchanges != nullptr) {
        // Recorded from now on, also while the window is closed again, up to the log's bound.
        services_.exchanges->SetRecording(true);
        commLog_->AddRecords(services_.exchanges->TakeNew());
    }
    ShowBeside(commLog_, "CommLog");
    commLogFeed_.start();
}

void frmMain::ShowOnline() {
    mnuBkCommSetting->setEnabled(false);
    tbsMenu[0]->move(0, 0);
    tbsMenu[0]->show();
    tbsMenu[1]->hide();
    SelectMenuTab(0, 3);
    settingsPage_->SetOnline(true);
    uvCheckPage_->SetOnline(true);
    monitorPage_->SetOnline(true);
    mnuBkCommOnLine->setChecked(true);
    mnuBkCommOffLine->setChecked(false);
    lblMonitor->setText(QStringLiteral("ONLINE"));
    ui::SetBackground(lblMonitor, ui::kCyan);
    lblRunMode->setText(QString());
    lblRunMode->show();
    ClearPendingRequests();
    fault_->Lower();
}

void frmMain::ShowOffline() {
    mnuBkCommSetting->setEnabled(true);
    tbsMenu[1]->move(0, 0);
    tbsMenu[1]->show();
    tbsMenu[0]->hide();
    SelectMenuTab(1, 0);
    settingsPage_->SetOnline(false);
    uvCheckPage_->SetOnline(false);
    monitorPage_->SetOnline(false);
    mnuBkCommOnLine->setChecked(false);
    mnuBkCommOffLine->setChecked(true);
    lblMonitor->setText(QStringLiteral("OFFLINE"));
    ui::SetBackground(lblMonitor, ui::ButtonFace());
    lblRunMode->setText(QString());
    lblRunMode->hide();
    alarm_->Clear(); // nothing is known of the alarms offline
}

void frmMain::ResetSetting() {
    ParameterModel& model = services_.model;
    model.InitWorkingSet();
    model.SetFileBaseline();
    patternPage_->SelectFirstPattern();
    tabSelecting_ = false;
    settingsPage_->SettingToCtl();
    patternPage_->PatternToCtl();
    uvCheckPage_->UvChkToCtl();
    model.SetDeviceBaseline();
    settingsPage_->MarkGroups();
    patternPage_->MarkPattern();
    services_.document.ClearCurrentFile();
}

void frmMain::CommitAllPages() {
    settingsPage_->CtlToSetting();
    patternPage_->CtlToPattern();
    uvCheckPage_->CtlToUvChk();
    services_.model.NormalizeWorkingSet();
    settingsPage_->SettingToCtl();
    patternPage_->PatternToCtl();
    uvCheckPage_->UvChkToCtl();
}

// ---- Online and offline ----------------------------------------------------------------------

void frmMain::GoOnlineClicked() {
    // Menu items with check marks toggle themselves; the presentation sets them.
    mnuBkCommOnLine->setChecked(IsOnline());
    if (IsOnline()) {
        return;
    }
    ComeOnline(false);
}

bool frmMain::ComeOnline(bool byItself) {
    if (!OpenLine(byItself)) {
        return false; // the operator has been told, or the banner tells
    }
    // Whatever UV check or calibration state the controller was left in is released first.
    if (OnLine([](Controller& controller) { return controller.ReleaseControl(); }) != 0) {
        if (byItself) {
            const auto [error, code] = lastFailure_;
            LogTryFailure(lineDevice_ + ": " + FailureReason(error, code));
            ShowFailureReason(CommFailureReason(), QString::fromStdString(lineDevice_));
            CloseLine(); // the page the operator works on offline stays
        } else {
            FailOnline(); // the link closes; the window was not online yet
        }
        return false;
    }
    ShowOnline();
    timMonitor.start();
    records_.Online(WallClock::now(), PortName(linePort_) + " (" + lineDevice_ + ")");
    return true;
}

void frmMain::TryOnlineByItself() {
    // Never under a message or a dialog that waits for the operator (the port dialog may be
    // changing the port), nor while a transfer or a close has the line.
    if (IsOnline() || QApplication::activeModalWidget() != nullptr || line_.Waiting() ||
        line_.Outstanding() > 0 || transfers_ > 0 || closeWaiting_) {
        return;
    }
    if (!ComeOnline(true)) {
        fault_->TryFailed(WallClock::now(), lblReason->text());
    }
}

void frmMain::GoOfflineClicked() {
    // A tick on its way ends first, as if the click had come right after it.
    line_.Settle();
    mnuBkCommOffLine->setChecked(!IsOnline());
    if (!IsOnline()) {
        return;
    }
    const bool released =
        OnLine([](Controller& controller) { return controller.ReleaseControl(); }) == 0;
    if (released) {
        MarkTrendOffline(true); // the trend keeps this first reason of the stretch
        GoOffline();
    } else {
        FailOnline(true);
    }
}

// ---- Page switching --------------------------------------------------------------------------

void frmMain::ShowPage(int page) {
    for (int k = 1; k <= 4; ++k) {
        Frame[k]->setVisible(k == page);
    }
    SetStatusText(QString());
}

void frmMain::SelectMenuTab(int strip, int index) {
    tabSelecting_ = true;
    if (tbsMenu[strip]->currentIndex() == index) {
        // Already selected: no signal comes, but the page must match the tab.
        OnMenuTabChanged(strip, index);
    } else {
        tbsMenu[strip]->setCurrentIndex(index);
    }
    tabSelecting_ = false;
}

void frmMain::OnMenuTabChanged(int strip, int index) {
    if (index < 0) {
        return;
    }
    const int page = index + 1;
    ShowPage(page);
    if (tabSelecting_ || strip != 0) {
        return;
    }
    line_.Settle();
    if (!IsOnline()) {
        return;
    }
    int16_t result = 0;
    if (page == 3) {
        result = OnLine([](Controller& controller) { return controller.EnterCheckMode(); });
    } else if (page == 4) {
        result = OnLine([](Controller& controller) { return controller.ReleaseControl(); });
    }
    if (result != 0) {
        FailOnline();
    }
}

// ---- Closing ---------------------------------------------------------------------------------

bool frmMain::CloseMustWait() const {
    // Besides waiting for the line, a transfer with a progress window lets the event loop run
    // while the window is being shown, and one that shows a message waits for its answer.
    return line_.Waiting() || transfers_ > 0 || QApplication::activeModalWidget() != nullptr;
}

TransferScope::TransferScope(frmMain& host) : host_(host) {
    ++host_.transfers_;
}

TransferScope::~TransferScope() {
    if (--host_.transfers_ == 0 && host_.closeWaiting_) {
        host_.closeRetry_.start(0);
    }
}

void frmMain::closeEvent(QCloseEvent* event) {
    if (CloseMustWait()) {
        // The window system's close button during a transfer: asked once the transfer is over.
        closeWaiting_ = true;
        closeRetry_.start(kCloseRetryMs);
        event->ignore();
        return;
    }
    if (!QueryUnload()) {
        event->ignore();
        return;
    }
    Unload();
    event->accept();
}

bool frmMain::event(QEvent* event) {
    // Menus hovered by the mouse send their (empty) status tips, which would wipe the status
    // bar's message; it keeps its text until the program changes it.
    if (event->type() == QEvent::StatusTip) {
        return true;
    }
    return QMainWindow::event(event);
}

bool frmMain::QueryUnload() {
    try {
        line_.Settle();
        CommitAllPages();
        QLabel* question =
            services_.model.FileChanged() ? messages_.lblEndMsg1 : messages_.lblEndMsg2;
        // The designed question first; then, when the last read saw a channel on, that it goes
        // on unmonitored.
        QString text = question->text();
        if (const QString on = UnmonitoredAfterExit(services_.language, lastRead_); !on.isEmpty()) {
            text += QLatin1Char('\n') + on;
        }
        if (ShowMessage(text, msg::kYesNo, msg::kWarningIcon) != msg::kYes) {
            return false;
        }
        if (IsOnline()) {
            // The controller is released on the way out; a failure does not keep the window.
            OnLine([](Controller& controller) { return controller.ReleaseControl(); });
            GoOffline();
        }
    } catch (...) {
        LogCaught(lcUi, "Closing the window");
        GoOffline();
    }
    return true;
}

void frmMain::Unload() {
    if (IsOnline()) {
        records_.Offline(WallClock::now()); // the program ends online: its log says so
    }
    timMonitor.stop();
    CloseLine();
    services_.config.WritePortNumber(std::to_string(portNumber_));
    services_.config.WriteFontName(font().family().toStdString());

    const QWidgetList windows = QApplication::topLevelWidgets();
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
        if (*it != this && (*it)->objectName() != objectName() && (*it)->isVisible()) {
            (*it)->close();
        }
    }

    if (!isMinimized()) {
        const QRect frame = frameGeometry();
        QSettings store(QStringLiteral("BrivonKT70"), QStringLiteral("BrivonKT70"));
        store.beginGroup(QStringLiteral("Settings"));
        store.setValue(QStringLiteral("MainLeft"), QString::number(frame.x() * 15));
        store.setValue(QStringLiteral("MainTop"), QString::number(frame.y() * 15));
        store.setValue(QStringLiteral("MainWidth"), QString::number(frame.width() * 15));
        store.setValue(QStringLiteral("MainHeight"), QString::number(frame.height() * 15));
        store.endGroup();
    }
}

} // namespace kt70
