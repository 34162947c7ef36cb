// INI and language files as the program reads them at start and on every lookup: the input is
// the file. A damaged or foreign file must give texts, never a crash, and every text handed to
// a control must be UTF-8 that fits the room it is read into.

#include "FuzzSupport.h"
#include "model/IniFile.h"
#include "model/Language.h"
#include "model/TextEncoding.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace kt70::fuzz {
namespace {

void RequireFits(const std::string& text, size_t room, const char* what) {
    Require(IsValidUtf8(text), what);
    Require(CountCharacters(text) <= room, what);
}

void Decoding(std::string_view bytes) {
    const std::string text = DecodeTextFile(std::string(bytes));
    Require(IsValidUtf8(text), "a decoded text file is not UTF-8");
    if (IsValidUtf8(bytes) && !bytes.starts_with("\xEF\xBB\xBF")) {
        Require(text == bytes, "a UTF-8 file does not decode to itself");
    }
    for (size_t count : {size_t{0}, size_t{1}, size_t{29}, size_t{99}}) {
        const std::string cut = CutToCharacters(text, count);
        Require(text.starts_with(cut) &&
                    CountCharacters(cut) == std::min(count, CountCharacters(text)),
                "a cut text is not the first characters");
        Require(IsValidUtf8(cut), "cutting a UTF-8 text splits a character");
    }
}

// The sections and keys the program reads from its INI file, in the rooms it reads them into.
void IniValues(std::string_view bytes, const std::string& path) {
    const IniDocument document{std::string(bytes)};
    const auto loaded = IniDocument::Load(path);
    Require(loaded.has_value(), "a readable file does not load");
    struct Lookup {
        std::string_view section;
        std::string_view key;
        size_t room;
    };
    static constexpr std::array<Lookup, 7> kLookups{{
        {"BaudRate", "ComNum", 29},
        {"Ports", "COM1", kWholeValue},
        {" ports ", "com10", kWholeValue},
        {"Record", "Folder", kWholeValue},
        {"Settings", "", 29},
        {"", "", 99},
        {"LNG", "0000", 29},
    }};
    for (const Lookup& lookup : kLookups) {
        (void)document.Value(lookup.section, lookup.key, lookup.room);
        const std::string value = loaded->Value(lookup.section, lookup.key, lookup.room);
        RequireFits(value, lookup.room, "an INI value does not fit its room");
    }
    // Each ReadIniValue reads and parses the whole file again, so only the two the program
    // reads most.
    for (const Lookup& lookup : {kLookups[0], kLookups[1]}) {
        Require(ReadIniValue(path, lookup.section, lookup.key, lookup.room) ==
                    loaded->Value(lookup.section, lookup.key, lookup.room),
                "ReadIniValue differs from the loaded document");
    }
    // Any line, written as a path of the program's own keys, reads back as it was.
    size_t begin = 0;
    for (int lines = 0; begin < bytes.size() && lines < 64; ++lines) {
        const size_t end = std::min(bytes.find('\n', begin), bytes.size());
        const std::string_view line = bytes.substr(begin, end - begin);
        Require(UnquoteIniValue(QuoteIniValue(line)) == line, "a quoted value does not read back");
        begin = end + 1;
    }
}

void LanguageLookups(const std::string& path, std::string_view bytes) {
    const LanguageFile language(path);
    RequireFits(language.ReadLanguageCode(), 29, "a language code does not fit its room");
    // Keys the program uses, keys of the wrong length, and a key of four multi-byte characters.
    static constexpr std::array<std::string_view, 9> kKeys{
        "0000",
        "9000",
        "1001",
        "",
        "900",
        "90000",
        "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x82\xAD",
        std::string_view("\0\0\0\0", 4),
        "[CAP"};
    for (std::string_view key : kKeys) {
        const std::string text = language.LookupText(key);
        if (CountCharacters(key) != 4) {
            Require(text.empty(), "a key of the wrong length gives a text");
        } else {
            Require(!text.empty(), "a lookup gives the empty text");
            RequireFits(text, 99, "a looked-up text does not fit its room");
        }
    }
    // The first four bytes of every line, so that keys the file does hold are found too.
    size_t begin = 0;
    for (int lines = 0; begin < bytes.size() && lines < 64; ++lines) {
        const size_t end = std::min(bytes.find('\n', begin), bytes.size());
        const std::string text =
            language.LookupText(bytes.substr(begin, std::min<size_t>(4, end - begin)));
        RequireFits(text, 99, "a looked-up text does not fit its room");
        begin = end + 1;
    }
}

} // namespace
} // namespace kt70::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace kt70::fuzz;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::string path = WriteScratchFile("input.lng", bytes);
    Decoding(bytes);
    IniValues(bytes, path);
    LanguageLookups(path, bytes);
    return 0;
}
