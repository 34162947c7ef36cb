#include "model/SettingsFile.h"

#include "ChildProcess.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace kt70 {
namespace {

namespace fs = std::filesystem;

// One record of a settings file: the given fields padded with zeros to fifteen, CR LF.
std::string Line(std::initializer_list<std::string> fields) {
    std::string line;
    int count = 0;
    for (const std::string& field : fields) {
        line += (count++ > 0 ? "," : "") + field;
    }
    for (; count < 15; ++count) {
        line += ",0";
    }
    return line + "\r\n";
}

const std::string kIdentification = Line({"\"FILE\"", "\"BrivonKT70\""});

void ExpectStoredFieldsEqual(const ParameterSet& a, const ParameterSet& b) {
    EXPECT_EQ(a.Temp, b.Temp);
    EXPECT_EQ(a.Output, b.Output);
    EXPECT_EQ(a.BZ, b.BZ);
    EXPECT_EQ(a.Disp, b.Disp);
    EXPECT_EQ(a.WarnSet, b.WarnSet);
    EXPECT_EQ(a.AllTime, b.AllTime);
    EXPECT_EQ(a.Type, b.Type);
    EXPECT_EQ(a.PRate, b.PRate);
    EXPECT_EQ(a.PTime, b.PTime);
}

// A set as the pages leave it: random values forced into their ranges by the normalisation.
ParameterSet RandomNormalisedSet(std::mt19937& random) {
    auto integer = [&](int low, int high) {
        return static_cast<int16_t>(std::uniform_int_distribution<int>(low, high)(random));
    };
    // Hundredths from -10 to 1200, so every magnitude class and the clamps come up.
    auto time = [&] { return static_cast<float>(integer(-1000, 32000) * 4) / 100.0f; };
    ParameterModel model;
    ParameterSet& set = model.WorkingSet;
    set.Temp = integer(-1, 2);
    set.Output = integer(-1, 2);
    set.Disp = integer(-1, 3);
    set.Type = integer(-2, 20);
    for (auto& bz : set.BZ) {
        bz = integer(0, 1);
    }
    for (int led = 0; led < kLeds; ++led) {
        set.WarnSet[led] = time();
        set.AllTime[led] = time();
    }
    for (int type = 0; type < kTypes; ++type) {
        for (int ch = 0; ch < kChannels; ++ch) {
            for (int step = 0; step < kSteps; ++step) {
                set.PRate[type][ch][step] = integer(-5, 110);
                set.PTime[type][ch][step] = integer(0, 9) == 0 ? kContinuous : time();
            }
        }
    }
    model.NormalizeWorkingSet();
    return set;
}

class SettingsFileTest : public ::testing::Test {
protected:
    std::string PathOf(const std::string& name) const { return folder.Path(name); }

    std::string Create(const std::string& name, const std::string& bytes) const {
        return folder.Write(name, bytes);
    }

    std::string Contents(const std::string& name) const { return folder.Read(name); }

    std::set<std::string> Entries() const {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder.Path())) {
            names.insert(entry.path().filename().string());
        }
        return names;
    }

    // Loads the given bytes into `set` and tells whether the load succeeded.
    bool Load(const std::string& bytes) {
        std::string path = Create("in.bk7", bytes);
        std::string reason;
        bool ok = ReadSettingsFile(set, path, &reason);
        EXPECT_EQ(ok, reason.empty()) << reason;
        return ok;
    }

    static ParameterSet Defaults() {
        ParameterModel model;
        model.InitWorkingSet();
        return model.WorkingSet;
    }

    test::TempFolder folder;
    ParameterSet set = Defaults();
};

TEST_F(SettingsFileTest, DefaultsAreWrittenRecordByRecord) {
    std::string path = PathOf("defaults.bk7");
    ASSERT_TRUE(WriteSettingsFile(Defaults(), path, nullptr));
    std::string text = Contents("defaults.bk7");

    const std::string head = "\"FILE\",\"BrivonKT70\",0,0,0,0,0,0,0,0,0,0,0,0,0\r\n"
                             "\"TYPE\",0,0,0,0,0,0,0,0,0,0,0,0,0,0\r\n"
                             "\"TEMP\",0,0,0,0,0,0,0,0,0,0,0,0,0,0\r\n"
                             "\"OUTPUT\",1,0,0,0,0,0,0,0,0,0,0,0,0,0\r\n"
                             "\"BZ\",0,0,0,0,0,0,0,0,0,0,0,0,0,0\r\n"
                             "\"DISP\",0,0,0,0,0,0,0,0,0,0,0,0,0,0\r\n"
                             "\"WARNSET\",200,200,200,200,0,0,0,0,0,0,0,0,0,0\r\n"
                             "\"ALLTIME\",0,0,0,0,0,0,0,0,0,0,0,0,0,0\r\n"
                             "\"PRATE\",0,0,0,0,0,0,0,0,0,0,0,0,0,0\r\n"
                             "\"PRATE\",0,1,0,0,0,0,0,0,0,0,0,0,0,0\r\n";
    EXPECT_EQ(text.substr(0, head.size()), head);
    EXPECT_EQ(text.substr(text.size() - 2), "\r\n");

    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        ASSERT_FALSE(line.empty());
        EXPECT_EQ(line.back(), '\r');
        lines.push_back(line);
    }
    ASSERT_EQ(lines.size(), 136u);
    EXPECT_EQ(lines[71], "\"PRATE\",15,3,0,0,0,0,0,0,0,0,0,0,0,0\r");
    EXPECT_EQ(lines[72], "\"PTIME\",0,0,0,0,0,0,0,0,0,0,0,0,0,0\r");
    EXPECT_EQ(lines[135], "\"PTIME\",15,3,0,0,0,0,0,0,0,0,0,0,0,0\r");
}

TEST_F(SettingsFileTest, ValuesAreWrittenInTheirShortestForm) {
    ParameterSet values = Defaults();
    values.BZ = {1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0};
    values.WarnSet = {0.5f, 12.3f, 999.9f, 200.0f};
    values.AllTime = {0.01f, 9.99f, -3.0f, 1e-5f};
    values.PRate[15][3] = {-1, 100, 0, 0, 0, 0, 0, 0, 0, 32767};
    values.PTime[0][1] = {kContinuous, 0.1f, 12.5f, 100.0f, 0, 0, 0, 0, 0, 1.5e8f};
    values.ChkRate.fill(77); // never stored
    std::string path = PathOf("values.bk7");
    ASSERT_TRUE(WriteSettingsFile(values, path, nullptr));
    std::string text = Contents("values.bk7");

    for (const char* line : {
             "\r\n\"BZ\",1,0,1,0,1,0,1,0,1,0,1,0,0,0\r\n",
             "\r\n\"WARNSET\",.5,12.3,999.9,200,0,0,0,0,0,0,0,0,0,0\r\n",
             "\r\n\"ALLTIME\",.01,9.99,-3,1E-05,0,0,0,0,0,0,0,0,0,0\r\n",
             "\r\n\"PRATE\",15,3,-1,100,0,0,0,0,0,0,0,32767,0,0\r\n",
             "\r\n\"PTIME\",0,1,999.9,.1,12.5,100,0,0,0,0,0,1.5E+08,0,0\r\n",
         }) {
        EXPECT_NE(text.find(line), std::string::npos) << line;
    }
    EXPECT_EQ(text.find("77"), std::string::npos);
}

TEST_F(SettingsFileTest, WhatIsSavedLoadsBackFieldForField) {
    std::mt19937 random(20240611);
    std::vector<ParameterSet> samples = {Defaults()};
    for (int i = 0; i < 8; ++i) {
        samples.push_back(RandomNormalisedSet(random));
    }
    // Values the pages never produce still survive the file.
    ParameterSet extremes = Defaults();
    extremes.Type = -32768;
    extremes.Disp = 32767;
    extremes.WarnSet = {1e-5f, 1.5e8f, -0.25f, 999.99f};
    samples.push_back(extremes);

    std::string path = PathOf("round.bk7");
    for (const ParameterSet& saved : samples) {
        ASSERT_TRUE(WriteSettingsFile(saved, path, nullptr));
        ParameterSet loaded = RandomNormalisedSet(random);
        loaded.ChkRate = {5, 6, 7, 8};
        loaded.TuningPwr.fill(1.25f);
        std::string reason;
        ASSERT_TRUE(ReadSettingsFile(loaded, path, &reason)) << reason;
        ExpectStoredFieldsEqual(loaded, saved);
        EXPECT_EQ(loaded.ChkRate, (std::array<int16_t, 4>{5, 6, 7, 8}));
        EXPECT_EQ(loaded.TuningPwr[9], 1.25f);
    }
}

TEST_F(SettingsFileTest, RecordsMayBeMissingRepeatedOrInAnyOrder) {
    set.PTime[3][2][1] = 7.5f;
    set.WarnSet[0] = 150.0f;
    ParameterSet before = set;
    ASSERT_TRUE(Load(kIdentification + Line({"\"PRATE\"", "9", "1", "1", "2", "3"}) +
                     Line({"\"TYPE\"", "3"}) + Line({"\"TYPE\"", "20"}) +
                     Line({"\"BZ\"", "1", "0", "1", "0", "1", "0", "1", "0", "1", "0", "1", "0"}) +
                     Line({"\"PTIME\"", "15", "3", "999.9", ".5", "100"})));
    EXPECT_EQ(set.Type, 20); // the later record wins, and the load checks no range
    EXPECT_EQ(set.BZ, (std::array<int16_t, 12>{1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0}));
    EXPECT_EQ(set.PRate[9][1][0], 1);
    EXPECT_EQ(set.PRate[9][1][2], 3);
    EXPECT_EQ(set.PRate[9][1][3], 0);
    EXPECT_EQ(set.PTime[15][3][0], kContinuous);
    EXPECT_EQ(set.PTime[15][3][1], 0.5f);
    EXPECT_EQ(set.PTime[15][3][2], 100.0f);
    // Everything else is as it was.
    EXPECT_EQ(set.PTime[3][2][1], 7.5f);
    EXPECT_EQ(set.WarnSet, before.WarnSet);
    EXPECT_EQ(set.Output, before.Output);
    EXPECT_EQ(set.PRate[9][0], before.PRate[9][0]);
}

TEST_F(SettingsFileTest, NumbersAreConvertedToTheirFields) {
    struct Case {
        std::string record;
        std::function<float(const ParameterSet&)> field;
        float expected;
    };
    auto type = [](const ParameterSet& s) -> float { return s.Type; };
    auto temp = [](const ParameterSet& s) -> float { return s.Temp; };
    auto warn = [](const ParameterSet& s) { return s.WarnSet[0]; };
    const std::vector<Case> cases = {
        // 16-bit integers round halves to the even neighbour.
        {Line({"\"TYPE\"", "2.5"}), type, 2},
        {Line({"\"TYPE\"", "3.5"}), type, 4},
        {Line({"\"TYPE\"", "-2.5"}), type, -2},
        {Line({"\"TYPE\"", "-32768"}), type, -32768},
        {Line({"\"TYPE\"", "32767.4"}), type, 32767},
        {Line({"\"TYPE\"", "1e2"}), type, 100},
        {Line({"\"TEMP\"", "  7  "}), temp, 7},
        {Line({"\"TEMP\"", ""}), temp, 0}, // an empty field is 0
        {Line({"\"TEMP\"", "\"9\""}), temp, 9},
        // Floats take the float32 nearest to the decimal value.
        {Line({"\"WARNSET\"", "0.1"}), warn, 0.1f},
        {Line({"\"WARNSET\"", "-.5"}), warn, -0.5f},
        {Line({"\"WARNSET\"", "2E-05"}), warn, 2e-5f},
        {Line({"\"WARNSET\"", "1e-60"}), warn, 0.0f},
        {Line({"\"WARNSET\"", "3.4028235e38"}), warn, 3.4028235e38f},
        // Just above the midpoint between 1 and the next float: through a double it would
        // land on the midpoint and round down to 1.
        {Line({"\"WARNSET\"", "1.00000005960464477539062500000000001"}), warn,
         std::nextafter(1.0f, 2.0f)},
    };
    for (const Case& c : cases) {
        set.Type = set.Temp = 55;
        set.WarnSet[0] = 55.0f;
        ASSERT_TRUE(Load(kIdentification + c.record)) << c.record;
        EXPECT_EQ(c.field(set), c.expected) << c.record;
    }
}

TEST_F(SettingsFileTest, RecordsAreFieldsNotLines) {
    struct Case {
        const char* name;
        std::string text;
    };
    const std::string type = Line({"\"TYPE\"", "6"});
    const std::string id = kIdentification;
    auto replace = [](std::string text, const std::string& from, const std::string& to) {
        for (size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size()) {
            text.replace(at, from.size(), to);
        }
        return text;
    };
    const Case cases[] = {
        {"LF line ends", replace(id + type, "\r\n", "\n")},
        {"lone CR line ends", replace(id + type, "\r\n", "\r")},
        {"no final line end", id + type.substr(0, type.size() - 2)},
        {"blank lines and a trailing blank line", id + "\r\n  \r\n\t\n" + type + "\r\n \r\n"},
        {"two records on one line", id.substr(0, id.size() - 2) + "," + type},
        {"one record over three lines", id + replace(type, ",0,0,", "\r\n0\n0,")},
        {"blanks around fields", id + replace(type, ",", " ,\t")},
        {"text after a closing quote", id + replace(type, "\"TYPE\"", "\"TYPE\"junk")},
        {"junk and NUL bytes in unused fields",
         id + replace(type, ",0,0,0\r\n",
                      "," + std::string("\0\x01\xff\"", 4) + std::string(",\x80\x7f,\0\r\n", 7))},
        {"a comma inside quotes", id + Line({"\"A,B\"", "x"}) + type},
        {"a comma at the line end before an empty last field",
         id + type.substr(0, type.size() - 3) + "\r\n"},
    };
    for (const Case& c : cases) {
        set.Type = 0;
        EXPECT_TRUE(Load(c.text)) << c.name;
        EXPECT_EQ(set.Type, 6) << c.name;
    }
}

TEST_F(SettingsFileTest, IdentificationIsField2Exactly) {
    EXPECT_TRUE(Load(Line({"\"X\"", "\"BrivonKT70\""})));
    EXPECT_TRUE(Load(kIdentification)); // no records at all
    EXPECT_FALSE(Load(Line({"\"FILE\"", "\"brivonkt70\""})));
    EXPECT_FALSE(Load(Line({"\"FILE\"", "\"BrivonKT70 \""})));
    EXPECT_FALSE(Load(Line({"\"BrivonKT70\"", "\"FILE\""})));
    EXPECT_FALSE(Load(""));
    EXPECT_FALSE(Load("\r\n\r\n"));
}

TEST_F(SettingsFileTest, RecordsOutsideTheTableOrUnknownAreSkippedUnread) {
    const std::string junk = "\"no number\"";
    for (const std::string& record : {
             Line({"\"PRATE\"", "16", "0", junk}),
             Line({"\"PTIME\"", "0", "4", junk}),
             Line({"\"PRATE\"", "0", "-1", "99999"}),
             Line({"\"PTIME\"", "-1", "0", "1e99"}),
             Line({"\"SELECT\"", junk}),
             Line({"\"MARATE\"", junk}),
             Line({"\"CH\"", junk}),
             Line({"\"type\"", junk}),
             Line({"\"TYPE \"", junk}),
         }) {
        ParameterSet before = set;
        EXPECT_TRUE(Load(kIdentification + record)) << record;
        ExpectStoredFieldsEqual(set, before);
    }
}

TEST_F(SettingsFileTest, BrokenRecordsFailTheLoad) {
    const std::string type = Line({"\"TYPE\"", "6"});
    for (const std::string& text : {
             kIdentification + type.substr(0, type.rfind(',')) + "\r\n", // 14 fields
             kIdentification + type + "\"TYPE\"",
             kIdentification + Line({"\"TYPE\"", "abc"}),
             kIdentification + Line({"\"TYPE\"", "12abc"}),
             kIdentification + Line({"\"TYPE\"", "\"x\""}),
             kIdentification + Line({"\"TYPE\"", "1 2"}),
             kIdentification + Line({"\"TYPE\"", "32768"}),
             kIdentification + Line({"\"DISP\"", "-32769"}),
             kIdentification + Line({"\"OUTPUT\"", "32767.5"}),
             kIdentification +
                 Line({"\"BZ\"", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "x"}),
             kIdentification + Line({"\"PRATE\"", "x", "0"}),
             kIdentification + Line({"\"PRATE\"", "0", "0", "1", "70000"}),
             kIdentification + Line({"\"WARNSET\"", "1", "2", "3", "1e39"}),
             kIdentification + Line({"\"PTIME\"", "2", "3", "3.40282357e38"}),
             kIdentification + Line({"\"ALLTIME\"", std::string("1\0", 2)}),
         }) {
        EXPECT_FALSE(Load(text)) << text;
    }
}

TEST_F(SettingsFileTest, AtMostAThousandRecordsFollowTheIdentification) {
    std::string thousand = kIdentification;
    for (int i = 0; i < 999; ++i) {
        thousand += Line({"\"SELECT\""});
    }
    thousand += Line({"\"TYPE\"", "4"});
    EXPECT_TRUE(Load(thousand));
    EXPECT_EQ(set.Type, 4);
    EXPECT_TRUE(Load(thousand + "\r\n \r\n"));
    EXPECT_FALSE(Load(thousand + Line({"\"SELECT\""})));
}

TEST_F(SettingsFileTest, ValuesReadBeforeAFailureStay) {
    EXPECT_FALSE(
        Load(kIdentification + Line({"\"TYPE\"", "5"}) + Line({"\"BZ\"", "1", "1", "1", "x"})));
    EXPECT_EQ(set.Type, 5);
    EXPECT_EQ(set.BZ[2], 1);
    EXPECT_EQ(set.BZ[3], 0);
}

TEST_F(SettingsFileTest, JunkAndHugeInputFailWithoutHarm) {
    // Bytes of every kind but separators, in one field megabytes long.
    std::string junk;
    for (uint32_t i = 0; junk.size() < (2u << 20); ++i) {
        char c = static_cast<char>(i * 7919 % 256);
        if (c != ',' && c != '\r' && c != '\n') {
            junk += c;
        }
    }
    EXPECT_FALSE(Load(junk));
    EXPECT_FALSE(Load(kIdentification + junk));
    EXPECT_FALSE(Load(kIdentification + "\"TYPE\"," + junk + ",0,0,0,0,0,0,0,0,0,0,0,0,0\r\n"));
    // A huge field the record does not use is merely passed over.
    EXPECT_TRUE(Load(kIdentification + "\"TYPE\",9,0,0,0,0,0,0,0,0,0,0,0,0," + junk + "\r\n"));
    EXPECT_EQ(set.Type, 9);
    // An unclosed quote ends with its line.
    EXPECT_TRUE(
        Load(kIdentification + "\"SELECT\",\"" + junk + "\r\n0,0,0,0,0,0,0,0,0,0,0,0,0\r\n"));
}

TEST_F(SettingsFileTest, UnreadableFilesFailAndTheNextLoadWorks) {
    std::string reason;
    EXPECT_FALSE(ReadSettingsFile(set, PathOf("missing.bk7"), &reason));
    EXPECT_NE(reason.find("missing.bk7"), std::string::npos) << reason;
    EXPECT_FALSE(ReadSettingsFile(set, folder.Path(), &reason)); // a folder
    EXPECT_FALSE(Load(Line({"\"FILE\"", "\"other\""})));
    EXPECT_TRUE(Load(kIdentification + Line({"\"TEMP\"", "1"})));
    EXPECT_EQ(set.Temp, 1);
}

TEST_F(SettingsFileTest, ASaveThatFailsPartWayLeavesTheOldFile) {
    const std::string old = "previous contents\r\n";
    std::string path = Create("a.bk7", old);
    // The writes fail after the first kilobyte; the child exits with 1 for a failure that says
    // why.
    int status = test::ExitStatusWithFileSizeLimit(1024, [&] {
        std::string reason;
        bool saved = WriteSettingsFile(Defaults(), path, &reason);
        return saved ? 0 : (reason.empty() ? 2 : 1);
    });
    EXPECT_EQ(status, 1);
    EXPECT_EQ(Contents("a.bk7"), old);
    EXPECT_EQ(Entries(), (std::set<std::string>{"a.bk7"}));
}

TEST_F(SettingsFileTest, AValueWithoutADecimalFormIsNotSaved) {
    const std::string old = "previous contents";
    std::string path = Create("a.bk7", old);
    for (float value : {NAN, INFINITY, -INFINITY}) {
        ParameterSet broken = Defaults();
        broken.PTime[2][1][0] = value;
        std::string reason;
        EXPECT_FALSE(WriteSettingsFile(broken, path, &reason)) << value;
        EXPECT_FALSE(reason.empty());
        EXPECT_EQ(Contents("a.bk7"), old);
        EXPECT_EQ(Entries(), (std::set<std::string>{"a.bk7"}));
    }
}

TEST(FileNamePart, IsWhatFollowsTheLastSlash) {
    const std::pair<const char*, const char*> cases[] = {
        {"/data/a.bk7", "a.bk7"},
        {"x.bk7", ""},
        {"/", ""},
        {"", ""},
        {"/data/", ""},
        {"/a.bk7", "a.bk7"},
        {"rel/b c.bk7", "b c.bk7"},
    };
    for (const auto& [path, name] : cases) {
        EXPECT_EQ(FileNamePart(path), name) << path;
    }
}

class SettingsDocumentTest : public SettingsFileTest {
protected:
    void SetUp() override {
        model.InitWorkingSet();
        document.OnTitleChanged = [this](const std::string& title) { titles.push_back(title); };
        document.OnFailure = [this](SettingsFileFailure failure, const std::string& reason) {
            failures.push_back(failure);
            EXPECT_FALSE(reason.empty());
        };
    }

    ParameterModel model;
    SettingsDocument document{model};
    std::vector<std::string> titles;
    std::vector<SettingsFileFailure> failures;
};

TEST_F(SettingsDocumentTest, SuccessSetsTheCurrentFileAndTheTitle) {
    model.WorkingSet.Type = 7;
    ASSERT_TRUE(document.SaveSettingsFile(PathOf("a.bk7")));
    EXPECT_EQ(document.CurrentFile(), PathOf("a.bk7"));

    model.WorkingSet.Type = 0;
    ASSERT_TRUE(document.LoadSettingsFile(PathOf("a.bk7")));
    EXPECT_EQ(model.WorkingSet.Type, 7);
    EXPECT_EQ(titles, (std::vector<std::string>{"a.bk7 - BrivonKT70", "a.bk7 - BrivonKT70"}));
    EXPECT_TRUE(failures.empty());

    document.ClearCurrentFile();
    EXPECT_EQ(document.CurrentFile(), "");
}

TEST_F(SettingsDocumentTest, FailureLeavesTheCurrentFileAndTheTitle) {
    ASSERT_TRUE(document.SaveSettingsFile(PathOf("a.bk7")));
    titles.clear();

    EXPECT_FALSE(document.SaveSettingsFile(PathOf("missing/b.bk7")));
    std::string bad =
        Create("bad.bk7", kIdentification + Line({"\"TYPE\"", "3"}) + Line({"\"TEMP\"", "x"}));
    EXPECT_FALSE(document.LoadSettingsFile(bad));

    EXPECT_EQ(failures, (std::vector<SettingsFileFailure>{SettingsFileFailure::SaveFailed,
                                                          SettingsFileFailure::OpenFailed}));
    EXPECT_EQ(document.CurrentFile(), PathOf("a.bk7"));
    EXPECT_TRUE(titles.empty());
    EXPECT_EQ(model.WorkingSet.Type, 3); // read before the failure; the file menu resets
}

} // namespace
} // namespace kt70
