#pragma once

#include "ParameterSet.h"

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace kt70 {

/// Field 2 of a settings file's first record; a file without it is not ours.
inline constexpr std::string_view kSettingsFileId = "BrivonKT70";

/// The most bytes a settings file is read for. A file this program writes has some 10 kB; the
/// largest that can load has 1001 records of 15 fields, and even at 256 bytes a field (a number
/// needs a few dozen at most, blanks included) that stays below 4 MiB. Anything longer is not a
/// settings file, and reading it to its end would only keep the operator waiting.
inline constexpr size_t kMaxSettingsFileBytes = size_t{4} << 20;

/// A settings file (".bk7") is text, one record of 15 comma-separated fields per line, CR LF
/// line ends: the identification record, then TYPE, TEMP, OUTPUT, BZ, DISP, WARNSET, ALLTIME and
/// one PRATE and one PTIME record per TYPE and CH. ChkRate and TuningPwr are not stored.
///
/// Writes `set` unchanged. The file is replaced atomically: the data goes to a temporary file in
/// the same folder, which is synced and then renamed over the target, so a failed save leaves any
/// previous file as it was. Fails without touching the disk when a float has no decimal form
/// (infinity or NaN). On failure `reason` (when given) says why.
bool WriteSettingsFile(const ParameterSet& set, const std::string& path, std::string* reason);

/// Reads a settings file into `set`. Records may come in any order and missing records leave
/// their fields alone; values are stored as read, without range checks. Fails on a missing or
/// wrong identification, a record cut short by the end of the file, a value that is not a number
/// or does not fit its field, and more than 1000 records after the identification. Fails at once,
/// without waiting, for anything but a regular file, and for a file of more than
/// kMaxSettingsFileBytes. Values read before a failure stay in `set`.
bool ReadSettingsFile(ParameterSet& set, const std::string& path, std::string* reason);

/// The part of path after its last '/'; empty when there is none.
std::string FileNamePart(std::string_view path);

enum class SettingsFileFailure { SaveFailed, OpenFailed };

/// The file menu's side of settings files: saves and loads the model's WorkingSet and remembers
/// the file last saved or loaded. The owner shows the title and the failure through the
/// callbacks.
class SettingsDocument {
public:
    explicit SettingsDocument(ParameterModel& model) : model_(model) {}

    /// Gets the new window title ("a.bk7 - BrivonKT70") after a successful save or load.
    std::function<void(const std::string& title)> OnTitleChanged;
    /// Gets the kind of failure (the message to show) and the reason, for logs.
    std::function<void(SettingsFileFailure failure, const std::string& reason)> OnFailure;

    /// The path of the file last saved or loaded successfully; empty when there is none.
    const std::string& CurrentFile() const { return currentFile_; }
    void ClearCurrentFile() { currentFile_.clear(); }

    /// Write or read the WorkingSet; on success CurrentFile and the title follow the file and
    /// the model's Origin is the file, on failure all stay as they were.
    bool SaveSettingsFile(const std::string& path);
    bool LoadSettingsFile(const std::string& path);

private:
    void Succeeded(const std::string& path);
    void Failed(SettingsFileFailure failure, const std::string& reason);

    ParameterModel& model_;
    std::string currentFile_;
};

} // namespace kt70
