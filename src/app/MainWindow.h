#pragma once

#include "CommWorker.h"
#include "ConsoleServices.h"
#include "ElidedLabel.h"
#include "LastRead.h"
#include "MessageBox.h"
#include "MessageLabels.h"
#include "PendingRequest.h"
#include "record/ProductionRecord.h"

#include <QMainWindow>
#include <QPointer>
#include <QSignalBlocker>
#include <QTimer>

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QAction;
class QLabel;
class QMenu;
class QStatusBar;
class QTabBar;

namespace kt70 {

class AlarmBanner;
class BannerArea;
class FaultBanner;
class MonitorCycle;
class frmMain;
class frmErrorMsg;
class frmCommLog;
class frmEvents;
class frmTrend;
class SettingsPage;
class PatternPage;
class UvCheckPage;
class MonitorPage;

/// Marks a transfer that runs event loops of its own besides its waits for the line (its
/// progress window): a close the window system asks for meanwhile waits for its end.
class TransferScope {
public:
    explicit TransferScope(frmMain& host);
    ~TransferScope();
    TransferScope(const TransferScope&) = delete;
    TransferScope& operator=(const TransferScope&) = delete;

private:
    frmMain& host_;
};

/// The main window's own controls (the shell around the pages), by their names.
/// Only the window sets them; the tests and the tools look at them through Ui().
struct MainControls {
    std::array<QTabBar*, 2> tbsMenu{};
    std::array<QWidget*, 5> Frame{}; ///< Frame(1)..Frame(4); index 0 unused
    QLabel* lblRunMode = nullptr;
    QLabel* lblMonitor = nullptr;
    QStatusBar* stbStatus = nullptr;
    /// In the status bar: the device and why it last failed; as much as the status text leaves
    /// room for, the whole in its tool tip.
    ui::ElidedLabel* lblReason = nullptr;
    QLabel* lblRecording = nullptr; ///< in the status bar while the status reads are recorded

    QMenu* mnuFile = nullptr;
    QAction* mnuFileOpen = nullptr;
    QAction* mnuFileClose = nullptr;
    QAction* mnuFileSave = nullptr;
    QAction* mnuFileSaveAs = nullptr;
    QAction* mnuFileRestore = nullptr; ///< writes a backup taken before a bulk write back
    QAction* mnuFileExit = nullptr;
    QMenu* mnuBkComm = nullptr;
    QAction* mnuBkCommOnLine = nullptr;
    QAction* mnuBkCommOffLine = nullptr;
    QAction* mnuBkCommAllRead = nullptr;
    QAction* mnuBkCommAllWrite = nullptr;
    QAction* mnuBkCommSetting = nullptr;
    QAction* mnuBkCommLog = nullptr;
    QAction* mnuBkCommRecord = nullptr;       ///< checkable: the status reads are recorded
    QAction* mnuBkCommRecordFolder = nullptr; ///< chooses the folder of the records
    QAction* mnuBkCommEvents = nullptr;       ///< the day's event log
    QAction* mnuBkCommTrend = nullptr;
    QMenu* mnuFileRecent = nullptr; ///< the files opened or saved last, newest first
    QMenu* mnuView = nullptr;
    QAction* mnuViewZoomIn = nullptr;      ///< the next zoom step (Ctrl++)
    QAction* mnuViewZoomOut = nullptr;     ///< the step before (Ctrl+-)
    std::array<QAction*, 4> mnuViewZoom{}; ///< 100 % (Ctrl+0), 125 %, 150 %, 200 %
    QAction* mnuViewFit = nullptr;         ///< the largest step the screen holds
    QMenu* mnuHelp = nullptr;
    QAction* mnuHelpAbout = nullptr;
};

/// The main window: four pages under a tab strip, the menus, the status line and status bar,
/// the hidden message texts, the offline and online presentations and the start-up and closing
/// sequences. The pages own their controls; the window holds what they share.
class frmMain : public QMainWindow, private MainControls {
    Q_OBJECT
public:
    /// Shows a message and returns the answer (1 OK, 6 Yes, 7 No).
    using MessageFunction = std::function<int(const QString& text, int buttons, int icon)>;
    /// Asks for a folder, starting at `current`; empty when the operator cancels.
    using FolderFunction = std::function<QString(const QString& current)>;
    /// The area of the screen a window may take (the window's screen, less its panels).
    using ScreenAreaFunction = std::function<QRect()>;

    explicit frmMain(ConsoleServices& services, QWidget* parent = nullptr);
    ~frmMain() override;

    /// The window's controls, to look at.
    const MainControls& Ui() const { return *this; }

    ConsoleServices& Services() { return services_; }
    ParameterModel& Model() { return services_.model; }
    const MessageLabels& Messages() const { return messages_; }

    // ---- The serial line -----------------------------------------------------------------
    // The link and the controller belong to the line's thread; the window reaches them only
    // through these.

    /// Runs `work(Controller&)` on the line's thread behind everything posted before and returns
    /// its result; meanwhile the window paints and keyboard and mouse input waits. Work gets
    /// what it needs by value. How the controller's last operation failed is kept for
    /// FailOnline and FailTransfer.
    template <typename Work> auto OnLine(Work work) {
        auto [result, failure] = line_.Run(WithFailure(std::move(work)));
        lastFailure_ = failure;
        return result;
    }
    /// Posts `work(Controller&)` like OnLine and returns at once; `apply` gets its result on the
    /// GUI thread (the monitor tick).
    template <typename Work, typename Apply> void PostOnLine(Work work, Apply apply) {
        line_.Post(WithFailure(std::move(work)),
                   [this, apply = std::move(apply)](auto outcome) mutable {
                       lastFailure_ = outcome.second;
                       apply(std::move(outcome.first));
                   });
    }
    /// Opens the link on the configured port; when it cannot be opened the operator is told
    /// ("COMn が使えません。") and the reason is logged. True when the link is open.
    bool OpenLine() { return OpenLine(false); }
    /// Closes the link (after whatever is queued on the line).
    void CloseLine();
    /// The line's thread, to post to and to wait for.
    CommWorker& Line() { return line_; }
    /// The port the link opens next ("COM<n>"), the window's own: read from the INI file at
    /// start, kept there at the end, and handed to the line by value in the work that opens it.
    int16_t PortNumber() const { return portNumber_; }
    /// A link that is open keeps its port until it is closed.
    void SetPortNumber(int16_t portNumber) { portNumber_ = portNumber; }

    // ---- Routines the pages share --------------------------------------------------------

    /// Every question and error of the console goes through here: the program's own message
    /// box, or the function a test installed.
    int ShowMessage(const QString& text, int buttons, int icon);
    void SetMessageFunction(MessageFunction function);

    /// The one line of the status bar.
    void SetStatusText(const QString& text);
    QString StatusText() const;
    /// Beside it, why the last failure happened and, after it, the device it concerns
    /// ("アクセス権がありません … — /dev/ttyUSB0"; the device gives way first, keeping its end);
    /// empty clears it. The designed messages keep their texts.
    void ShowFailureReason(const QString& reason, const QString& device = QString());

    /// The window is online exactly while the monitor timer runs.
    bool IsOnline() const { return timMonitor.isActive(); }

    /// Closes the link, stops the monitor timer and shows the offline presentation.
    void GoOffline();
    void ShowOnline();
    void ShowOffline();

    /// Defaults into the WorkingSet, both baselines equal to it, every page shown from it, no
    /// group marked, no current file.
    void ResetSetting();
    /// Every editing control into the WorkingSet, normalised, every page shown again.
    void CommitAllPages();

    /// Closes the link if the window is offline (the port of an offline transfer).
    void CloseLinkIfOffline();

    // ---- Transfers with the controller ---------------------------------------------------

    /// Asks a Yes/No question with the warning picture; true only when the answer is Yes.
    bool Ask(const QLabel* question);
    /// An exchange failed: why is logged (kt70.comm, the status bar, the event log's
    /// comm-failure), the window goes offline (the event log's offline line when it was online),
    /// then "通信異常です。" is shown with the error picture. When it was online and the operator
    /// had not chosen to go offline, the fault banner stays above the pages.
    void FailOnline(bool operatorChoseOffline = false);

    enum class WriteGuard { Clear, Refused, Failed };
    /// Before a write: refreshes the controller's flags and refuses while any channel
    /// irradiates or operates ("動作中です。", the link closed again if the window is offline).
    /// Failed when the flags could not be read; the caller reports that as a write failure.
    WriteGuard CheckNotOperating();

    /// The end of every failed transfer: the message with the error picture, the status bar
    /// cleared, offline; the fault banner when the window was online.
    void FailTransfer(const QLabel* message);

    // ---- The monitor tick ----------------------------------------------------------------

    /// An operator's command for the next monitor tick: every slot `request` fills (not -1)
    /// replaces the one pending, so the last press of a kind counts. A press while a tick runs
    /// is kept for the tick after it.
    void Request(const PendingRequest& request);
    /// The commands the next monitor tick sends (while a tick runs: the ones it sends).
    const PendingRequest& PendingRequests() const { return pending_; }
    /// Empties the command slots of the monitor tick.
    void ClearPendingRequests() {
        pending_.Clear();
        pressedDuringTick_.Clear();
    }
    /// A tick starts: from now on presses wait for the next one.
    void BeginTickRequests() { tickRunning_ = true; }
    /// A tick has ended. After a good one the slots hold only what was pressed while it ran;
    /// after a failed one they keep their values, later presses merged in.
    void EndTickRequests(bool ok);

    /// No monitor tick starts while the returned guard lives: the timer's ticks that come due
    /// meanwhile are dropped (a progress window being shown lets the event loop run between
    /// the exchanges of its transfer).
    [[nodiscard]] QSignalBlocker PauseTicks() { return QSignalBlocker(&timMonitor); }
    /// The monitor timer, to watch: it runs exactly while the window is online.
    const QTimer& MonitorTimer() const { return timMonitor; }

    /// Shows a status read: the run mode label, then every page its part (SnapshotRead).
    void ApplySnapshot(const MonitorSnapshot& snapshot);
    /// The last status read shown, and when; none before the first.
    const std::optional<LastRead>& LastStatusRead() const { return lastRead_; }

    /// Moves the keyboard focus to the visible main tab strip, so a text box being edited
    /// commits its value.
    void CommitEditInProgress();

    /// The error code list the pages' ERROR No. buttons open: not modal, brought to the front
    /// when it is already open.
    void ShowErrorList();
    /// The communication log, fed from the link's record while it is shown; not modal.
    void ShowCommLog();
    /// The log window once opened, else null.
    frmCommLog* CommLog() const;
    /// The trend of power and temperature; not modal. It takes every status read from its first
    /// opening on, also while it is closed again.
    void ShowTrend();
    /// The trend window once opened, else null.
    frmTrend* Trend() const;

    // ---- The view: zoom and the windows beside ---------------------------------------------

    /// Scales the whole designed layout to `percent` (one of kZoomSteps), capped to the largest
    /// step the screen's available area holds, and keeps the window wholly on the screen; the
    /// banners keep working at every zoom. Returns the zoom now shown. `remember`: written to
    /// the INI ([Window] Zoom) as the operator's choice.
    int SetZoom(int percent, bool remember = false);
    /// The zoom shown, in percent.
    int Zoom() const;
    /// The largest zoom step the screen's available area holds.
    int FitZoom() const;
    void SetScreenAreaFunction(ScreenAreaFunction function) { screenArea_ = std::move(function); }
    /// Shows one of the windows beside the main one: the first time at its remembered place
    /// ([Window] `key`) when that is on a screen, else beside the main window where there is
    /// room; its place is remembered when it is hidden.
    void ShowBeside(QWidget* window, const char* key);

    // ---- Recent files ----------------------------------------------------------------------

    /// The recent files as the INI holds them, newest first.
    std::vector<std::string> RecentFiles() const;
    /// `path` was opened or saved: it goes to the top of the list (INI [Recent]) and the menu.
    void AddRecentFile(const std::string& path);
    /// Rebuilds the recent-files menu from the INI; a file that is gone shows disabled.
    void FillRecentMenu();

    // ---- Production records ---------------------------------------------------------------

    /// The records of the status reads and the event log.
    const ProductionRecord& Records() const { return records_; }
    /// Logs an event the console caused (a write, a transfer) and shows it in the event log.
    void RecordEvent(const kt70::RecordEvent& event);
    /// Switches the recording of the status reads on or off and remembers it in the INI.
    void SetRecording(bool on);
    /// Asks for the records' folder and takes it.
    void ChooseRecordFolder();
    /// The records are those of the port the link is set to: after the operator chose another,
    /// its rows and events go to its own files, and the event log window shows its day.
    void RecordsFollowPort();
    void SetFolderFunction(FolderFunction function) { folderFunction_ = std::move(function); }
    /// The day's event log; not modal.
    void ShowEvents();
    /// The event log window once opened, else null.
    frmEvents* Events() const;

    /// The strip above the pages that names the alarms of the last status read while online.
    AlarmBanner* alarmBanner() const { return alarm_; }
    /// The strip above the pages after a failure of the line took the window offline.
    FaultBanner* faultBanner() const { return fault_; }

    SettingsPage* settingsPage() const { return settingsPage_; }
    PatternPage* patternPage() const { return patternPage_; }
    UvCheckPage* uvCheckPage() const { return uvCheckPage_; }
    MonitorPage* monitorPage() const { return monitorPage_; }
    MonitorCycle& Cycle() { return *cycle_; }

signals:
    /// A status read to show; the pages draw their parts in the order they were connected.
    void SnapshotRead(const kt70::MonitorSnapshot& snapshot);

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool event(QEvent* event) override;

private:
    /// The shell's part of a status read: "CALIB", "UV-CHK" or "AUTO" in the run mode label.
    void ShowRunMode(const MonitorSnapshot& s);
    /// Logs why the controller's last operation failed (kt70.comm) and shows it with the device
    /// in the status bar.
    void ReportCommFailure();
    /// Why the controller's last operation failed, as the operator reads it.
    QString CommFailureReason() const;
    /// Tells the trend, once opened, that the console goes offline now: the operator `chosen`
    /// it, or for the last failure.
    void MarkTrendOffline(bool chosen);
    /// The records' part of the window: the menu items, the recording label, the failure.
    void SetUpRecords();
    /// A record file could not be written: recording has stopped, or, while it was off, the
    /// event log rests; the operator is told once, after the status read being shown, over the
    /// shown window.
    void RecordFailed(const std::string& reason, bool recordingStopped);
    /// Shows the record failure not yet told, once the window is shown and on the screen.
    void TellRecordFailure();
    /// The recording label and the menu's check mark as the records stand.
    void ShowRecording();
    /// "The record setting could not be saved." with the error picture.
    void TellNotSaved();
    void BuildMenus();
    void BuildViewMenu();
    /// The screen's available area, from the function a test installed or the window's screen.
    QRect ScreenArea() const;
    /// The size the frame and the banners add to the designed layout.
    QSize Decoration() const;
    void BuildTabStrips(QWidget* central);
    void Load();
    void ShowPage(int page);
    void OnMenuTabChanged(int strip, int index);
    void SelectMenuTab(int strip, int index);
    void GoOnlineClicked();
    void GoOfflineClicked();
    /// OpenLine; `byItself`: an automatic try, which tells no message and logs a reason only
    /// when it differs from the last try's.
    bool OpenLine(bool byItself);
    /// Opens the line, releases the controller and shows the online presentation; false when
    /// that failed. A failure the operator's own try is told as the menu tells it; an automatic
    /// try's only beside the status text and on the fault banner.
    bool ComeOnline(bool byItself);
    /// The fault banner's automatic try, unless something waits for the operator or has the line.
    void TryOnlineByItself();
    /// Logs an automatic try's failure unless the last try failed alike.
    void LogTryFailure(const std::string& line);
    /// The line failed while online: the fault banner with the last status read.
    void RaiseFaultBanner();
    /// Line work that also hands back how the controller's last operation failed.
    template <typename Work> auto WithFailure(Work work) {
        return [&controller = services_.controller, work = std::move(work)]() mutable {
            auto value = work(controller);
            return std::pair(std::move(value),
                             LineFailure{controller.LastError(), controller.LastRefusalCode()});
        };
    }
    /// True while an operator's transfer is under way: a close waits for its end.
    bool CloseMustWait() const;
    friend class TransferScope;
    bool QueryUnload();
    void Unload();

    ConsoleServices& services_;
    MessageLabels messages_;
    QTimer timMonitor;
    PendingRequest pending_;
    MessageFunction messageFunction_;
    SettingsPage* settingsPage_ = nullptr;
    PatternPage* patternPage_ = nullptr;
    UvCheckPage* uvCheckPage_ = nullptr;
    MonitorPage* monitorPage_ = nullptr;
    QPointer<frmErrorMsg> errorList_; ///< the error code list, once opened
    QPointer<frmCommLog> commLog_;    ///< the communication log, once opened
    QTimer commLogFeed_;              ///< brings new exchanges to the log while it is shown
    QPointer<frmEvents> events_;      ///< the event log, once opened
    QString untoldRecordFailure_;     ///< the message of a record failure not yet shown
    ProductionRecord records_;
    FolderFunction folderFunction_;
    ScreenAreaFunction screenArea_;
    QPointer<frmTrend> trend_; ///< the trend, once opened
    MonitorCycle* cycle_ = nullptr;
    BannerArea* banners_ = nullptr;
    AlarmBanner* alarm_ = nullptr;
    FaultBanner* fault_ = nullptr;
    std::optional<LastRead> lastRead_;
    std::string lastTryFailure_; ///< the log line of the last automatic try that failed
    /// How the controller's last operation failed, from the line's thread.
    struct LineFailure {
        ControllerError error = ControllerError::None;
        int refusalCode = -1;
    };
    LineFailure lastFailure_;
    std::string lineDevice_;           ///< the device the link was last opened on
    int16_t portNumber_ = 1;           ///< the port the link opens next (GUI thread only)
    int16_t linePort_ = 1;             ///< the port the link was last opened on
    PendingRequest pressedDuringTick_; ///< presses while a tick runs
    bool tickRunning_ = false;
    bool closeWaiting_ = false; ///< the window was asked to close during a transfer
    QTimer closeRetry_;         ///< brings a held close once the transfer is over
    int transfers_ = 0;         ///< TransferScopes alive
    bool tabSelecting_ = false; ///< raised while the presentations select a tab in code
    bool zoomApplied_ = false;  ///< the remembered zoom was applied at the first show
    int messageAnswer_ = 0;     ///< the last answer of the message box, kept between calls
    CommWorker line_;           ///< last: its thread ends before the window's state goes
};

} // namespace kt70
