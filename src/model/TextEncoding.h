#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kt70 {

/// True when the bytes are well-formed UTF-8: no stray continuation bytes, no truncated or
/// overlong sequences, no surrogates, nothing above U+10FFFF.
bool IsValidUtf8(std::string_view bytes);

/// The UTF-8 text of a text file's bytes. UTF-8 is kept as it is, without a leading byte order
/// mark. Anything else is taken for Shift_JIS (the Windows code page 932, in which older
/// language files were written) and converted; bytes that do not decode become U+FFFD, so a
/// damaged file still yields text. A file that starts with the UTF-8 byte order mark declares
/// itself UTF-8 and is never taken for Shift_JIS: its malformed bytes become U+FFFD instead.
std::string DecodeTextFile(std::string bytes);

/// The first count characters (code points) of a UTF-8 text, never cutting a character in two.
/// A byte that is not a UTF-8 continuation byte starts a character, so malformed input is cut
/// safely too.
std::string CutToCharacters(std::string_view utf8, size_t count);

/// The number of characters (code points) of a UTF-8 text, counted as CutToCharacters counts.
size_t CountCharacters(std::string_view utf8);

} // namespace kt70
