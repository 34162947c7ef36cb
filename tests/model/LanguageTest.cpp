/*
 * Checks how interface texts are looked up and which font goes with a language, on small made-up
 * files and on the two files in the lang folder. LanguageFile answers LookupText from the [CAP]
 * section and ReadLanguageCode from key 0000 of [LNG]; that code then goes to FontForLanguage. A
 * lookup has three outcomes: the text, "Error" for a four-character key without one, and an empty
 * string for a key of another length. The tests of the lang folder find it through
 * KT70_SOURCE_DIR, so they need the source tree at run time.
 */
#include "model/Language.h"
#include "model/LanguageKeys.h"
#include "model/TextEncoding.h"

#include "TempFolder.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace kt70 {
namespace {

using namespace std::literals;
using test::TempFolder;

TEST(LanguageFile, LooksUpTextsByFourCharacterKeys) {
    TempFolder folder;
    // The last line gives the key "12" a text on purpose: the lookup must still answer "", because
    // the length of the key is checked and not just its presence.
    LanguageFile language(folder.Write("BrivonKT70.lng", "[LNG]\n"
                                                         "0000=JPN\n"
                                                         "[CAP]\n"
                                                         "9000=通信異常です。\n"
                                                         "2220= TEMP \n"
                                                         "0012=twelve\n"
                                                         "9001=\n"
                                                         "12=short\n"));
    struct Case {
        std::string key;
        const char* text;
    };
    // Keys are compared as text, not as numbers, so "0012" finds its entry while "12" is turned
    // away. An entry that is present but empty counts as missing and gives "Error".
    const Case cases[] = {
        {"9000", "通信異常です。"},
        {"2220", " TEMP "},
        {"0012", "twelve"},
        {"9002", "Error"}, // missing
        {"9001", "Error"}, // empty
        {"12", ""},        // not looked up
        {"", ""},
        {"90000", ""},
        {"&H8000000F&", ""},
        {"ｴﾗｰ表", "Error"}, // four characters, though not four bytes
    };
    for (const Case& c : cases) {
        EXPECT_EQ(language.LookupText(c.key), c.text) << c.key;
    }
    EXPECT_EQ(language.ReadLanguageCode(), "JPN");
}

TEST(LanguageFile, ReadsTensOfThousandsOfKeys) {
    // More keys than the four-digit ones: a file that someone generated, or a damaged one.
    std::string text = "[LNG]\r\n0000=JPN\r\n[CAP]\r\n";
    for (int key = 0; key < 40000; ++key) {
        char name[8];
        // The remainder keeps the name at four digits, well inside the eight-byte buffer. From
        // 10000 on the buffer is not used and the key becomes "x10000" and so forth.
        std::snprintf(name, sizeof name, "%04d", key % 10000);
        text += (key < 10000 ? std::string(name) : "x" + std::to_string(key)) + "=テキスト" +
                std::to_string(key) + "\r\n";
    }
    TempFolder folder;
    const LanguageFile language(folder.Write("big.lng", text));
    EXPECT_EQ(language.ReadLanguageCode(), "JPN");
    // Only the four-digit keys are asked for, since a key such as "x10000" has six characters and
    // would give an empty text.
    for (int key = 0; key < 10000; ++key) {
        char name[8];
        std::snprintf(name, sizeof name, "%04d", key);
        ASSERT_EQ(language.LookupText(name), "テキスト" + std::to_string(key));
    }
}

TEST(LanguageFile, GivesErrorForEveryKeyWithoutAFile) {
    TempFolder folder;
    // Four ways to end up without a [CAP] section: no path, a missing file, a folder, and a file
    // that lacks the section. In the last one 9000 exists under [Other], so the search must not
    // leave [CAP].
    for (const LanguageFile& language :
         {LanguageFile(), LanguageFile(folder.Path("none.lng")), LanguageFile(folder.Path()),
          LanguageFile(folder.Write("other.lng", "[LNG]\n0000=ENG\n[Other]\n9000=x\n"))}) {
        EXPECT_EQ(language.LookupText("9000"), "Error");
        EXPECT_EQ(language.LookupText("&H8000000F&"), "");
    }
    // A missing code is an empty string, not "Error", and FontForLanguage accepts that as any
    // other unknown code.
    EXPECT_EQ(LanguageFile(folder.Path("none.lng")).ReadLanguageCode(), "");
}

TEST(LanguageFile, CutsTextsTo99AndCodesTo29Characters) {
    std::string twenty = "ｲﾝﾀｰﾛｯｸ緊急停止（照射時ｲﾝﾀｰﾛ"; // 20 characters
    // Guards the test data: the text must really have 20 characters, which take 60 bytes, for the
    // check of 6010 to mean anything.
    ASSERT_EQ(CountCharacters(twenty), 20u);
    std::string longText;
    for (int i = 0; i < 120; ++i) {
        longText += "照";
    }
    TempFolder folder;
    LanguageFile language(folder.Write("a.lng", "[LNG]\n0000=" + std::string(40, 'J') +
                                                    "\n[CAP]\n6010=" + twenty +
                                                    "\n6011=" + longText + "\n"));
    EXPECT_EQ(language.LookupText("6010"), twenty);
    // 120 characters are cut to 99, which is 297 bytes here, so this also fails if the limit is
    // applied to bytes.
    EXPECT_EQ(language.LookupText("6011"), CutToCharacters(longText, 99));
    EXPECT_EQ(CountCharacters(language.LookupText("6011")), 99u);
    EXPECT_EQ(language.ReadLanguageCode(), std::string(29, 'J'));
}

TEST(LanguageFile, ReadsShiftJisFiles) {
    TempFolder folder;
    // [LNG] 0000=JPN, [CAP] 9000=通信異常です。 2401=ｴﾗｰ表示, CR LF, in code page 932.
    std::string shiftJis = "[LNG]\r\n0000=JPN\r\n[CAP]\r\n"
                           "9000=\x92\xCA\x90\x4D\x88\xD9\x8F\xED\x82\xC5\x82\xB7\x81\x42\r\n"
                           "2401=\xB4\xD7\xB0\x95\x5C\x8E\xA6\r\n"
                           "9001=\x83\xFF\r\n"s;
    LanguageFile language(folder.Write("sjis.lng", shiftJis));
    EXPECT_EQ(language.ReadLanguageCode(), "JPN");
    EXPECT_EQ(language.LookupText("9000"), "通信異常です。");
    EXPECT_EQ(language.LookupText("2401"), "ｴﾗｰ表示");
    EXPECT_TRUE(IsValidUtf8(language.LookupText("9001")));
}

TEST(LanguageFile, SurvivesBinaryJunk) {
    std::string junk;
    for (int i = 0; i < 100000; ++i) {
        // 7919 is odd, so any 256 consecutive steps run through every byte value, zeros, line ends
        // and brackets included. The largest product is about 792 million and fits an int.
        junk += static_cast<char>((i * 7919) % 256);
    }
    TempFolder folder;
    // The junk stands both ahead of the section and as the value, so the search for the header and
    // the cutting of the text both meet it. What the lookup returns is left open apart from its
    // encoding and length.
    LanguageFile language(folder.Write("junk.lng", junk + "\n[CAP]\n9000=" + junk));
    EXPECT_TRUE(IsValidUtf8(language.LookupText("9000")));
    EXPECT_LE(CountCharacters(language.LookupText("9000")), 99u);
}

// The code is compared exactly: other case or an extra blank selects the default font. This is
// stricter than the search for names in the file, which ignores both.
TEST(FontForLanguage, ChoosesTheJapaneseFontOnlyForJpn) {
    struct Case {
        const char* code;
        const char* name;
        int charset;
    };
    const Case cases[] = {{"JPN", "ＭＳ Ｐゴシック", 128}, {"jpn", "MS Sans Serif", 0},
                          {"", "MS Sans Serif", 0},        {"ENG", "MS Sans Serif", 0},
                          {"JPN ", "MS Sans Serif", 0},    {" JPN", "MS Sans Serif", 0}};
    for (const Case& c : cases) {
        FontChoice font = FontForLanguage(c.code);
        EXPECT_EQ(font.name, c.name) << '"' << c.code << '"';
        EXPECT_EQ(font.charset, c.charset) << '"' << c.code << '"';
        EXPECT_EQ(font.pointSize, 9);
    }
}

// Each TEST_P below runs once for each file name given to INSTANTIATE_TEST_SUITE_P, and GetParam
// returns the current one.
class ShippedLanguageFile : public testing::TestWithParam<const char*> {
protected:
    std::string Path() const { return std::string(KT70_SOURCE_DIR) + "/lang/" + GetParam(); }
};

TEST_P(ShippedLanguageFile, HasATextForEveryKey) {
    // A file that fails to load is replaced by an empty document, so the test reports every key as
    // empty instead of dereferencing an empty optional.
    IniDocument document = IniDocument::Load(Path()).value_or(IniDocument());
    LanguageFile language(Path());
    for (std::string_view key : LanguageKeys) {
        // Reads with room for 1000 characters, because LookupText cuts at 99 and would hide a text
        // that is too long.
        std::string whole = document.Value("CAP", key, 1000);
        EXPECT_FALSE(whole.empty()) << key;
        EXPECT_LE(CountCharacters(whole), 99u) << key << " would be cut";
        // Besides a missing text, this catches a key in LanguageKeys whose text is literally
        // "Error", which would look the same as a failed lookup.
        EXPECT_NE(language.LookupText(key), "Error") << key;
    }
}

// In a Windows menu text '&' marks the letter that works as the keyboard mnemonic. A missing key
// fails too, since "Error" contains no '&'.
TEST_P(ShippedLanguageFile, MarksEveryMenuWithAMnemonic) {
    LanguageFile language(Path());
    for (std::string_view key :
         {"1000", "1002", "1003", "1004", "1005", "1006", "1007", "1008", "1009", "1010", "1011",
          "1014", "1022", "1023", "1024", "1025", "1026", "1027", "1028"}) {
        EXPECT_NE(language.LookupText(key).find('&'), std::string::npos) << key;
    }
}

INSTANTIATE_TEST_SUITE_P(Lang, ShippedLanguageFile,
                         testing::Values("BrivonKT70.lng", "BrivonKT70.en.lng"),
                         [](const testing::TestParamInfo<const char*>& param) {
                             // Test names may not contain the dots of the file names, so the
                             // position in the list picks the name. A third file would need a name
                             // of its own here, as names must be unique.
                             return param.index == 0 ? std::string("Japanese")
                                                     : std::string("English");
                         });

TEST(JapaneseLanguageFile, KeepsTheDesignedTexts) {
    LanguageFile japanese(std::string(KT70_SOURCE_DIR) + "/lang/BrivonKT70.lng");
    EXPECT_EQ(japanese.ReadLanguageCode(), "JPN");
    EXPECT_EQ(FontForLanguage(japanese.ReadLanguageCode()).charset, 128);
    struct Case {
        const char* key;
        const char* text;
    };
    // The blanks at the ends of texts and the wide space U+3000 are part of the design, and an
    // editor that trims or converts them would break these cases.
    const Case cases[] = {
        {"2220", " TEMP "},
        {"2400", " ﾌﾞｻﾞｰOFF "},
        {"2240", " 表示切換 "},
        {"4210", "ERROR\u3000No."},
        {"5209", "ERROR\u3000No."},
        {"6000", " -  : ｴﾗｰ無し"},
        {"2401", "ｴﾗｰ表示"},
        {"2412", "電源投入"},
        {"9000", "通信異常です。"},
        {"9018", "が使えません。"},
        {"9022", "終了しますか？"},
        {"6021", "E99 : 通信ｴﾗｰ（通信時間ﾀｲﾑｵｰﾊﾞｰ）"},
        {"8000", "OK."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(japanese.LookupText(c.key), c.text) << c.key;
    }
    LanguageFile english(std::string(KT70_SOURCE_DIR) + "/lang/BrivonKT70.en.lng");
    EXPECT_EQ(english.ReadLanguageCode(), "ENG");
    EXPECT_EQ(english.LookupText("9018"), " cannot be used."); // appended to "COM3"
}

} // namespace
} // namespace kt70
