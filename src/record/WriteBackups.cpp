/*
 * Stores a copy of a parameter set as a settings file with a JSON note beside it, and lists and
 * thins out those pairs. The file name carries the time and a number within the second, so the
 * folder itself is the index: BackupName writes that name and ParseName reads it back for List.
 * Save prepares the folder, reserves a name and then fills both files. Prune works from List's
 * order, newest first, and removes from its far end.
 */
#include "WriteBackups.h"

#include "comm/FailureText.h"
#include "model/AtomicFile.h"
#include "model/RegularFile.h"
#include "model/SettingsFile.h"

#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <filesystem>
#include <string_view>
#include <system_error>

namespace kt70 {
namespace {

namespace fs = std::filesystem;

// BackupName and ParseName share these parts. Changing one hides the backups already in the folder
// from List, and so from Prune as well.
constexpr std::string_view kPrefix = "BrivonKT70-";
constexpr std::string_view kSuffix = "-before-write";
constexpr std::string_view kExtension = ".bk7";
constexpr std::string_view kNoteExtension = ".json";
constexpr std::string_view kFolderName = "backups";
// "YYYYMMDD-HHMMSS"
constexpr size_t kStampLength = 15;
// More writes than this in one second would be a fault of their own.
constexpr int kMostInOneSecond = 999;
constexpr size_t kMaxNoteBytes = 64 * 1024;

// Where a backup stands among the others: its time stamp, then its number within the second.
struct Place {
    std::string stamp;
    int sequence = 1;

    // Stamps have a fixed width with the largest unit first, so text order is time order. The
    // number is compared as an integer, which puts 10 after 2; as text it would come before.
    bool operator<(const Place& other) const {
        return stamp != other.stamp ? stamp < other.stamp : sequence < other.sequence;
    }
};

// The first backup of a second carries no number. The second one is
// "BrivonKT70-20261213-193000-before-write-2.bk7".
std::string BackupName(const std::string& stamp, int sequence) {
    std::string name = std::string(kPrefix) + stamp + std::string(kSuffix);
    if (sequence > 1) {
        name += '-' + std::to_string(sequence);
    }
    return name + std::string(kExtension);
}

bool AllDigits(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The place of a file named as BackupName names backups; nothing for any other name.
std::optional<Place> ParseName(std::string_view name) {
    if (!name.starts_with(kPrefix) || !name.ends_with(kExtension)) {
        return std::nullopt;
    }
    name.remove_prefix(kPrefix.size());
    name.remove_suffix(kExtension.size());
    // Guarantees a full stamp, so the fixed positions read below are inside the text.
    if (name.size() < kStampLength + kSuffix.size()) {
        return std::nullopt;
    }
    Place place;
    const std::string_view stamp = name.substr(0, kStampLength);
    // Checks the form only, eight digits, a dash and six digits; whether they make a real date is
    // not tested.
    if (!AllDigits(stamp.substr(0, 8)) || stamp[8] != '-' || !AllDigits(stamp.substr(9))) {
        return std::nullopt;
    }
    place.stamp = std::string(stamp);
    name.remove_prefix(kStampLength);
    if (!name.starts_with(kSuffix)) {
        return std::nullopt;
    }
    name.remove_prefix(kSuffix.size());
    if (name.empty()) {
        return place;
    }
    if (name[0] != '-' || !AllDigits(name.substr(1))) {
        return std::nullopt;
    }
    const auto [end, error] =
        std::from_chars(name.data() + 1, name.data() + name.size(), place.sequence);
    // Digits too large for an int give an error here. A written number below 2 is refused too,
    // because BackupName leaves out the number 1.
    if (error != std::errc() || place.sequence < 2) {
        return std::nullopt;
    }
    return place;
}

// "20261213-193000" as "2026-12-13 19:30:00".
std::string ShownTime(const std::string& stamp) {
    // Cuts at fixed positions, so it needs a complete 15-character stamp.
    return stamp.substr(0, 4) + '-' + stamp.substr(4, 2) + '-' + stamp.substr(6, 2) + ' ' +
           stamp.substr(9, 2) + ':' + stamp.substr(11, 2) + ':' + stamp.substr(13, 2);
}

// The folder made when it is missing, and one the backups can be written into.
bool PrepareFolder(const std::string& folder, std::string* reason) {
    std::error_code error;
    // A link to a folder that is gone (an unplugged drive) is not made again behind it.
    for (fs::path part = folder; !part.empty() && !fs::exists(part, error);
         part = part.parent_path()) {
        // fs::exists follows links, so a link with a missing target looks like a missing folder.
        // symlink_status looks at the link itself and tells the two apart.
        if (fs::is_symlink(fs::symlink_status(part, error))) {
            *reason = part.string() + ": the folder it leads to is gone";
            return false;
        }
        // A root path is its own parent; without this stop the loop would not end when even the
        // root is reported missing.
        if (part == part.parent_path()) {
            break;
        }
    }
    fs::create_directories(folder, error);
    if (error) {
        *reason = folder + ": " + ErrnoText(error.value());
        return false;
    }
    if (!fs::is_directory(folder, error)) {
        *reason = folder + ": not a folder";
        return false;
    }
    // Making files in a folder takes both write and search permission. Testing it here gives the
    // caller a reason naming the folder before a name is reserved.
    if (::access(folder.c_str(), W_OK | X_OK) != 0) {
        *reason = folder + ": " + ErrnoText(errno);
        return false;
    }
    return true;
}

// Takes a name of its own for a backup of `stamp`: the file is created empty, so another writer
// in the same second takes the next name.
std::optional<std::string> ReserveName(const std::string& folder, const std::string& stamp,
                                       std::string* reason) {
    for (int sequence = 1; sequence <= kMostInOneSecond; ++sequence) {
        const std::string path = (fs::path(folder) / BackupName(stamp, sequence)).string();
        // O_EXCL makes the test for an existing file and its creation one step, so two writers
        // cannot both get the same name.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd >= 0) {
            ::close(fd);
            return path;
        }
        // Only a taken name is worth another try; any other failure ends the search and is
        // reported.
        if (errno != EEXIST) {
            *reason = path + ": " + ErrnoText(errno);
            return std::nullopt;
        }
    }
    *reason = folder + ": no free name for a backup of " + ShownTime(stamp);
    return std::nullopt;
}

std::string NoteText(const BackupNote& note) {
    // The ordered variant writes the keys in the order they are added here; the plain json type
    // would sort them.
    nlohmann::ordered_json json;
    json["written"] = note.written;
    json["edited"] = note.edited;
    json["changes"] = note.changes;
    // An empty text is left out, and ReadNote leaves the field as it is when the key is missing,
    // so `restored` is optional in the file.
    if (!note.restored.empty()) {
        json["restored"] = note.restored;
    }
    return json.dump(2) + '\n';
}

std::optional<BackupNote> ReadNote(const std::string& path) {
    const std::optional<std::string> text = ReadRegularFile(path, kMaxNoteBytes);
    if (!text) {
        return std::nullopt;
    }
    // With exceptions switched off, broken text gives a discarded value, which is not an object
    // and so ends as no note.
    const nlohmann::json json = nlohmann::json::parse(*text, nullptr, false);
    if (!json.is_object()) {
        return std::nullopt;
    }
    const auto written = json.find("written");
    const auto edited = json.find("edited");
    const auto changes = json.find("changes");
    // The types are tested before the get calls below, which throw on a value of the wrong type.
    // One missing or mistyped field makes the whole note count as absent.
    if (written == json.end() || !written->is_string() || edited == json.end() ||
        !edited->is_boolean() || changes == json.end() || !changes->is_number_integer()) {
        return std::nullopt;
    }
    BackupNote note;
    note.written = written->get<std::string>();
    note.edited = edited->get<bool>();
    note.changes = changes->get<int>();
    if (const auto restored = json.find("restored");
        restored != json.end() && restored->is_string()) {
        note.restored = restored->get<std::string>();
    }
    return note;
}

// Errors are dropped for both files, so a failure on the first does not keep the second from being
// tried.
void RemoveBackup(const std::string& path) {
    std::error_code ignored;
    fs::remove(path, ignored);
    fs::remove(BackupNotePath(path), ignored);
}

} // namespace

// Swaps the extension, so "x.bk7" has its note in "x.json"; a path with another ending just gets
// ".json" appended. Save, List and RemoveBackup all find the note through this.
std::string BackupNotePath(const std::string& backupPath) {
    std::string_view path = backupPath;
    if (path.ends_with(kExtension)) {
        path.remove_suffix(kExtension.size());
    }
    return std::string(path) + std::string(kNoteExtension);
}

// Only the path is put together here; the folder is made by the first Save.
WriteBackups::WriteBackups(const std::string& recordFolder)
    : folder_((fs::path(recordFolder) / kFolderName).string()) {}

// Returns the path of the new backup, or nothing with the cause in `reason`, which must point to a
// string because failures write through it.
std::optional<std::string> WriteBackups::Save(const ParameterSet& set, const BackupNote& note,
                                              WallClock::time_point time,
                                              std::string* reason) const {
    if (!PrepareFolder(folder_, reason)) {
        return std::nullopt;
    }
    const std::optional<std::string> path = ReserveName(folder_, LocalSecondStamp(time), reason);
    if (!path) {
        return std::nullopt;
    }
    // Saved as a read of the controller is saved: everything in its range.
    ParameterModel model;
    // Works on a copy, so the caller's set keeps its values while the file gets the normalized
    // ones.
    model.WorkingSet = set;
    model.NormalizeWorkingSet();
    // The settings go into the reserved name first, and the note is written only if that worked.
    // If either fails both files are removed, or the empty reserved file would show up in List as
    // a backup.
    if (!WriteSettingsFile(model.WorkingSet, *path, reason) ||
        !ReplaceFileAtomically(BackupNotePath(*path), NoteText(note), reason)) {
        RemoveBackup(*path);
        return std::nullopt;
    }
    return path;
}

std::vector<BackupEntry> WriteBackups::List() const {
    std::vector<std::pair<Place, BackupEntry>> found;
    std::error_code error;
    // A folder that is missing or cannot be opened sets `error` at once and gives an empty list.
    // An error midway ends the walk with what was found so far.
    for (fs::directory_iterator it(folder_, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        const std::optional<Place> place = ParseName(name);
        // A separate error code, so trouble with one file's type skips that file and does not end
        // the loop through `error`.
        std::error_code kind;
        if (!place || !it->is_regular_file(kind)) {
            continue;
        }
        BackupEntry entry;
        entry.path = it->path().string();
        entry.time = ShownTime(place->stamp);
        // A backup whose note is missing or unreadable is still listed, just without one.
        entry.note = ReadNote(BackupNotePath(entry.path));
        found.emplace_back(*place, std::move(entry));
    }
    // The comparison has its sides swapped, which puts the newest first. Directory order is
    // unspecified, so the sort is needed.
    std::sort(found.begin(), found.end(),
              [](const auto& a, const auto& b) { return b.first < a.first; });
    std::vector<BackupEntry> entries;
    entries.reserve(found.size());
    for (auto& [place, entry] : found) {
        entries.push_back(std::move(entry));
    }
    return entries;
}

// `keep` is spared but still counts among those left. With five backups, `kept` 3 and `keep` the
// oldest, the second and third oldest go. With `kept` 0 the spared one remains.
std::vector<std::string> WriteBackups::Prune(const std::string& keep, size_t kept) const {
    const std::vector<BackupEntry> entries = List();
    std::vector<std::string> removed;
    size_t left = entries.size();
    for (auto it = entries.rbegin(); it != entries.rend() && left > kept; ++it) {
        std::error_code error;
        // Compares the files themselves and not the text, so another spelling of the same path
        // matches too. If the comparison fails, the entry counts as a different file.
        if (!keep.empty() && fs::equivalent(keep, it->path, error)) {
            continue;
        }
        RemoveBackup(it->path);
        removed.push_back(it->path);
        --left;
    }
    return removed;
}

} // namespace kt70
