#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kt70 {

/// Why a path cannot be kept in the INI file so that it reads back as it is.
enum class IniPathProblem {
    None,
    Empty,     ///< an empty value means "not set"
    LineBreak, ///< a value is one line of the file: CR or LF cannot be in it
    NotUtf8,   ///< a file with bytes that are not UTF-8 is read as Shift_JIS as a whole
};

/// What keeps path from being written to the INI file (None when nothing does). Blanks at its
/// ends and a leading double quote are kept by quoting; every other character reads back as it is.
IniPathProblem CheckIniPath(std::string_view path);

/// What the console does before a bulk write: reads the controller and shows what the write would
/// change (preview), and keeps what it read as a settings file (backup).
struct WriteSafeguards {
    bool preview = true;
    bool backup = true;

    bool operator==(const WriteSafeguards&) const = default;
};

/// The zoom steps of the main window, in percent of its designed size.
inline constexpr int kZoomSteps[] = {100, 125, 150, 200};
/// The most files the recent-files list keeps.
inline constexpr size_t kMaxRecentFiles = 8;

/// A window's place and size on the desktop, in pixels ("x,y,w,h" in the INI).
struct WindowPlace {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    bool operator==(const WindowPlace&) const = default;
};

/// The program's own settings in its INI file: the serial port number, the font name, the
/// device of each port, the production records, the reconnection after a failure, the
/// safeguards of a bulk write, the zoom and the places of the windows, and the recent files.
///
///     [BaudRate]
///     ComNum=3
///     [Lng]
///     Font=ＭＳ Ｐゴシック
///     [Ports]
///     COM3=/dev/serial/by-id/usb-FTDI_...-if00-port0
///     [Comm]
///     Reconnect=1
///     [Window]
///     Zoom=125
///     Trend=1000,80,640,480
///     [Recent]
///     File1=/home/op/line3.bk7
///
/// Values are read from iniPath and, for keys it lacks, from baseIniPath when one is given: the
/// program folder's file beneath the per-user one. Writes go to iniPath only.
class AppConfig {
public:
    explicit AppConfig(std::string iniPath, std::string baseIniPath = {});

    const std::string& IniPath() const { return iniPath_; }

    /// "ComNum" of "BaudRate", up to 29 characters; empty when the file, section or key is
    /// missing.
    std::string ReadPortNumber() const;
    /// Sets "ComNum" of "BaudRate", creating the INI file and its folder when needed.
    bool WritePortNumber(std::string_view text) const;
    /// Sets "Font" of "Lng", creating the INI file and its folder when needed.
    bool WriteFontName(std::string_view name) const;

    /// The device of port "COM<n>": the value of "COM<n>" in "Ports" as a path (see ReadPath), or
    /// /dev/ttyS<n-1> when no device is configured. The file is read on every call, so a mapping
    /// edited while the program runs counts at the next open.
    std::string PortDevice(int portNumber) const;
    /// Sets "COM<n>" of "Ports" to device (see WritePath), creating the INI file and its folder
    /// when needed. The file is replaced as a whole, so a failed write leaves it as it was.
    bool WritePortDevice(int portNumber, std::string_view device,
                         IniPathProblem* refused = nullptr) const;
    /// The production records: "Enabled" of "Record", on only when it is "1".
    bool ReadRecordEnabled() const;
    bool WriteRecordEnabled(bool enabled) const;
    /// "Folder" of "Record" as a path (see ReadPath); DefaultRecordFolder() when it is missing or
    /// empty.
    std::string ReadRecordFolder() const;
    /// Sets "Folder" of "Record" (see WritePath).
    bool WriteRecordFolder(std::string_view folder, IniPathProblem* refused = nullptr) const;
    /// Whether the console goes online again by itself after a failure took it offline:
    /// "Reconnect" of "Comm", on only when it is "1".
    bool ReadReconnect() const;

    /// "Preview" and "Backup" of "Write": each on unless it is "0", so a missing or mistyped key
    /// keeps the safeguard. Read on every call, like the ports.
    WriteSafeguards ReadWriteSafeguards() const;
    bool WriteWriteSafeguards(const WriteSafeguards& safeguards) const;

    /// "Zoom" of "Window": one of kZoomSteps, 100 when it is missing or anything else.
    int ReadZoom() const;
    bool WriteZoom(int percent) const;
    /// A window's place, key of "Window" ("Trend", "CommLog", "Events"): four integers
    /// "x,y,w,h", the size positive; nothing when the key is missing or malformed.
    std::optional<WindowPlace> ReadWindowPlace(std::string_view key) const;
    bool WriteWindowPlace(std::string_view key, const WindowPlace& place) const;
    /// "File1".."File8" of "Recent" as paths (see ReadPath), newest first; empty and repeated
    /// entries are skipped.
    std::vector<std::string> ReadRecentFiles() const;
    /// Writes the first kMaxRecentFiles of files to "File1".."File8" (the rest of the keys
    /// emptied); a file the INI cannot hold (CheckIniPath) is left out.
    bool WriteRecentFiles(const std::vector<std::string>& files) const;

    /// A key of a section read by another layer (the station service's "MQTT"): its whole value
    /// without the blanks around it; nothing when the key is missing.
    std::optional<std::string> ReadText(std::string_view section, std::string_view key) const;
    /// A path of the program's own keys: read whole, without the blanks around it and then
    /// without double quotes around it (QuoteIniValue). "~" and a leading "~/" stand for the
    /// home folder ($HOME); any other relative path lies in the folder of the INI file that
    /// holds the key, not in the working folder ("~user" too: it is a name like any other). Empty
    /// when the key is missing or empty.
    std::optional<std::string> ReadPath(std::string_view section, std::string_view key) const;

    /// PortDevice as a function for the serial link; it keeps its own copy of the path.
    std::function<std::string(int)> PortResolver() const;

private:
    /// A value and the INI file it was found in.
    struct Found {
        std::string value;
        const std::string* file;
    };
    std::optional<Found> FindValue(std::string_view section, std::string_view key,
                                   size_t room) const;
    std::string ReadValue(std::string_view section, std::string_view key, size_t room) const;
    /// Writes path so that ReadPath reads back the same text (quoted when needed; a relative
    /// path then lies beside the INI file); false and nothing written when that cannot be
    /// (*refused says why) or when the write fails (*refused is None).
    bool WritePath(std::string_view section, std::string_view key, std::string_view path,
                   IniPathProblem* refused) const;

    std::string iniPath_;
    std::string baseIniPath_;
};

/// The port number of a "ComNum" text: its leading number rounded to an integer, halves to the
/// even neighbour ("4.5" is 4, "5.5" is 6, "3x" is 3). 1 when that is 0 or less, when there is
/// no number, and when the number does not fit a 16-bit integer.
int16_t PortNumberFromText(std::string_view text);

/// The recent-files list after `path` was opened or saved: `path` first, its older entry taken
/// out, at most kMaxRecentFiles.
std::vector<std::string> WithRecentFile(std::vector<std::string> files, const std::string& path);

/// Where the program keeps its INI file and finds its language file.
struct ProgramPaths {
    std::string programDir;
    std::string iniPath; ///< BrivonKT70.ini, read and written
    /// The program folder's BrivonKT70.ini when iniPath is the per-user one: still read for the
    /// keys the per-user file lacks, never written. Empty when iniPath is in the program folder.
    std::string baseIniPath;
    std::string languagePath; ///< BrivonKT70.lng
    /// Every place looked at for the language file, in order; when none holds one, languagePath
    /// is the first.
    std::vector<std::string> languageSearched;
};

/// $XDG_DATA_HOME/BrivonKT70/records (~/.local/share/BrivonKT70/records by default).
std::string DefaultRecordFolder();

/// The folder into which the language files are installed.
std::string InstalledDataDir();

/// The data folder of a program installed under any prefix: the folder that lies where the
/// installed data folder lies relative to the installed executables (`../share/brivonkt70`
/// beside `bin`), resolved against executableDir. A package unpacked into another root, or a
/// tree installed with a different prefix, finds its own language files this way.
std::string DataDirBeside(const std::string& executableDir);

/// Where the language file is looked for after the program folder: the data folder beside the
/// executable, then the installed data folder (once when the two are the same).
std::vector<std::string> LanguageDataDirs(const std::string& executableDir);

/// Whether executableDir is the program folder of an installation: its data folder lies beside
/// it (DataDirBeside exists). An installed program keeps its INI in the per-user folder even
/// when it may write to its program folder (run as root, say), so the shared folder of the
/// executables never gets one.
bool IsInstalledProgramDir(const std::string& executableDir);

/// Where the INI file goes.
enum class IniPlace {
    ProgramFolderWhenWritable, ///< the program folder, or the per-user folder when it is read-only
    UserFolder,                ///< the per-user folder, over the program folder's file
};

/// The INI file lies in the program folder when that folder is writable and iniPlace allows it,
/// else in $XDG_CONFIG_HOME/BrivonKT70 (~/.config/BrivonKT70 by default), over the program
/// folder's file as its base. The language file is the program folder's, else the first one
/// found in dataDirs; when none exists, the path in the program folder, where the operator would
/// put one.
ProgramPaths ResolveProgramPaths(const std::string& programDir,
                                 const std::vector<std::string>& dataDirs,
                                 IniPlace iniPlace = IniPlace::ProgramFolderWhenWritable);

/// ResolveProgramPaths with one data folder, the installed one unless given.
ProgramPaths ResolveProgramPaths(const std::string& programDir,
                                 const std::string& dataDir = InstalledDataDir());

} // namespace kt70
