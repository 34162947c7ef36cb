#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace kt70 {

/// The most bytes an INI file is read for. The program's own file holds a handful of keys and
/// one line per mapped port, well under a kilobyte; 4 MiB still leaves room for one that tens of
/// thousands of hand-made lines have grown, while a file larger than that is no settings of
/// ours and is treated as missing rather than read to its end.
inline constexpr size_t kMaxIniFileBytes = size_t{4} << 20;

/// The room of a value read whole. The keys the program has always had (the port number, the
/// language file's texts) are read into fixed room and cut to it, as they always were; the keys
/// added for paths (a port's device, the record folder) are read whole, since a path cut short
/// names another file.
inline constexpr size_t kWholeValue = std::string::npos;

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
    /// Empty when the file cannot be read: missing, not a regular file (it is never waited
    /// for), larger than maxBytes, no permission.
    static std::optional<IniDocument> Load(const std::string& path,
                                           size_t maxBytes = kMaxIniFileBytes);

    /// The value of key in section exactly as it stands after the first '=' of its line, cut to
    /// room characters (kWholeValue: not cut); empty when the section or the key is missing.
    std::string Value(std::string_view section, std::string_view key, size_t room) const;

    /// As Value, but nothing when the section or the key is missing, so that an empty value
    /// can be told from none.
    std::optional<std::string> Find(std::string_view section, std::string_view key,
                                    size_t room) const;

private:
    // Names trimmed and in lower case, as compared. Hashed, so that a file of many keys is read
    // and looked up in time proportional to its size.
    using Section = std::unordered_map<std::string, std::string>;
    std::unordered_map<std::string, Section> sections_;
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

/// A value as it is written so that UnquoteIniValue gives it back exactly: in double quotes when
/// it has blanks (space or tab) at either end, which a reader takes off, or starts with a double
/// quote, which would be taken for a quoted value; as it is otherwise. Nothing inside is escaped,
/// so a line break stays a line break: it cannot be written (WriteIniValue refuses it).
std::string QuoteIniValue(std::string_view value);

/// The text of a value as written by QuoteIniValue or by hand: without the blanks around it, and
/// without the double quotes around that when it both starts and ends with one.
std::string UnquoteIniValue(std::string_view value);

} // namespace kt70
