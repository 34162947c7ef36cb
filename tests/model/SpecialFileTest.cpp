// Settings, INI and language files are regular files: anything else is neither read (nor waited
// for) nor replaced, and no file is read past the size that no valid file of its kind reaches.

#include "model/AtomicFile.h"
#include "model/IniFile.h"
#include "model/Language.h"
#include "model/ParameterSet.h"
#include "model/SettingsFile.h"

#include "ChildProcess.h"
#include "SpecialFiles.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <unistd.h>

namespace kt70 {
namespace {

namespace fs = std::filesystem;

class SpecialFileTest : public ::testing::Test {
protected:
    std::set<std::string> Entries() const {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder.Path())) {
            names.insert(entry.path().filename().string());
        }
        return names;
    }

    static ParameterSet Defaults() {
        ParameterModel model;
        model.InitWorkingSet();
        return model.WorkingSet;
    }

    test::TempFolder folder;
    test::SpecialFiles special{folder};
};

TEST_F(SpecialFileTest, NoneIsReplacedBySavingSettingsOrIniValues) {
    ASSERT_GE(special.All().size(), 6u) << "FIFO, socket, folder and a link to each at least";
    const std::set<std::string> before = Entries();
    for (const test::SpecialFile& file : special.All()) {
        SCOPED_TRACE(file.label);
        std::string reason;
        EXPECT_FALSE(WriteSettingsFile(Defaults(), file.path, &reason));
        EXPECT_NE(reason.find(file.path), std::string::npos) << reason;
        EXPECT_NE(reason.find(file.kind), std::string::npos) << reason;
        EXPECT_FALSE(ReplaceFileAtomically(file.path, "data"));
        std::string checked;
        EXPECT_FALSE(CanReplaceFile(file.path, &checked));
        EXPECT_EQ(checked, reason) << "the check refuses as the save does";
        EXPECT_FALSE(WriteIniValue(file.path, "BaudRate", "ComNum", "3"));
        EXPECT_EQ(test::SpecialFiles::TypeAt(file.path), file.type);
        if (file.label.starts_with("link")) {
            EXPECT_TRUE(fs::is_symlink(file.path)) << "the link itself stays";
        }
    }
    EXPECT_EQ(Entries(), before) << "no temporary file left behind";
}

// A link to nothing: the file it names is not made, and no file takes the link's place.
TEST_F(SpecialFileTest, ALinkToNothingIsNotReplacedBySaving) {
    const test::SpecialFile link = test::SpecialFiles::DanglingLink(folder);
    const std::set<std::string> before = Entries();
    std::string reason;
    EXPECT_FALSE(WriteSettingsFile(Defaults(), link.path, &reason));
    EXPECT_EQ(reason,
              "cannot replace " + link.path + ": it is a symbolic link to nothing (gone.bk7)");
    EXPECT_FALSE(CanReplaceFile(link.path));
    EXPECT_FALSE(WriteIniValue(link.path, "BaudRate", "ComNum", "3"));
    EXPECT_TRUE(fs::is_symlink(link.path));
    EXPECT_EQ(Entries(), before);
}

// The loads run in a child that an alarm ends, so a load that waits for a FIFO's writer or reads
// a device without end fails the test instead of hanging it.
TEST_F(SpecialFileTest, LoadsRefuseThemAtOnce) {
    std::vector<test::SpecialFile> files = special.All();
    files.push_back({"/dev/zero", "/dev/zero", S_IFCHR, "a character device"});
    files.push_back({"/dev/null", "/dev/null", S_IFCHR, "a character device"});
    for (const test::SpecialFile& file : files) {
        SCOPED_TRACE(file.label);
        const int status = test::ExitStatusOfChild([&] {
            ::alarm(20);
            ParameterSet set = Defaults();
            std::string reason;
            if (ReadSettingsFile(set, file.path, &reason)) {
                return 1;
            }
            if (reason.find(file.path) == std::string::npos ||
                reason.find(file.kind) == std::string::npos) {
                return 2;
            }
            if (IniDocument::Load(file.path)) {
                return 3;
            }
            if (LanguageFile(file.path).LookupText("9000") != "Error") {
                return 4;
            }
            return 0;
        });
        // 1: loaded, 2: the reason does not say what the file is, 3: an INI document, 4: texts.
        EXPECT_EQ(status, 0);
    }
}

TEST_F(SpecialFileTest, LoadsStopAtTheSizeNoValidFileReaches) {
    // Blank lines count for nothing in every kind of file, so a valid file can be padded to any
    // length: at the limit it still loads, one byte more and it is refused.
    const auto padded = [](std::string text, size_t size) {
        text.resize(size - 2, ' ');
        return text + "\r\n";
    };
    const std::string settings = "\"FILE\",\"BrivonKT70\",0,0,0,0,0,0,0,0,0,0,0,0,0\r\n\"TEMP\",1,"
                                 "0,0,0,0,0,0,0,0,0,0,0,0,0\r\n";
    const std::string language = "[LNG]\r\n0000=JPN\r\n[CAP]\r\n9000=通信異常です。\r\n";

    const std::string atLimit = folder.Write("limit.bk7", padded(settings, kMaxSettingsFileBytes));
    const std::string over = folder.Write("over.bk7", padded(settings, kMaxSettingsFileBytes + 1));
    ParameterSet set = Defaults();
    std::string reason;
    EXPECT_TRUE(ReadSettingsFile(set, atLimit, &reason)) << reason;
    EXPECT_EQ(set.Temp, 1);
    set = Defaults();
    EXPECT_FALSE(ReadSettingsFile(set, over, &reason));
    EXPECT_NE(reason.find(over), std::string::npos) << reason;
    EXPECT_NE(reason.find("larger"), std::string::npos) << reason;
    EXPECT_EQ(set.Temp, 0) << "nothing was read";

    const std::string iniAtLimit = folder.Write("limit.ini", padded(language, kMaxIniFileBytes));
    const std::string iniOver = folder.Write("over.ini", padded(language, kMaxIniFileBytes + 1));
    std::optional<IniDocument> document = IniDocument::Load(iniAtLimit);
    ASSERT_TRUE(document);
    EXPECT_EQ(document->Value("LNG", "0000", 29), "JPN");
    EXPECT_FALSE(IniDocument::Load(iniOver));
    EXPECT_FALSE(WriteIniValue(iniOver, "BaudRate", "ComNum", "3")) << "what was not read stays";
    EXPECT_EQ(fs::file_size(iniOver), kMaxIniFileBytes + 1);

    const std::string lngAtLimit =
        folder.Write("limit.lng", padded(language, kMaxLanguageFileBytes));
    const std::string lngOver =
        folder.Write("over.lng", padded(language, kMaxLanguageFileBytes + 1));
    EXPECT_EQ(LanguageFile(lngAtLimit).LookupText("9000"), "通信異常です。");
    EXPECT_EQ(LanguageFile(lngOver).LookupText("9000"), "Error");
    EXPECT_EQ(LanguageFile(lngOver).ReadLanguageCode(), "");
}

} // namespace
} // namespace kt70
