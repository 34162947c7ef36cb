// The main window's production records: the communication menu's items for recording, its
// folder and the event log, the recording label, and what a failed record write does.

#include "EventLogWindow.h"
#include "LogCategories.h"
#include "MainWindow.h"
#include "MessageBox.h"
#include "UiKit.h"
#include "WindowExposure.h"
#include "model/AppConfig.h"
#include "model/PortNames.h"

#include <QAction>
#include <QFileDialog>
#include <QLabel>
#include <QTimer>
#include <QWindow>

#include <utility>

namespace kt70 {
namespace {

// Keys of the language file.
constexpr const char* kFailedKey = "8500";
constexpr const char* kChooseFolderKey = "8501";
constexpr const char* kNotSavedKey = "8503";
constexpr const char* kFolderLineBreakKey = "8504";
constexpr const char* kEventLogFailedKey = "8505";

// How long a record failure's message waits for the window just shown to be placed.
constexpr std::chrono::milliseconds kPlacePatience{2000};

} // namespace

void frmMain::SetUpRecords() {
    records_.onFailure = [this](const std::string& reason, bool recordingStopped) {
        RecordFailed(reason, recordingStopped);
    };
    records_.onEvent = [this](WallClock::time_point time, const kt70::RecordEvent& event) {
        if (events_ != nullptr) {
            events_->Add(time, event);
        }
    };
    connect(mnuBkCommRecord, &QAction::triggered, this, [this](bool on) { SetRecording(on); });
    connect(mnuBkCommRecordFolder, &QAction::triggered, this, &frmMain::ChooseRecordFolder);
    connect(mnuBkCommEvents, &QAction::triggered, this, &frmMain::ShowEvents);
    if (services_.config.ReadRecordEnabled()) {
        std::string reason;
        if (!records_.SetRecording(true, &reason)) {
            RecordFailed(reason, true);
        }
    }
    ShowRecording();
}

void frmMain::TellNotSaved() {
    ShowMessage(QString::fromStdString(services_.language.LookupText(kNotSavedKey)), msg::kOkOnly,
                msg::kErrorIcon);
}

void frmMain::RecordEvent(const kt70::RecordEvent& event) {
    records_.Event(WallClock::now(), event);
}

void frmMain::SetRecording(bool on) {
    std::string reason;
    if (!records_.SetRecording(on, &reason)) {
        RecordFailed(reason, true);
        return; // the INI keeps the operator's wish for the next start
    }
    ShowRecording();
    if (!services_.config.WriteRecordEnabled(on)) {
        TellNotSaved();
    }
}

void frmMain::ChooseRecordFolder() {
    const QString current = QString::fromStdString(records_.Folder());
    const QString chosen =
        folderFunction_
            ? folderFunction_(current)
            : QFileDialog::getExistingDirectory(
                  this, QString::fromStdString(services_.language.LookupText(kChooseFolderKey)),
                  current);
    if (chosen.isEmpty() || chosen == current) {
        return;
    }
    const std::string folder = chosen.toStdString();
    IniPathProblem refused = IniPathProblem::None;
    if (!services_.config.WriteRecordFolder(folder, &refused)) {
        // Recording stays in the old folder. A chosen folder is never empty and always UTF-8: a
        // line break is the one thing in its name the INI file cannot hold.
        if (refused == IniPathProblem::LineBreak) {
            ShowMessage(
                QString::fromStdString(services_.language.LookupText(kNotSavedKey)) +
                    QLatin1Char('\n') +
                    QString::fromStdString(services_.language.LookupText(kFolderLineBreakKey)),
                msg::kOkOnly, msg::kErrorIcon);
        } else {
            TellNotSaved(); // the file could not be written
        }
        return;
    }
    records_.SetFolder(folder);
    if (records_.Recording()) {
        SetRecording(true); // makes the new folder when it is missing, or says why it cannot
    }
}

void frmMain::RecordsFollowPort() {
    const std::string source = PortName(portNumber_);
    if (source == records_.Source()) {
        return;
    }
    records_.SetSource(source);
    if (events_ != nullptr) {
        events_->Load(records_.EventFile(WallClock::now()));
    }
}

void frmMain::ShowEvents() {
    if (events_ == nullptr) {
        events_ = new frmEvents(nullptr, services_.language);
        events_->Load(records_.EventFile(WallClock::now()));
    }
    ShowBeside(events_, "Events");
}

frmEvents* frmMain::Events() const {
    return events_;
}

void frmMain::RecordFailed(const std::string& reason, bool recordingStopped) {
    qCWarning(lcFile).noquote() << QString::fromStdString(
        (recordingStopped ? "records stopped: " : "event log stopped: ") + reason);
    ShowFailureReason(QString::fromStdString(reason));
    ShowRecording();
    // The message waits for the status read being shown to end, and the monitor goes on
    // behind it. With recording off only the event log stopped, and the message says so.
    untoldRecordFailure_ = QString::fromStdString(services_.language.LookupText(
                               recordingStopped ? kFailedKey : kEventLogFailedKey)) +
                           QLatin1Char('\n') + QString::fromStdString(reason);
    QTimer::singleShot(0, this, &frmMain::TellRecordFailure);
}

void frmMain::TellRecordFailure() {
    if (untoldRecordFailure_.isEmpty() || !isVisible()) {
        return; // a failure found while the window was being built: told once it is shown
    }
    const QString text = std::exchange(untoldRecordFailure_, QString()); // told once
    // Just shown, the window is placed by the window manager a few round trips later; a box
    // shown before that would stand where the window was not (the screen's top left corner).
    if (!isMinimized() && (windowHandle() == nullptr || !windowHandle()->isExposed())) {
        WaitUntilExposed(windowHandle(), kPlacePatience);
    }
    ShowMessage(text, msg::kOkOnly, msg::kErrorIcon);
}

void frmMain::showEvent(QShowEvent* event) {
    if (!zoomApplied_) {
        // The remembered zoom, as far as the screen the window opens on holds it; before the
        // window system maps the window, so it opens at its size.
        zoomApplied_ = true;
        SetZoom(services_.config.ReadZoom());
    }
    QMainWindow::showEvent(event);
    if (!untoldRecordFailure_.isEmpty()) {
        QTimer::singleShot(0, this, &frmMain::TellRecordFailure);
    }
}

void frmMain::ShowRecording() {
    mnuBkCommRecord->setChecked(records_.Recording());
    lblRecording->setVisible(records_.Recording());
}

} // namespace kt70
