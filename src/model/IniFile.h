#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kt70 {

/// The parsed text of an INI file: "[section]" lines, each followed by "key=value" lines.
///
/// Section and key names are matched without regard to ASCII case and to the blanks around
/// them. Where a section or a key occurs twice, the first one counts: the keys of a repeated
/// section are not seen. Lines that start with ';' are comments; other lines without '=' are
/// ignored, and so are keys before the first section. Lines end in LF or CR LF.
class IniDocument {
public:
    IniDocument() = default;
    explicit IniDocument(std::string_view text);

    /// The file's bytes decoded as a text file (UTF-8, or Shift_JIS when it is not UTF-8).
    /// Empty when the file cannot be read: missing, a folder, no permission.
    static std::optional<IniDocument> Load(const std::string& path);

    /// The value of key in section exactly as it stands after the first '=' of its line, cut to
    /// room characters; empty when the section or the key is missing.
    std::string Value(std::string_view section, std::string_view key, size_t room) const;

private:
    struct Entry {
        std::string key; // trimmed, lower case
        std::string value;
    };
    struct Section {
        std::string name; // trimmed, lower case
        std::vector<Entry> entries;
    };
    std::vector<Section> sections_;
};

/// The value of key in section of the INI file at path, cut to room characters; empty when the
/// file, the section or the key is missing.
std::string ReadIniValue(const std::string& path, std::string_view section, std::string_view key,
                         size_t room);

/// Sets key in section of the INI file at path to value. The key's line is rewritten, or the key
/// is added after the last key of its section, or the section is added at the end of the file;
/// a missing file is created (its folder is not). Every other line keeps its bytes, and new
/// lines take the file's line ends. The file is replaced as a whole through a temporary file in
/// the same folder, so a failed write leaves the old file as it was.
///
/// False when the file cannot be read or written, and for names or a value that would not read
/// back as written: a line break anywhere, an empty name, '=' in the key or a key that starts
/// with ';' or '[', ']' in the section name.
bool WriteIniValue(const std::string& path, std::string_view section, std::string_view key,
                   std::string_view value);

} // namespace kt70
