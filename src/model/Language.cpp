/*
 * Looks up user interface texts and the language code in an INI document parsed once at
 * construction, and picks a font from such a code.
 */
#include "Language.h"

#include "TextEncoding.h"

namespace kt70 {
namespace {

constexpr size_t kLanguageCodeRoom = 29;
constexpr size_t kTextRoom = 99;
constexpr size_t kKeyLength = 4;

} // namespace

// A failed load becomes an empty document, so the lookups below need no check for it.
LanguageFile::LanguageFile(const std::string& path)
    : document_(IniDocument::Load(path, kMaxLanguageFileBytes).value_or(IniDocument())) {}

std::string LanguageFile::ReadLanguageCode() const {
    return document_.Value("LNG", "0000", kLanguageCodeRoom);
}

std::string LanguageFile::LookupText(std::string_view key) const {
    if (CountCharacters(key) != kKeyLength) {
        return {};
    }
    std::string text = document_.Value("CAP", key, kTextRoom);
    return text.empty() ? "Error" : text;
}

FontChoice FontForLanguage(std::string_view code) {
    if (code == "JPN") {
        return {"ＭＳ Ｐゴシック", 128, 9};
    }
    return {"MS Sans Serif", 0, 9};
}

} // namespace kt70
