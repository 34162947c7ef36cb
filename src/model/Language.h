#pragma once

#include "IniFile.h"

#include <string>
#include <string_view>

namespace kt70 {

/// The most bytes a language file is read for. Every four-digit key with a text of the full 99
/// characters, each taking the four bytes of the longest UTF-8 character, comes to 4.03 MB, still
/// inside 4 MiB; a real file has about two hundred keys in a few kilobytes. A larger file is no
/// language file and is treated as missing instead of being read to its end.
inline constexpr size_t kMaxLanguageFileBytes = size_t{4} << 20;

/// The language file: every text of the user interface by its four-digit key.
///
///     [LNG]
///     0000=JPN
///     [CAP]
///     9000=通信異常です。
class LanguageFile {
public:
    /// No file: every lookup gives "Error".
    LanguageFile() = default;
    /// Reads the file once; a missing or unreadable file is an empty one, and so is anything
    /// but a regular file (never waited for) and a file too large to be a language file.
    explicit LanguageFile(const std::string& path);

    /// "0000" of "LNG", up to 29 characters; empty when missing.
    std::string ReadLanguageCode() const;

    /// The text of a key in "CAP", up to 99 characters. A key that is not exactly four characters
    /// long gives the empty text: the caller keeps its own text. A key the file lacks, or holds
    /// with an empty value, gives "Error", so a missing text shows on the control that needs it.
    std::string LookupText(std::string_view key) const;

private:
    IniDocument document_;
};

/// The font of every control, chosen by the language code.
struct FontChoice {
    std::string name;
    int charset = 0;
    int pointSize = 9;
};

/// "ＭＳ Ｐゴシック", character set 128 (Shift_JIS), 9 points for exactly "JPN"; "MS Sans Serif",
/// character set 0, 9 points for any other code, "jpn" and the empty code included.
FontChoice FontForLanguage(std::string_view code);

} // namespace kt70
