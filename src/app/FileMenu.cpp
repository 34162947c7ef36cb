#include "FileMenu.h"

#include "FileDialogs.h"
#include "Localization.h"
#include "LogCategories.h"
#include "MainWindow.h"
#include "PatternPage.h"
#include "PortDialog.h"
#include "SettingsPage.h"
#include "UvCheckPage.h"

#include <QFile>
#include <QLineEdit>

#include <filesystem>
#include <string>
#include <system_error>

namespace kt70 {
namespace {

// Keys of the language file.
constexpr const char* kNeverReadKey = "8840";

// The menu reactions run straight from the event loop: whatever goes wrong inside one ends
// that reaction and nothing else. The file routines report their own failures, so what gets
// here has nothing left to tell the operator.
template <typename Reaction> void Quietly(Reaction&& reaction) noexcept {
    try {
        reaction();
    } catch (...) {
        LogCaught(lcFile, "A command of the file menu");
    }
}

// File names on Linux are bytes; Qt hands them over as UTF-8.
std::string LocalPath(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

// A file the save would replace: a regular file, also a read-only or hidden one, or a link to
// one or to nothing (the save creates its target). A folder, a FIFO, a device or a socket is
// never replaced, so asking about it would only promise what the save then refuses.
bool FileExistsAt(const std::string& path) {
    std::error_code error;
    const std::filesystem::file_status own = std::filesystem::symlink_status(path, error);
    if (error || !std::filesystem::exists(own)) {
        return false;
    }
    const std::filesystem::file_status target = std::filesystem::status(path, error);
    return !std::filesystem::exists(target) || std::filesystem::is_regular_file(target);
}

// True when the WorkingSet may be saved: it holds values read from the controller or a file, or
// the operator wants its defaults saved all the same.
bool MaySaveWorkingSet(frmMain& host) {
    return host.Model().Origin != SetOrigin::Defaults ||
           host.ShowMessage(LanguageText(host.Services().language, kNeverReadKey), msg::kYesNo,
                            msg::kWarningIcon) == msg::kYes;
}

// True when the settings may be replaced: nothing unsaved, or the operator lets them go.
bool MayDiscardChanges(frmMain& host) {
    return !host.Model().FileChanged() || host.Ask(host.Messages().lblSaveMsg3);
}

// The loaded file is the reference for both the unsaved-change question and the group marks,
// although the controller has not seen it.
void ShowLoadedSettings(frmMain& host) {
    ParameterModel& model = host.Model();
    model.NormalizeWorkingSet();
    model.SetFileBaseline();
    host.settingsPage()->SettingToCtl();
    host.patternPage()->PatternToCtl();
    host.uvCheckPage()->UvChkToCtl();
    model.SetDeviceBaseline();
    host.settingsPage()->MarkGroups();
    host.patternPage()->MarkPattern();
}

// Save As after the dialog: `proposal`, when given, is the name the dialog offers first.
void SaveAsWithProposal(frmMain& host, const QString& proposal) {
    host.CommitEditInProgress();

    QString chosen;
    {
        SettingsDocument& document = host.Services().document;
        frmFileSave dialog(&host, host.Services().language, document.CurrentFile());
        if (!proposal.isEmpty()) {
            dialog.txtFileName->setText(proposal);
        }
        dialog.exec();
        chosen = dialog.SaveDialogResult;
    }
    if (chosen.isEmpty()) {
        return;
    }
    const std::string path = LocalPath(chosen);
    if (FileExistsAt(path) && !host.Ask(host.Messages().lblSaveMsg2)) {
        return;
    }
    host.CommitAllPages();
    if (host.Services().document.SaveSettingsFile(path)) {
        host.Model().SetFileBaseline();
        host.AddRecentFile(path);
    }
}

// The file chosen to open, after the question about unsaved changes.
void OpenChosen(frmMain& host, const QString& chosen) {
    const std::string path = LocalPath(chosen);
    if (host.Services().document.LoadSettingsFile(path)) {
        ShowLoadedSettings(host);
        host.AddRecentFile(path);
    } else {
        // Part of the file may already be in the WorkingSet: start over from the defaults.
        host.ResetSetting();
    }
}

} // namespace

void FileOpen(frmMain& host) {
    Quietly([&host] {
        host.CommitEditInProgress();
        host.CommitAllPages();
        if (!MayDiscardChanges(host)) {
            return;
        }

        QString chosen;
        {
            frmFileOpen dialog(&host, host.Services().language,
                               host.Services().document.CurrentFile());
            dialog.exec();
            chosen = dialog.OpenDialogResult;
        }
        if (!chosen.isEmpty()) {
            OpenChosen(host, chosen);
        }
    });
}

void FileOpenPath(frmMain& host, const QString& path) {
    Quietly([&host, &path] {
        host.CommitEditInProgress();
        host.CommitAllPages();
        if (MayDiscardChanges(host)) {
            OpenChosen(host, path);
        }
    });
}

void FileClose(frmMain& host) {
    Quietly([&host] {
        host.CommitEditInProgress();
        host.CommitAllPages();
        if (!MayDiscardChanges(host)) {
            return;
        }
        host.ResetSetting();
    });
}

void FileSave(frmMain& host) {
    Quietly([&host] {
        host.CommitEditInProgress();
        if (!MaySaveWorkingSet(host)) {
            return;
        }
        const std::string current = host.Services().document.CurrentFile();
        if (current.empty()) {
            // Nothing saved or loaded yet: ask for a name, proposing one.
            SaveAsWithProposal(host, QStringLiteral("temp"));
            return;
        }
        host.CommitAllPages();
        if (host.Services().document.SaveSettingsFile(current)) {
            host.Model().SetFileBaseline();
            host.AddRecentFile(current);
        }
    });
}

void FileSaveAs(frmMain& host) {
    Quietly([&host] {
        host.CommitEditInProgress();
        if (MaySaveWorkingSet(host)) {
            SaveAsWithProposal(host, QString());
        }
    });
}

void PortSetting(frmMain& host) {
    Quietly([&host] {
        // Only the window's number changes; the link is told it in the work that next opens it,
        // and an open link keeps its port until it is closed. The item is there offline only.
        host.Line().Settle();
        frmSetting dialog(&host, host.PortNumber(), host.Services().config,
                          host.Services().language);
        if (dialog.exec() == QDialog::Accepted) {
            host.SetPortNumber(dialog.PortNumber());
        }
        host.RecordsFollowPort();
    });
}

} // namespace kt70
