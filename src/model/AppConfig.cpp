/*
 * Reads and writes the program's INI settings and works out which folders hold the INI and
 * language files. Reads go through one lookup that tries the user's file and then the base file,
 * loading them afresh on each call, so no value is cached between calls. Writes go to the user's
 * file alone and create its folder first. Typed readers turn missing or malformed text into a
 * default or an empty result, and paths pass through quoting, a validity check and resolution
 * against the file they came from. The free functions at the end choose the paths with which such
 * an object can be constructed.
 */
#include "AppConfig.h"

#include "IniFile.h"
#include "NumberText.h"
#include "PortNames.h"
#include "TextEncoding.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#ifndef KT70_DATA_DIR
#define KT70_DATA_DIR "/usr/local/share/brivonkt70"
#endif
#ifndef KT70_DATA_DIR_FROM_BIN
#define KT70_DATA_DIR_FROM_BIN "../share/brivonkt70"
#endif

namespace kt70 {
namespace {

constexpr std::string_view kIniName = "BrivonKT70.ini";
constexpr std::string_view kLanguageName = "BrivonKT70.lng";
constexpr std::string_view kConfigFolderName = "BrivonKT70";

// Length limit for short values. The switches and the zoom use it as well as the port number.
constexpr size_t kPortNumberRoom = 29;

// Adds a slash only where one is missing: "/a" and "/a/" with "b" both give "/a/b". An empty
// folder gives the bare name, which is then relative to the working folder.
std::string Join(std::string_view folder, std::string_view name) {
    std::string path(folder);
    if (!path.empty() && path.back() != '/') {
        path += '/';
    }
    path += name;
    return path;
}

// stat follows symbolic links, so a link to a file counts, while a folder or a dangling link does
// not.
bool IsRegularFile(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// The INI file may live in a per-user folder that does not exist yet.
bool WriteCreatingFolder(const std::string& path, std::string_view section, std::string_view key,
                         std::string_view value) {
    std::filesystem::path folder = std::filesystem::path(path).parent_path();
    if (!folder.empty()) {
        std::error_code error;
        // The error is dropped on purpose of the overload that does not throw; the write below
        // decides the result.
        std::filesystem::create_directories(folder, error);
    }
    return WriteIniValue(path, section, key, value);
}

std::string HomeDir() {
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] != '\0') {
        return home;
    }
    // Without a usable $HOME the user database is asked. The strings of the entry point into this
    // buffer, so the folder is copied into the returned string before the buffer goes away.
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    // getpwuid_r also returns 0 when there is no entry for the user; only a non-null result
    // pointer tells that one was found.
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 &&
        found != nullptr && found->pw_dir != nullptr) {
        return found->pw_dir;
    }
    return {};
}

// A folder of the user's own beneath the XDG base folder `variable` names (absolute only, as
// the base directory rules ask), else beneath `fallback` in the home folder.
std::string UserDir(const char* variable, std::string_view fallback) {
    const char* base = std::getenv(variable);
    if (base != nullptr && base[0] == '/') {
        return Join(base, kConfigFolderName);
    }
    // For a home of /home/op and a fallback of ".config" this gives /home/op/.config/BrivonKT70.
    // Without a home folder the result is empty, and callers must check for that.
    std::string home = HomeDir();
    if (home.empty()) {
        return {};
    }
    return Join(Join(home, fallback), kConfigFolderName);
}

// The result is a view into text, so the string behind it must live as long as the result is used.
std::string_view TrimBlanks(std::string_view text) {
    size_t first = text.find_first_not_of(" \t");
    if (first == text.npos) {
        return {};
    }
    size_t last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

// The folder a relative path in the INI file at iniPath is taken from.
std::string IniFolder(const std::string& iniPath) {
    std::error_code error;
    // A relative INI path is completed with the working folder. If that fails, the folder is taken
    // from the path as given.
    std::filesystem::path folder = std::filesystem::absolute(iniPath, error).parent_path();
    return error ? std::filesystem::path(iniPath).parent_path().string() : folder.string();
}

// path as the file system is to find it: see AppConfig::ReadPath.
std::string ResolvePath(std::string path, const std::string& iniPath) {
    if (path.starts_with('/')) {
        return path;
    }
    // With /home/op as home, "~/a" becomes /home/op/a, and both "~" and "~/" become the home
    // folder itself. When no home folder is known, the text is handled like any other relative
    // path.
    if (path == "~" || path.starts_with("~/")) {
        std::string home = HomeDir();
        if (!home.empty()) {
            return path.size() <= 2 ? home : Join(home, std::string_view(path).substr(2));
        }
    }
    return Join(IniFolder(iniPath), path);
}

} // namespace

AppConfig::AppConfig(std::string iniPath, std::string baseIniPath)
    : iniPath_(std::move(iniPath)), baseIniPath_(std::move(baseIniPath)) {}

std::optional<AppConfig::Found> AppConfig::FindValue(std::string_view section, std::string_view key,
                                                     size_t room) const {
    // A key the user's file holds wins even with an empty value: the user has set it.
    for (const std::string* file : {&iniPath_, &baseIniPath_}) {
        if (file->empty()) {
            continue;
        }
        if (std::optional<IniDocument> document = IniDocument::Load(*file)) {
            if (std::optional<std::string> value = document->Find(section, key, room)) {
                // The pointer refers to a member of this object, so a Found must not outlive it.
                // ReadPath needs it to know which folder a relative path starts from.
                return Found{std::move(*value), file};
            }
        }
    }
    return std::nullopt;
}

// A missing key and an empty value both come back as an empty string; ReadText keeps the two
// apart.
std::string AppConfig::ReadValue(std::string_view section, std::string_view key,
                                 size_t room) const {
    std::optional<Found> found = FindValue(section, key, room);
    return found ? std::move(found->value) : std::string();
}

std::optional<std::string> AppConfig::ReadText(std::string_view section,
                                               std::string_view key) const {
    std::optional<Found> found = FindValue(section, key, kWholeValue);
    if (!found) {
        return std::nullopt;
    }
    return std::string(TrimBlanks(found->value));
}

std::optional<std::string> AppConfig::ReadPath(std::string_view section,
                                               std::string_view key) const {
    std::optional<Found> found = FindValue(section, key, kWholeValue);
    if (!found) {
        return std::nullopt;
    }
    std::string path = UnquoteIniValue(found->value);
    // An empty value in the user's file ends the lookup before the base file is reached. Clearing
    // a key there thus brings back the caller's default, not the base file's path.
    if (path.empty()) {
        return std::nullopt;
    }
    return ResolvePath(std::move(path), *found->file);
}

bool AppConfig::WritePath(std::string_view section, std::string_view key, std::string_view path,
                          IniPathProblem* refused) const {
    const IniPathProblem problem = CheckIniPath(path);
    // Set on success too, so a caller that gets false can tell a refused path from a failed write,
    // for which it is None.
    if (refused != nullptr) {
        *refused = problem;
    }
    return problem == IniPathProblem::None &&
           WriteCreatingFolder(iniPath_, section, key, QuoteIniValue(path));
}

IniPathProblem CheckIniPath(std::string_view path) {
    if (path.empty()) {
        return IniPathProblem::Empty;
    }
    if (path.find_first_of("\r\n") != path.npos) {
        return IniPathProblem::LineBreak;
    }
    if (!IsValidUtf8(path)) {
        return IniPathProblem::NotUtf8;
    }
    return IniPathProblem::None;
}

std::string AppConfig::ReadPortNumber() const {
    return ReadValue("BaudRate", "ComNum", kPortNumberRoom);
}

bool AppConfig::WritePortNumber(std::string_view text) const {
    return WriteCreatingFolder(iniPath_, "BaudRate", "ComNum", text);
}

bool AppConfig::WriteFontName(std::string_view name) const {
    return WriteCreatingFolder(iniPath_, "Lng", "Font", name);
}

std::string AppConfig::PortDevice(int portNumber) const {
    return ReadPath("Ports", PortName(portNumber)).value_or(DefaultDevice(portNumber));
}

bool AppConfig::WritePortDevice(int portNumber, std::string_view device,
                                IniPathProblem* refused) const {
    return WritePath("Ports", PortName(portNumber), device, refused);
}

bool AppConfig::ReadRecordEnabled() const {
    // The temporary string lives until the end of the comparison, so the trimmed view stays valid.
    return TrimBlanks(ReadValue("Record", "Enabled", kPortNumberRoom)) == "1";
}

bool AppConfig::WriteRecordEnabled(bool enabled) const {
    return WriteCreatingFolder(iniPath_, "Record", "Enabled", enabled ? "1" : "0");
}

WriteSafeguards AppConfig::ReadWriteSafeguards() const {
    WriteSafeguards safeguards;
    // A missing key reads as empty text, which is not "0", so the safeguard stays on.
    safeguards.preview = TrimBlanks(ReadValue("Write", "Preview", kPortNumberRoom)) != "0";
    safeguards.backup = TrimBlanks(ReadValue("Write", "Backup", kPortNumberRoom)) != "0";
    return safeguards;
}

bool AppConfig::WriteWriteSafeguards(const WriteSafeguards& safeguards) const {
    // The second key is not written when the first write fails, which can leave the two keys
    // changed only in part.
    return WriteCreatingFolder(iniPath_, "Write", "Preview", safeguards.preview ? "1" : "0") &&
           WriteCreatingFolder(iniPath_, "Write", "Backup", safeguards.backup ? "1" : "0");
}

std::string AppConfig::ReadRecordFolder() const {
    return ReadPath("Record", "Folder").value_or(DefaultRecordFolder());
}

bool AppConfig::WriteRecordFolder(std::string_view folder, IniPathProblem* refused) const {
    return WritePath("Record", "Folder", folder, refused);
}

bool AppConfig::ReadReconnect() const {
    return TrimBlanks(ReadValue("Comm", "Reconnect", kPortNumberRoom)) == "1";
}

int AppConfig::ReadZoom() const {
    // Held in a variable because the trimmed view below points into it throughout the loop.
    const std::string value = ReadValue("Window", "Zoom", kPortNumberRoom);
    const std::string_view text = TrimBlanks(value);
    for (const int step : kZoomSteps) {
        // Compared as text, so " 125 " matches after trimming, while "125%" and "0125" fall back
        // to 100.
        if (text == std::to_string(step)) {
            return step;
        }
    }
    return kZoomSteps[0];
}

// The percentage is written unchecked; one that is not in kZoomSteps reads back as 100.
bool AppConfig::WriteZoom(int percent) const {
    return WriteCreatingFolder(iniPath_, "Window", "Zoom", std::to_string(percent));
}

namespace {

// Places beyond this are no desktop's: a value that large is a mistake, not a place.
constexpr int kMaxPlaceCoordinate = 100000;

std::optional<int> PlaceNumber(std::string_view text) {
    text = TrimBlanks(text);
    int value = 0;
    // The whole text must be a number: " 80 " gives 80 after trimming, but "80px" stops early and
    // "+80" is not accepted by from_chars. Overflow is reported through the error code.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() ||
        value < -kMaxPlaceCoordinate || value > kMaxPlaceCoordinate) {
        return std::nullopt;
    }
    return value;
}

} // namespace

std::optional<WindowPlace> AppConfig::ReadWindowPlace(std::string_view key) const {
    // Allows 29 + 32 = 61 characters. The longest text in plain digits that is accepted,
    // "-100000,-100000,100000,100000", has 29, so there is room for blanks around the numbers.
    const std::string text = ReadValue("Window", key, kPortNumberRoom + 32);
    int numbers[4] = {};
    size_t start = 0;
    for (int k = 0; k < 4; ++k) {
        const size_t comma = text.find(',', start);
        // The first three numbers must be followed by a comma and the fourth must not. "1,2,3"
        // fails at k = 2, where no comma is found, and "1,2,3,4,5" fails at k = 3, where one is.
        if ((k < 3) == (comma == std::string::npos)) {
            return std::nullopt; // too few or too many numbers
        }
        const size_t end = k < 3 ? comma : text.size();
        const std::optional<int> number =
            PlaceNumber(std::string_view(text).substr(start, end - start));
        if (!number) {
            return std::nullopt;
        }
        numbers[k] = *number;
        start = end + 1;
    }
    // Only the size has to be positive; x and y may be negative, as on a screen to the left of the
    // main one.
    if (numbers[2] <= 0 || numbers[3] <= 0) {
        return std::nullopt;
    }
    return WindowPlace{numbers[0], numbers[1], numbers[2], numbers[3]};
}

bool AppConfig::WriteWindowPlace(std::string_view key, const WindowPlace& place) const {
    const std::string text = std::to_string(place.x) + ',' + std::to_string(place.y) + ',' +
                             std::to_string(place.width) + ',' + std::to_string(place.height);
    return WriteCreatingFolder(iniPath_, "Window", key, text);
}

std::vector<std::string> AppConfig::ReadRecentFiles() const {
    std::vector<std::string> files;
    for (size_t k = 1; k <= kMaxRecentFiles; ++k) {
        std::optional<std::string> path = ReadPath("Recent", "File" + std::to_string(k));
        // Compared after resolution, so "~/a" and "/home/op/a" count as one file when the home
        // folder is /home/op. The earlier, newer entry stays.
        if (path && std::find(files.begin(), files.end(), *path) == files.end()) {
            files.push_back(std::move(*path));
        }
    }
    return files;
}

bool AppConfig::WriteRecentFiles(const std::vector<std::string>& files) const {
    std::vector<std::string> kept;
    for (const std::string& file : files) {
        // Unusable paths are skipped before counting, so they do not take up one of the places.
        if (kept.size() < kMaxRecentFiles && CheckIniPath(file) == IniPathProblem::None) {
            kept.push_back(file);
        }
    }
    bool ok = true;
    for (size_t k = 0; k < kMaxRecentFiles; ++k) {
        // Unused keys are written empty rather than left alone. This clears older entries and also
        // hides those of the base file, because an empty value in the user's file wins.
        const std::string value = k < kept.size() ? QuoteIniValue(kept[k]) : std::string();
        // The write stands before "&& ok", so the remaining keys are still written after one has
        // failed.
        ok = WriteCreatingFolder(iniPath_, "Recent", "File" + std::to_string(k + 1), value) && ok;
    }
    return ok;
}

// Opening b with the list a, b, c gives b, a, c. A new path on a full list makes nine entries, and
// the last one is dropped.
std::vector<std::string> WithRecentFile(std::vector<std::string> files, const std::string& path) {
    files.erase(std::remove(files.begin(), files.end(), path), files.end());
    files.insert(files.begin(), path);
    if (files.size() > kMaxRecentFiles) {
        files.resize(kMaxRecentFiles);
    }
    return files;
}

std::string DefaultRecordFolder() {
    const std::string data = UserDir("XDG_DATA_HOME", ".local/share");
    return data.empty() ? std::string() : Join(data, "records");
}

std::function<std::string(int)> AppConfig::PortResolver() const {
    // Captures a copy of the whole object, so the function stays usable after this one is gone and
    // still reads the files on each call.
    return [config = *this](int portNumber) { return config.PortDevice(portNumber); };
}

int16_t PortNumberFromText(std::string_view text) {
    std::optional<int16_t> number = ToInt16(LeadingNumber(text));
    if (!number || *number <= 0) {
        return 1;
    }
    return *number;
}

std::string InstalledDataDir() {
    return KT70_DATA_DIR;
}

std::string DataDirBeside(const std::string& executableDir) {
    const std::filesystem::path folder(executableDir.empty() ? "." : executableDir);
    // Resolved as text alone, without following links: /opt/kt/bin gives /opt/kt/share/brivonkt70
    // with the default setting. A trailing slash is removed so that the result can be compared
    // with InstalledDataDir().
    std::string beside = (folder / KT70_DATA_DIR_FROM_BIN).lexically_normal().string();
    if (beside.size() > 1 && beside.back() == '/') {
        beside.pop_back();
    }
    return beside;
}

std::vector<std::string> LanguageDataDirs(const std::string& executableDir) {
    std::vector<std::string> folders = {DataDirBeside(executableDir)};
    if (folders.front() != InstalledDataDir()) {
        folders.push_back(InstalledDataDir());
    }
    return folders;
}

// The overload with an error code does not throw; a folder that cannot be examined counts as not
// installed.
bool IsInstalledProgramDir(const std::string& executableDir) {
    std::error_code ignored;
    return std::filesystem::is_directory(DataDirBeside(executableDir), ignored);
}

ProgramPaths ResolveProgramPaths(const std::string& programDir,
                                 const std::vector<std::string>& dataDirs, IniPlace iniPlace) {
    ProgramPaths paths;
    paths.programDir = programDir.empty() ? "." : programDir;

    // access checks with the real user's rights, and for root it usually succeeds whatever the
    // mode bits say. Callers pass IniPlace::UserFolder to keep the INI file out of a writable
    // program folder.
    bool programDirWritable = ::access(paths.programDir.c_str(), W_OK) == 0;
    bool iniInProgramDir = iniPlace == IniPlace::ProgramFolderWhenWritable && programDirWritable;
    std::string iniDir = iniInProgramDir ? paths.programDir : UserDir("XDG_CONFIG_HOME", ".config");
    if (iniDir.empty()) {
        // No home folder either: the program folder's file is still read, and failed writes at
        // exit are ignored anyway.
        iniDir = paths.programDir;
    }
    paths.iniPath = Join(iniDir, kIniName);
    // When both folders are the same the base path stays empty, so lookups do not load one file
    // twice.
    if (iniDir != paths.programDir) {
        // The folder may be read-only because an administrator set it up: what its file says
        // (a port mapping, say) still holds until the user's own file says otherwise.
        paths.baseIniPath = Join(paths.programDir, kIniName);
    }

    paths.languageSearched = {Join(paths.programDir, kLanguageName)};
    for (const std::string& folder : dataDirs) {
        paths.languageSearched.push_back(Join(folder, kLanguageName));
    }
    // Preset to the program folder's path, which remains when the search below finds no file. The
    // list is never empty, since that path is always put in first.
    paths.languagePath = paths.languageSearched.front();
    for (const std::string& candidate : paths.languageSearched) {
        if (IsRegularFile(candidate)) {
            paths.languagePath = candidate;
            break;
        }
    }
    return paths;
}

// Takes no IniPlace and so uses the default: a writable program folder gets the INI file.
ProgramPaths ResolveProgramPaths(const std::string& programDir, const std::string& dataDir) {
    return ResolveProgramPaths(programDir, std::vector<std::string>{dataDir});
}

} // namespace kt70
