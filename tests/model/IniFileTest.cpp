/*
 * Pins down how settings text is decoded, searched and rewritten. Bytes become UTF-8 through
 * DecodeTextFile, IniDocument parses the resulting text, and Value or Find hands back one entry
 * cut to a number of characters. Cases that need a real file work in a TempFolder, where
 * WriteIniValue edits one entry and ReadIniValue or a raw read of the file shows what arrived.
 * Each test builds its own document or folder, so no state passes between tests and their order
 * does not matter.
 */
#include "model/IniFile.h"
#include "model/TextEncoding.h"

#include "ChildProcess.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace kt70 {
namespace {

using namespace std::literals;
using test::TempFolder;

TEST(TextEncoding, RecognisesWellFormedUtf8Only) {
    // The sv suffix on the last entry keeps its zero byte. Without it the literal would end at
    // "a", and a NUL inside a text would go untested.
    const std::string_view good[] = {
        "", "abc", "ｴﾗｰ表示", "ERROR\u3000No.", "\xF0\x9F\x98\x80", "a\0b"sv};
    for (std::string_view text : good) {
        EXPECT_TRUE(IsValidUtf8(text)) << testing::PrintToString(text);
    }
    // Covers the ways a sequence can break the UTF-8 rules: a continuation byte with no lead,
    // overlong two- and three-byte forms, a surrogate, a code point above U+10FFFF, a character
    // cut short, Shift_JIS text, and a byte that UTF-8 does not use.
    for (std::string_view bad : {"\x80", "\xC0\xAF", "\xE0\x80\xAF", "\xED\xA0\x80",
                                 "\xF4\x90\x80\x80", "\xE3\x81", "\x83\x65\x83\x58", "\xFF"}) {
        EXPECT_FALSE(IsValidUtf8(bad)) << testing::PrintToString(bad);
    }
}

TEST(TextEncoding, KeepsUtf8AndReadsAnythingElseAsShiftJis) {
    struct Case {
        std::string bytes;
        std::string text;
    };
    // The choice is made for the text as a whole: if all of it is valid UTF-8 it is kept,
    // otherwise all of it is read as Shift_JIS. A leading byte order mark is dropped and settles
    // the choice, so a bad byte after it becomes U+FFFD instead of switching the encoding. A bad
    // byte costs one replacement character and reading goes on after it, which is why the A
    // survives in the fifth case.
    const Case cases[] = {
        {"通信異常です。", "通信異常です。"},
        {"\xEF\xBB\xBF[LNG]", "[LNG]"},
        {"\x83\x65\x83\x58\x83\x67", "テスト"},
        {"\xB4\xD7\xB0\x95\x5C\x8E\xA6", "ｴﾗｰ表示"}, // 表 has '\' as its second byte
        {"\x83\x65\xFF\x41", "テ\uFFFDA"},
        {"A\x83", "A\uFFFD"},                         // a character cut off by the end
        {"\xEF\xBB\xBF\xE3\x81\x82\xFF", "あ\uFFFD"}, // marked UTF-8 stays UTF-8
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DecodeTextFile(c.bytes), c.text) << testing::PrintToString(c.bytes);
    }
}

// Limits count characters, not bytes. The four characters kept in the first line take twelve
// bytes, and a four-byte character still counts as one. A limit beyond the end gives the whole
// text.
TEST(TextEncoding, CutsAtCharacterBoundaries) {
    EXPECT_EQ(CutToCharacters("ｴﾗｰ表示", 4), "ｴﾗｰ表");
    EXPECT_EQ(CutToCharacters("ｴﾗｰ表示", 29), "ｴﾗｰ表示");
    EXPECT_EQ(CutToCharacters("abc", 0), "");
    EXPECT_EQ(CutToCharacters("\xF0\x9F\x98\x80z", 1), "\xF0\x9F\x98\x80");
    EXPECT_EQ(CountCharacters("ERROR\u3000No."), 9u);
}

// The value is all that follows the first '=' up to the line end, so "equals=x=y" splits into
// "equals" and "x=y". Blanks, tabs and quotes belong to the value and are not stripped.
TEST(IniDocument, ReturnsValuesExactlyAsStored) {
    IniDocument document("[Test]\n"
                         "spaces=  two before, one after \n"
                         "quoted=\"in quotes\"\n"
                         "list=a,b;c\n"
                         "equals=x=y\n"
                         "empty=\n"
                         "tab=\tx\t\n");
    struct Case {
        const char* key;
        const char* value;
    };
    const Case cases[] = {{"spaces", "  two before, one after "},
                          {"quoted", "\"in quotes\""},
                          {"list", "a,b;c"},
                          {"equals", "x=y"},
                          {"empty", ""},
                          {"tab", "\tx\t"}};
    for (const Case& c : cases) {
        EXPECT_EQ(document.Value("Test", c.key, 99), c.value) << c.key;
    }
}

// Names are trimmed and compared without case on both sides, in the file and in the request, so "
// [ BaudRate ]  " answers to "baudrate" and to " BaudRate".
TEST(IniDocument, MatchesNamesWithoutCaseAndSurroundingBlanks) {
    IniDocument document("; comment=1\n"
                         "before=section\n"
                         "  [ BaudRate ]  \n"
                         "  ComNum =3\n"
                         ";Hidden=1\n"
                         "not a key line\n"
                         "[Lng\n"
                         "Font=x\n");
    EXPECT_EQ(document.Value("baudrate", "COMNUM", 29), "3");
    EXPECT_EQ(document.Value(" BaudRate", "ComNum ", 29), "3");
    EXPECT_EQ(document.Value("Lng", "Font", 29), "x"); // header without ']'
    // Font stands under the unclosed [Lng header, so that line must have ended the BaudRate
    // section.
    EXPECT_EQ(document.Value("BaudRate", "Font", 29), "");
    EXPECT_EQ(document.Value("BaudRate", ";Hidden", 29), "");
    // A key ahead of the first header belongs to no section, not even to one with an empty name.
    EXPECT_EQ(document.Value("", "before", 29), "");
    EXPECT_EQ(document.Value("Missing", "ComNum", 29), "");
}

// For a repeated key the first line counts, and for a repeated section the first block counts,
// again without regard to case.
TEST(IniDocument, TakesTheFirstOccurrence) {
    IniDocument document("[S]\nk=first\nK=second\n[T]\nk=other\n[s]\nk=third\nonly=later\n");
    EXPECT_EQ(document.Value("S", "k", 29), "first");
    // Repeated sections are not merged: "only" stands in the second [s] block, and the search does
    // not go on there when the first block lacks the key.
    EXPECT_EQ(document.Value("S", "only", 29), "");
    EXPECT_EQ(document.Value("T", "k", 29), "other");
}

// A line ends at LF, and one CR directly before it goes too, as does a CR at the very end of the
// text. A CR inside a value stays, as in "x\ry", and so do the blanks around " 2 ".
TEST(IniDocument, RemovesOnlyTheLineEnd) {
    IniDocument document("[S]\r\na=1\r\nb= 2 \r\nc=x\ry\r\nlast=end\r");
    EXPECT_EQ(document.Value("S", "a", 29), "1");
    EXPECT_EQ(document.Value("S", "b", 29), " 2 ");
    EXPECT_EQ(document.Value("S", "c", 29), "x\ry");
    EXPECT_EQ(document.Value("S", "last", 29), "end");
}

// The last argument of Value is room in characters. The 20 Japanese characters take 60 bytes and
// still fit into 29, so a limit counted in bytes would fail here.
TEST(IniDocument, CutsValuesToTheirRoomInCharacters) {
    std::string twenty = "通信異常です。書き込みを開始しますか？あ"; // 20 characters
    std::string forty(40, '7');
    std::string japanese35;
    for (int i = 0; i < 35; ++i) {
        japanese35 += "ｱ";
    }
    IniDocument document("[S]\nj20=" + twenty + "\nd40=" + forty + "\nj35=" + japanese35 + "\n");
    EXPECT_EQ(document.Value("S", "j20", 29), twenty);
    EXPECT_EQ(document.Value("S", "d40", 29), std::string(29, '7'));
    EXPECT_EQ(CountCharacters(document.Value("S", "j35", 29)), 29u);
    // Valid UTF-8 after the cut shows that no three-byte character was split.
    EXPECT_TRUE(IsValidUtf8(document.Value("S", "j35", 29)));
}

TEST(IniDocument, SurvivesJunk) {
    std::string junk = "[S]\nlong=" + std::string(1 << 20, 'x') + "\n";
    // The s suffix is essential: this literal begins with a zero byte, so as a plain C string it
    // would append nothing.
    junk += "\0\xFF\xFE[\n=\n==\n[]\nk=\xFF\xC0\x80"s;
    junk += "\nafter=ok";
    IniDocument document(DecodeTextFile(junk));
    EXPECT_EQ(document.Value("S", "long", 99), std::string(99, 'x'));
    // The line "[]" opens a section whose name is empty, which is why k and after are found under
    // "". For k only the length is checked, since its bytes are junk.
    EXPECT_LE(CountCharacters(document.Value("", "k", 29)), 29u);
    EXPECT_EQ(document.Value("", "after", 29), "ok");
}

TEST(IniDocument, ReadsTensOfThousandsOfKeysEachUnderItsOwnName) {
    // Many sections of many keys, with repeats, as a large hand-made file may hold them.
    std::string text;
    // The value is section * 1000 + key, for example 3007 for Key7 in Section3. It is unique in
    // the file, so a lookup that lands on a wrong line cannot pass by chance.
    for (int section = 0; section < 40; ++section) {
        text += "[Section" + std::to_string(section) + "]\r\n";
        for (int key = 0; key < 1000; ++key) {
            text +=
                "Key" + std::to_string(key) + "=" + std::to_string(section * 1000 + key) + "\r\n";
        }
        // Repeats Key0 in another case. The first one must win, so the expected values below need
        // no exception for it.
        text += "key0=repeated\r\n";
    }
    text += "[section0]\r\nKey1=repeated section\r\n";
    TempFolder folder;
    std::optional<IniDocument> document = IniDocument::Load(folder.Write("big.ini", text));
    // Stops the test here if loading failed, because the loops below dereference the optional.
    ASSERT_TRUE(document);
    for (int section = 0; section < 40; ++section) {
        for (int key = 0; key < 1000; ++key) {
            ASSERT_EQ(document->Value("SECTION" + std::to_string(section),
                                      "key" + std::to_string(key), 29),
                      std::to_string(section * 1000 + key));
        }
    }
    // Keys run to 999 and sections to 39, so both requests ask for the name just past the last
    // one.
    EXPECT_EQ(document->Find("Section3", "Key1000", 29), std::nullopt);
    EXPECT_EQ(document->Find("Section40", "Key0", 29), std::nullopt);
}

// Value answers "" in both situations. Find keeps them apart: an empty string for a key with
// nothing after '=', nullopt when the key or its section is absent.
TEST(IniDocument, FindTellsAnEmptyValueFromAMissingKey) {
    IniDocument document("[S]\nempty=\nfull=x\n");
    EXPECT_EQ(document.Find("S", "empty", 29), std::optional<std::string>(""));
    EXPECT_EQ(document.Find("s", "FULL", 29), std::optional<std::string>("x"));
    EXPECT_EQ(document.Find("S", "missing", 29), std::nullopt);
    EXPECT_EQ(document.Find("T", "full", 29), std::nullopt);
}

// A missing file, a folder in place of a file, a missing section and a missing key all give the
// same empty text, so a caller of ReadIniValue cannot tell them apart.
TEST(ReadIniValue, GivesTheEmptyTextForWhatIsMissing) {
    TempFolder folder;
    std::string path = folder.Write("a.ini", "[BaudRate]\nComNum=4\n");
    EXPECT_EQ(ReadIniValue(path, "BaudRate", "ComNum", 29), "4");
    EXPECT_EQ(ReadIniValue(folder.Path("none.ini"), "BaudRate", "ComNum", 29), "");
    EXPECT_EQ(ReadIniValue(folder.Path(), "BaudRate", "ComNum", 29), ""); // a folder
    EXPECT_EQ(ReadIniValue(path, "Lng", "ComNum", 29), "");
    EXPECT_EQ(ReadIniValue(path, "BaudRate", "Font", 29), "");
}

TEST(WriteIniValue, CreatesTheFileAndItsSections) {
    TempFolder folder;
    std::string path = folder.Path("BrivonKT70.ini");
    // Path only names the file, so the first call has to create it and the second appends a
    // section to it. A new file gets plain LF line ends.
    ASSERT_TRUE(WriteIniValue(path, "BaudRate", "ComNum", "3"));
    ASSERT_TRUE(WriteIniValue(path, "Lng", "Font", "ＭＳ Ｐゴシック"));
    EXPECT_EQ(folder.Read("BrivonKT70.ini"), "[BaudRate]\nComNum=3\n[Lng]\nFont=ＭＳ Ｐゴシック\n");
    // Missing parent folders are not created; the write reports failure.
    EXPECT_FALSE(WriteIniValue(folder.Path("no/such/folder.ini"), "S", "k", "v"));
}

TEST(WriteIniValue, ChangesOnlyWhatItMust) {
    struct Case {
        const char* name;
        std::string before;
        const char* section;
        const char* key;
        const char* value;
        std::string after;
    };
    // The edit leaves everything up to and including '=' alone: "  comnum = 1 " becomes "  comnum
    // =12", with the old value's blanks gone. New lines copy the line ends in use, and a new key
    // goes before the blank lines and comments that lead to the next section. The file is edited
    // as bytes, so text in another encoding and embedded zeros come through unchanged.
    const Case cases[] = {
        {"replaces the value, keeps the key as written",
         "; settings\r\n[BaudRate]\r\n  comnum = 1 \r\nOther=x\r\n\r\n[Lng]\r\nFont=a\r\n",
         "BaudRate", "ComNum", "12",
         "; settings\r\n[BaudRate]\r\n  comnum =12\r\nOther=x\r\n\r\n[Lng]\r\nFont=a\r\n"},
        {"adds the key after the section's last key, with the file's line ends",
         "[BaudRate]\r\nOther=x\r\n\r\n; fonts\r\n[Lng]\r\nFont=a\r\n", "BaudRate", "ComNum", "3",
         "[BaudRate]\r\nOther=x\r\nComNum=3\r\n\r\n; fonts\r\n[Lng]\r\nFont=a\r\n"},
        {"adds the section after an unterminated last line", "[A]\nx=1", "BaudRate", "ComNum", "3",
         "[A]\nx=1\n[BaudRate]\nComNum=3\n"},
        {"fills an empty last section", "[A]\r\nx=1\r\n[BaudRate]", "BaudRate", "ComNum", "3",
         "[A]\r\nx=1\r\n[BaudRate]\r\nComNum=3\r\n"},
        {"writes into the first of two sections", "[S]\nk=1\n[S]\nk=2\n", "S", "k", "9",
         "[S]\nk=9\n[S]\nk=2\n"},
        {"writes the first of two keys", "[S]\nk=1\nk=2\n", "S", "K", "", "[S]\nk=\nk=2\n"},
        {"keeps the byte order mark", "\xEF\xBB\xBF[S]\nk=1\n", "S", "k", "2",
         "\xEF\xBB\xBF[S]\nk=2\n"},
        {"keeps bytes it does not understand", "\x83\x65\0\xFF\n[S]\nk=1\n"s, "S", "k", "2",
         "\x83\x65\0\xFF\n[S]\nk=2\n"s},
    };
    for (const Case& c : cases) {
        TempFolder folder;
        std::string path = folder.Write("a.ini", c.before);
        ASSERT_TRUE(WriteIniValue(path, c.section, c.key, c.value)) << c.name;
        EXPECT_EQ(folder.Read("a.ini"), c.after) << c.name;
        EXPECT_EQ(ReadIniValue(path, c.section, c.key, 99), c.value) << c.name;
        // The default-constructed iterator marks the end, so this counts the entries in the
        // folder, which should be a.ini alone.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()), {}), 1)
            << c.name << ": a temporary file was left behind";
    }
}

TEST(WriteIniValue, ReadsBackEveryValueAsWritten) {
    TempFolder folder;
    std::string path = folder.Path("a.ini");
    // These values look like comments, headers or further assignments, but such signs have a
    // meaning only at the start of a line or in a key. One file serves all rounds, so each later
    // write also replaces the value before it.
    for (std::string_view value : {" lead and trail ", "\"q\",x", "a=b", ";not a comment",
                                   "[not a section]", "ERROR\u3000No.", ""}) {
        ASSERT_TRUE(WriteIniValue(path, "S", "k", value));
        EXPECT_EQ(ReadIniValue(path, "S", "k", 99), value);
    }
}

// Line breaks are refused in names and values, since they would start a new line. Names must also
// survive being read back: key "a=b" with value "1" would be stored as "a=b=1" and found again as
// key "a".
TEST(WriteIniValue, RefusesWhatWouldChangeTheFilesStructure) {
    struct Case {
        const char* section;
        const char* key;
        const char* value;
    };
    const Case cases[] = {{"S", "k", "1\n[S]"}, {"S", "k", "1\r"}, {"S\n", "k", "1"},
                          {"S", "k\r\nx", "1"}, {"S", "a=b", "1"}, {"S", ";k", "1"},
                          {"S", "[k", "1"},     {"S]x", "k", "1"}, {" ", "k", "1"},
                          {"S", "", "1"}};
    TempFolder folder;
    std::string before = "[S]\nk=0\n";
    std::string path = folder.Write("a.ini", before);
    for (const Case& c : cases) {
        EXPECT_FALSE(WriteIniValue(path, c.section, c.key, c.value))
            << testing::PrintToString(std::string(c.section) + "|" + c.key + "|" + c.value);
        // The file is shared by all rounds and compared after each one, so the first refused write
        // that touches it shows up with its own case.
        EXPECT_EQ(folder.Read("a.ini"), before);
        // The arguments must be checked before the file is opened for writing, or a refused call
        // would leave an empty new file.
        EXPECT_FALSE(WriteIniValue(folder.Path("new.ini"), c.section, c.key, c.value));
        EXPECT_FALSE(std::filesystem::exists(folder.Path("new.ini")));
    }
}

// Something that exists but cannot be read as a file must not be treated like a missing file,
// which WriteIniValue would create.
TEST(WriteIniValue, LeavesWhatItCannotReadAlone) {
    TempFolder folder;
    std::filesystem::create_directory(folder.Path("a.ini"));
    EXPECT_FALSE(WriteIniValue(folder.Path("a.ini"), "S", "k", "1"));
    EXPECT_TRUE(std::filesystem::is_directory(folder.Path("a.ini")));
}

TEST(WriteIniValue, AWriteThatFailsPartWayLeavesTheOldFile) {
    TempFolder folder;
    const std::string before = "[S]\r\nk=1\r\n";
    std::string path = folder.Write("a.ini", before);
    // The new file would pass the child's file-size limit.
    int status = test::ExitStatusWithFileSizeLimit(
        1024, [&] { return WriteIniValue(path, "S", "k", std::string(4096, 'x')) ? 0 : 1; });
    EXPECT_EQ(status, 1);
    // Had the file been truncated and rewritten in place, the old entry would be lost at this
    // point.
    EXPECT_EQ(folder.Read("a.ini"), before);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()), {}), 1);
}

} // namespace
} // namespace kt70
