/*
 * Checks how settings are stored in the INI file and how the program decides which files to use.
 * Apart from the port number conversion, each test works in a TempFolder of its own, where it
 * writes an INI by hand or lets AppConfig write one, then compares the file's exact text or the
 * values read back. The AppConfig objects are kept while the file changes beneath them, so these
 * tests also rely on every read going to the file again. Later tests layer two files, the user's
 * over the program folder's, and ResolveProgramPaths supplies that pair of paths. Tests that
 * depend on HOME or XDG_CONFIG_HOME set them through ScopedEnv.
 */
#include "model/AppConfig.h"
#include "model/IniFile.h"

#include "ChildProcess.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kt70 {
namespace {

using test::TempFolder;

// Sets or clears an environment variable for one test and puts the old value back.
class ScopedEnv {
public:
    // A null value clears the variable. Only the pointer to the name is kept, so the name must
    // outlive the object, as the literals used here do; the value is copied by setenv and may be a
    // temporary.
    ScopedEnv(const char* name, const char* value) : name_(name) {
        // The old value is copied before the change, because setenv may invalidate what getenv
        // returned.
        if (const char* old = std::getenv(name)) {
            old_ = old;
        }
        if (value != nullptr) {
            ::setenv(name, value, 1);
        } else {
            ::unsetenv(name);
        }
    }
    ~ScopedEnv() {
        // An empty old_ means the variable was not set at all, which differs from set to an empty
        // string; it is therefore removed again instead of being set to "".
        if (old_) {
            ::setenv(name_, old_->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }
    // A copy would put the old value back a second time, possibly in the middle of a later test.
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

TEST(PortNumberFromText, RoundsTheLeadingNumberAndFallsBackToOne) {
    struct Case {
        const char* text;
        int16_t port;
    };
    // Halves go to the even neighbour: 4.5 gives 4, while 5.5 gives 6 and 1.5 gives 2. Text after
    // the number is ignored, so "3x" is 3. Whatever ends up outside 1 to 32767 becomes 1: 0.4
    // rounds to 0, and 32767.5 rounds to 32768, one more than int16_t holds.
    const Case cases[] = {{"3", 3},         {"4.5", 4},   {"5.5", 6},    {"abc", 1},
                          {"-2", 1},        {"3x", 3},    {"", 1},       {"0", 1},
                          {"0.4", 1},       {"0.6", 1},   {"1.5", 2},    {" 7", 7},
                          {"32767", 32767}, {"99999", 1}, {"-99999", 1}, {"32767.5", 1}};
    for (const Case& c : cases) {
        EXPECT_EQ(PortNumberFromText(c.text), c.port) << '"' << c.text << '"';
    }
}

TEST(AppConfig, WritesAndReadsThePortNumber) {
    TempFolder folder;
    AppConfig config(folder.Path("BrivonKT70.ini"));
    // A missing file reads as empty text and not as an error; the conversion then turns the empty
    // text into port 1.
    EXPECT_EQ(config.ReadPortNumber(), "");
    EXPECT_EQ(PortNumberFromText(config.ReadPortNumber()), 1);

    ASSERT_TRUE(config.WritePortNumber("3"));
    ASSERT_TRUE(config.WriteFontName("ＭＳ Ｐゴシック"));
    // A new file gets its sections in the order they were first written, with plain \n line ends.
    EXPECT_EQ(folder.Read("BrivonKT70.ini"), "[BaudRate]\nComNum=3\n[Lng]\nFont=ＭＳ Ｐゴシック\n");
    EXPECT_EQ(config.ReadPortNumber(), "3");

    // The port number is read back to at most 29 characters, so 40 digits come back as 29. Paths
    // have no such short limit, as the test with odd paths shows.
    ASSERT_TRUE(config.WritePortNumber(std::string(40, '1')));
    EXPECT_EQ(config.ReadPortNumber(), std::string(29, '1'));
}

TEST(AppConfig, WritesAPortsDeviceAndKeepsTheRestOfTheFile) {
    TempFolder folder;
    // The file has \r\n line ends and a key in lower case, both of which must survive the writes.
    const std::string ini =
        folder.Write("BrivonKT70.ini", "[BaudRate]\r\nComNum=3\r\n"
                                       "[Ports]\r\nCOM1=/dev/ttyS0\r\n"
                                       "com3=/dev/ttyACM0\r\n[Lng]\r\nFont=X\r\n");
    AppConfig config(ini);
    ASSERT_TRUE(config.WritePortDevice(3, "/dev/serial/by-id/usb-FTDI_FT232R_A1-if00-port0"));
    ASSERT_TRUE(config.WritePortDevice(10, "/dev/my adapter"));
    // COM3 is found as "com3" and only its value changes, the key's spelling stays. COM10 is new
    // and goes to the end of [Ports], before [Lng], not to the end of the file. The added line
    // takes the file's \r\n.
    EXPECT_EQ(folder.Read("BrivonKT70.ini"),
              "[BaudRate]\r\nComNum=3\r\n[Ports]\r\nCOM1=/dev/ttyS0\r\n"
              "com3=/dev/serial/by-id/usb-FTDI_FT232R_A1-if00-port0\r\nCOM10=/dev/my adapter\r\n"
              "[Lng]\r\nFont=X\r\n");
    EXPECT_EQ(config.PortDevice(3), "/dev/serial/by-id/usb-FTDI_FT232R_A1-if00-port0");
    EXPECT_EQ(config.PortDevice(10), "/dev/my adapter");

    // Paths that could not be read back as written leave the file alone.
    const std::string before = folder.Read("BrivonKT70.ini");
    // Empty, a line feed, a carriage return and a byte that is not valid UTF-8. The escape \xff
    // ends before the U, which is no hexadecimal digit.
    for (const char* bad : {"", "/dev/tty\nUSB0", "/dev/tty\rUSB0", "/dev/tty\xffUSB0"}) {
        EXPECT_FALSE(config.WritePortDevice(2, bad)) << '"' << bad << '"';
    }
    EXPECT_EQ(folder.Read("BrivonKT70.ini"), before);
}

TEST(AppConfig, RemembersTheRecordSwitchAndFolder) {
    TempFolder folder;
    AppConfig config(folder.Path("BrivonKT70.ini"));
    // Off until switched on; the folder beneath the user's data folder.
    EXPECT_FALSE(config.ReadRecordEnabled());
    // XDG_DATA_HOME has to be set in the environment the test program runs in: this test does not
    // set it, and a std::string cannot be made from a null pointer.
    const std::string data = std::getenv("XDG_DATA_HOME");
    EXPECT_EQ(config.ReadRecordFolder(), data + "/BrivonKT70/records");
    EXPECT_EQ(DefaultRecordFolder(), config.ReadRecordFolder());

    ASSERT_TRUE(config.WriteRecordEnabled(true));
    ASSERT_TRUE(config.WriteRecordFolder("/srv/line 2/records"));
    EXPECT_EQ(folder.Read("BrivonKT70.ini"), "[Record]\nEnabled=1\nFolder=/srv/line 2/records\n");
    EXPECT_TRUE(config.ReadRecordEnabled());
    EXPECT_EQ(config.ReadRecordFolder(), "/srv/line 2/records");
    ASSERT_TRUE(config.WriteRecordEnabled(false));
    EXPECT_FALSE(config.ReadRecordEnabled());

    for (const char* bad : {"", "/tmp/\nx", "/tmp/x\r"}) {
        EXPECT_FALSE(config.WriteRecordFolder(bad)) << '"' << bad << '"';
    }
    // The refused writes must leave the folder stored before them, not clear it.
    EXPECT_EQ(config.ReadRecordFolder(), "/srv/line 2/records");

    // Only "1" is on; an empty folder is the default one.
    folder.Write("BrivonKT70.ini", "[Record]\nEnabled=yes\nFolder=\n");
    // The opposite rule to the write safeguards below: here a value that is not understood means
    // off.
    EXPECT_FALSE(config.ReadRecordEnabled());
    EXPECT_EQ(config.ReadRecordFolder(), DefaultRecordFolder());
}

TEST(AppConfig, ReconnectsByItselfOnlyWhenTheKeyIsOne) {
    TempFolder folder;
    const AppConfig config(folder.Path("BrivonKT70.ini"));
    EXPECT_FALSE(config.ReadReconnect()) << "no file";
    struct Case {
        const char* ini;
        bool on;
    };
    // Blanks around the value are dropped before it is compared, and the whole value counts: "10"
    // begins with a 1 but is not on. The last row has the right key in the wrong section.
    const Case cases[] = {
        {"[Comm]\nReconnect=1\n", true},    {"[Comm]\nReconnect= 1 \n", true},
        {"[Comm]\nReconnect=0\n", false},   {"[Comm]\nReconnect=yes\n", false},
        {"[Comm]\nReconnect=\n", false},    {"[Comm]\nReconnect=10\n", false},
        {"[Record]\nReconnect=1\n", false},
    };
    for (const Case& c : cases) {
        folder.Write("BrivonKT70.ini", c.ini);
        EXPECT_EQ(config.ReadReconnect(), c.on) << c.ini;
    }
}

TEST(AppConfig, TheWritesSafeguardsStayOnUnlessSwitchedOffWithZero) {
    TempFolder folder;
    AppConfig config(folder.Path("BrivonKT70.ini"));
    // The extra parentheses are needed: the macro would otherwise split its arguments at the comma
    // between the braces.
    EXPECT_EQ(config.ReadWriteSafeguards(), (WriteSafeguards{.preview = true, .backup = true}));
    ASSERT_TRUE(config.WriteWriteSafeguards({.preview = false, .backup = true}));
    EXPECT_EQ(folder.Read("BrivonKT70.ini"), "[Write]\nPreview=0\nBackup=1\n");
    EXPECT_EQ(config.ReadWriteSafeguards(), (WriteSafeguards{.preview = false, .backup = true}));

    // A mistyped value keeps the safeguard; only "0" switches it off.
    struct Case {
        const char* ini;
        WriteSafeguards read;
    };
    // In the first row " 0 " is trimmed to 0 and switches the preview off, while "off" is not
    // understood and keeps the backup on. The third row has an empty Preview and no Backup key at
    // all; both stay on.
    for (const Case& c : {Case{"[Write]\nPreview= 0 \nBackup=off\n", {false, true}},
                          Case{"[Write]\nPreview=no\nBackup=0\n", {true, false}},
                          Case{"[Write]\nPreview=\n", {true, true}}}) {
        folder.Write("BrivonKT70.ini", c.ini);
        EXPECT_EQ(config.ReadWriteSafeguards(), c.read) << c.ini;
    }
}

// A path of the program's own keys: [Record] Folder and [Ports] COM<n>.
struct PathKey {
    const char* name;
    // Takes a const AppConfig: writing changes the file, not the object. The last argument
    // receives the reason when a path is refused.
    std::function<bool(const AppConfig&, std::string_view, IniPathProblem*)> write;
    std::function<std::string(const AppConfig&)> read;
    const char* section;
    const char* key;
};

// Both keys go through the same table of paths below, so they must quote, refuse and resolve
// alike. The port in the two lambdas and the key name COM4 belong together: change one and the raw
// read looks at another key.
const PathKey kPathKeys[] = {
    {"record folder",
     [](const AppConfig& c, std::string_view v, IniPathProblem* p) {
         return c.WriteRecordFolder(v, p);
     },
     [](const AppConfig& c) { return c.ReadRecordFolder(); }, "Record", "Folder"},
    {"port device",
     [](const AppConfig& c, std::string_view v, IniPathProblem* p) {
         return c.WritePortDevice(4, v, p);
     },
     [](const AppConfig& c) { return c.PortDevice(4); }, "Ports", "COM4"},
};

TEST(AppConfig, KeepsOddPathsExactlyOrSaysWhyNot) {
    TempFolder folder;
    // The INI lies one folder down, so a relative path resolved against its folder cannot be
    // mistaken for one resolved against the temporary folder.
    const std::string ini = folder.Write("conf/BrivonKT70.ini", "[BaudRate]\nComNum=4\n");
    const std::string iniDir = folder.Path("conf");
    const std::string home = folder.Path("home");
    ScopedEnv homeEnv("HOME", home.c_str());
    // 5 + 295 = 300 characters, which must come back uncut.
    const std::string longPath = "/srv/" + std::string(295, 'x');
    // Control characters other than line breaks are accepted and stored as they are.
    const std::string control = "/srv/\x01\x1B[2Jbell\x7F";

    struct Case {
        std::string value;
        IniPathProblem problem;
        std::string stored; // the value's text in the file; unused when refused
        std::string read;   // what is read back
    };
    // A value is put in quotes when it has a blank or tab at an end or begins with a quote;
    // otherwise it is stored bare, even with a tab or quotes further in. Reading takes off one
    // outer pair: "recs with only a leading quote is stored as ""recs" and comes back whole. What
    // is then still relative is joined to the INI's folder without tidying, so ".." stays. Only
    // "~" alone or "~/" stands for HOME; "~user/x" is an ordinary relative name.
    const std::vector<Case> cases = {
        {"/srv/recs ", IniPathProblem::None, "\"/srv/recs \"", "/srv/recs "},
        {" recs", IniPathProblem::None, "\" recs\"", iniDir + "/ recs"},
        {"\trecs\t", IniPathProblem::None, "\"\trecs\t\"", iniDir + "/\trecs\t"},
        {"/srv/a\tb", IniPathProblem::None, "/srv/a\tb", "/srv/a\tb"},
        {control, IniPathProblem::None, control, control},
        {"/srv/\"q\"", IniPathProblem::None, "/srv/\"q\"", "/srv/\"q\""},
        {"\"recs\"", IniPathProblem::None, "\"\"recs\"\"", iniDir + "/\"recs\""},
        {"\"recs", IniPathProblem::None, "\"\"recs\"", iniDir + "/\"recs"},
        {longPath, IniPathProblem::None, longPath, longPath},
        {"relrec", IniPathProblem::None, "relrec", iniDir + "/relrec"},
        {"../shared/recs", IniPathProblem::None, "../shared/recs", iniDir + "/../shared/recs"},
        {"~/x", IniPathProblem::None, "~/x", home + "/x"},
        {"~", IniPathProblem::None, "~", home},
        {"~user/x", IniPathProblem::None, "~user/x", iniDir + "/~user/x"},
        {"/srv/記録", IniPathProblem::None, "/srv/記録", "/srv/記録"},
        {"/srv/a\nb", IniPathProblem::LineBreak, "", ""},
        {"/srv/a\r", IniPathProblem::LineBreak, "", ""},
        {"/srv/\xff\xfe", IniPathProblem::NotUtf8, "", ""},
        {"", IniPathProblem::Empty, "", ""},
    };
    const AppConfig config(ini);
    // The file is not reset between cases: each accepted value replaces the one before it, so a
    // replaced value must leave no remains either.
    for (const PathKey& key : kPathKeys) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(key.name) + " \"" + c.value + '"');
            const std::string before = folder.Read("conf/BrivonKT70.ini");
            // Starts as something other than None, so an accepted write has to set it to None
            // itself.
            IniPathProblem refused = IniPathProblem::LineBreak;
            const bool written = key.write(config, c.value, &refused);
            EXPECT_EQ(refused, c.problem);
            // The check on its own must give the same verdict as the write.
            EXPECT_EQ(CheckIniPath(c.value), c.problem);
            if (c.problem != IniPathProblem::None) {
                EXPECT_FALSE(written);
                EXPECT_EQ(folder.Read("conf/BrivonKT70.ini"), before);
                continue;
            }
            ASSERT_TRUE(written);
            // Reads the text as it stands in the file, quotes included; key.read then gives the
            // unquoted and resolved path.
            EXPECT_EQ(ReadIniValue(ini, key.section, key.key, kWholeValue), c.stored);
            EXPECT_EQ(key.read(config), c.read);
            // The designed key beside it is untouched.
            EXPECT_EQ(config.ReadPortNumber(), "4");
        }
    }
}

TEST(AppConfig, ReadsHandWrittenPathsAgainstTheFileThatHoldsThem) {
    TempFolder folder;
    // The program folder's file maps COM2 and the records relative to itself; the user's own
    // file, elsewhere, maps COM3 relative to itself.
    const std::string base =
        folder.Write("program/BrivonKT70.ini", "[Ports]\nCOM2=ttyKT70\nCOM3=/dev/ttyUSB0\n"
                                               "[Record]\nFolder = \"  spaced \" \n");
    // COM5 holds an empty pair of quotes and COM6 a single quote, which is no pair.
    const std::string own = folder.Write("user/BrivonKT70.ini", "[Ports]\nCOM3=./ttyKT71\n"
                                                                "COM5=\"\"\nCOM6=  \"\n");
    const AppConfig config(own, base);
    // COM2 is only in the program folder's file and resolves against that folder. COM3 is in both;
    // the user's entry wins and resolves against the user's folder, with its "./" kept.
    EXPECT_EQ(config.PortDevice(2), folder.Path("program") + "/ttyKT70");
    EXPECT_EQ(config.PortDevice(3), folder.Path("user") + "/./ttyKT71");
    // The blanks outside the quotes are dropped and those inside are part of the name.
    EXPECT_EQ(config.ReadRecordFolder(), folder.Path("program") + "/  spaced ");
    EXPECT_EQ(config.PortDevice(5), "/dev/ttyS4") << "quotes around nothing are no device";
    EXPECT_EQ(config.PortDevice(6), folder.Path("user") + "/\"") << "a lone quote is a name";
}

TEST(AppConfig, CreatesThePerUserFolderWhenWriting) {
    TempFolder folder;
    AppConfig config(folder.Path("config/BrivonKT70/BrivonKT70.ini"));
    // Reading works before the folders exist and does not need them; the write then makes both
    // missing levels.
    EXPECT_EQ(config.ReadPortNumber(), "");
    ASSERT_TRUE(config.WriteFontName("MS Sans Serif"));
    EXPECT_EQ(folder.Read("config/BrivonKT70/BrivonKT70.ini"), "[Lng]\nFont=MS Sans Serif\n");
}

TEST(AppConfig, MapsPortsToDevices) {
    TempFolder folder;
    std::string path = folder.Write("BrivonKT70.ini", "[BaudRate]\n"
                                                      "ComNum=3\n"
                                                      "[Ports]\n"
                                                      "COM3=/dev/ttyUSB0\n"
                                                      "com4 = /dev/serial/by-id/usb-x-port0 \n"
                                                      "COM5=\n");
    AppConfig config(path);
    struct Case {
        int port;
        const char* device;
    };
    // COM3 and COM4 are mapped, the latter by a lower-case key with blanks around its parts. An
    // empty or missing entry falls back to /dev/ttyS with the port less one: COM5 is ttyS4 and
    // COM30 is ttyS29.
    const Case cases[] = {{3, "/dev/ttyUSB0"},
                          {4, "/dev/serial/by-id/usb-x-port0"},
                          {5, "/dev/ttyS4"},
                          {1, "/dev/ttyS0"},
                          {30, "/dev/ttyS29"}};
    for (const Case& c : cases) {
        EXPECT_EQ(config.PortDevice(c.port), c.device) << "COM" << c.port;
    }
    EXPECT_EQ(AppConfig(folder.Path("none.ini")).PortDevice(2), "/dev/ttyS1");
}

TEST(AppConfig, ResolverOutlivesTheConfigAndSeesLaterEdits) {
    TempFolder folder;
    // The AppConfig is a temporary that is gone when this statement ends, so the resolver must
    // hold what it needs itself and not refer back to the object.
    std::function<std::string(int)> resolve =
        AppConfig(folder.Path("BrivonKT70.ini")).PortResolver();
    EXPECT_EQ(resolve(2), "/dev/ttyS1");
    folder.Write("BrivonKT70.ini", "[Ports]\nCOM2=/dev/ttyACM0\n");
    // The same resolver gives the new device because it looks in the file on each call, not once
    // when it is made.
    EXPECT_EQ(resolve(2), "/dev/ttyACM0");
}

TEST(ResolveProgramPaths, UsesAWritableProgramFolder) {
    TempFolder folder;
    std::string program = folder.Path("program");
    std::string data = folder.Path("data");
    // Only the program folder is made; the data folder does not exist until a file is written into
    // it.
    std::filesystem::create_directory(program);

    ProgramPaths paths = ResolveProgramPaths(program, data);
    EXPECT_EQ(paths.programDir, program);
    EXPECT_EQ(paths.iniPath, program + "/BrivonKT70.ini");
    EXPECT_EQ(paths.languagePath, program + "/BrivonKT70.lng"); // neither file exists

    folder.Write("data/BrivonKT70.lng", "[LNG]\n0000=JPN\n");
    EXPECT_EQ(ResolveProgramPaths(program, data).languagePath, data + "/BrivonKT70.lng");

    folder.Write("program/BrivonKT70.lng", "[LNG]\n0000=ENG\n");
    // With a language file in both places, the program folder's wins. The trailing slash must not
    // show up doubled in the result.
    EXPECT_EQ(ResolveProgramPaths(program + "/", data).languagePath, program + "/BrivonKT70.lng");
}

TEST(ResolveProgramPaths, MovesTheIniToTheUserFolderWhenTheProgramFolderIsReadOnly) {
    TempFolder folder;
    // A folder below a regular file can be neither created nor written, even by root.
    std::string readOnly = folder.Write("file", "x") + "/bin";

    {
        // In a block of its own, so that XDG_CONFIG_HOME is put back before the loop sets it in
        // other ways.
        ScopedEnv config("XDG_CONFIG_HOME", folder.Path("xdg").c_str());
        EXPECT_EQ(ResolveProgramPaths(readOnly).iniPath,
                  folder.Path("xdg/BrivonKT70/BrivonKT70.ini"));
    }
    // Unset, empty and relative values are all passed over in favour of .config beneath HOME. The
    // cast gives the null the same type as the strings, without which the list's type could not be
    // deduced.
    for (const char* unusable : {static_cast<const char*>(nullptr), "", "relative/dir"}) {
        ScopedEnv config("XDG_CONFIG_HOME", unusable);
        ScopedEnv home("HOME", folder.Path("home").c_str());
        EXPECT_EQ(ResolveProgramPaths(readOnly).iniPath,
                  folder.Path("home/.config/BrivonKT70/BrivonKT70.ini"))
            << (unusable ? unusable : "unset");
    }
}

TEST(AppConfig, ReadsTheProgramFoldersFileBeneathTheUsersOwn) {
    TempFolder folder;
    const std::string base =
        folder.Write("program/BrivonKT70.ini", "[BaudRate]\nComNum=4\n[Ports]\nCOM2=/dev/ttyUSB1\n"
                                               "COM3=/dev/ttyUSB2\nCOM4=/dev/ttyUSB3\n");
    // Only a path so far: the user's file does not exist until it is written further down, so the
    // first reads come from the base alone.
    const std::string own = folder.Path("user/BrivonKT70.ini");
    const AppConfig config(own, base);

    // Without a file of the user's, everything comes from the program folder's.
    EXPECT_EQ(config.ReadPortNumber(), "4");
    EXPECT_EQ(config.PortDevice(2), "/dev/ttyUSB1");

    // The user's keys win, also an empty one; the keys the user's file lacks still count.
    folder.Write("user/BrivonKT70.ini", "[Ports]\nCOM2=/dev/ttyACM0\nCOM3=\n");
    EXPECT_EQ(config.ReadPortNumber(), "4");
    EXPECT_EQ(config.PortDevice(2), "/dev/ttyACM0");
    // COM3 gives the built-in default, not the base file's /dev/ttyUSB2: a key that is present
    // hides the one beneath it even when it is empty.
    EXPECT_EQ(config.PortDevice(3), "/dev/ttyS2") << "an empty value is the user's choice";
    EXPECT_EQ(config.PortDevice(4), "/dev/ttyUSB3");
    // The resolver has to carry both files, since COM4 is found only in the base.
    EXPECT_EQ(config.PortResolver()(4), "/dev/ttyUSB3");

    // Writes go to the user's file only.
    const std::string before = folder.Read("program/BrivonKT70.ini");
    ASSERT_TRUE(config.WritePortNumber("7"));
    EXPECT_EQ(config.ReadPortNumber(), "7");
    EXPECT_EQ(folder.Read("program/BrivonKT70.ini"), before);
    // Reads the user's file directly, without the layering, to show that the 7 is stored there.
    EXPECT_EQ(ReadIniValue(own, "BaudRate", "ComNum", 29), "7");
}

TEST(ResolveProgramPaths, ReadsTheReadOnlyProgramFoldersIniBeneathTheUsersOne) {
    TempFolder folder;
    const std::string program = folder.Path("program");
    folder.Write("program/BrivonKT70.ini", "[BaudRate]\nComNum=5\n");
    EXPECT_EQ(ResolveProgramPaths(program).baseIniPath, "") << "a writable folder has one file";

    // Only an unprivileged user meets a folder it cannot write.
    std::filesystem::permissions(folder.Path(), std::filesystem::perms::all);
    // Others may read and enter the program folder but not write to it; the temporary folder above
    // it was opened first so that they can reach it.
    std::filesystem::permissions(
        program, std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                     std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
                     std::filesystem::perms::others_exec);
    ScopedEnv config("XDG_CONFIG_HOME", folder.Path("xdg").c_str());
    // 0: as expected; 1: the INI is not the user's; 2: no base; 3: the base is not read.
    const int status = test::ExitStatusAsUnprivilegedUser([&] {
        // Works out the paths under the other user's rights, where the program folder is no longer
        // writable. Each failure has its own number, so the status alone tells which step went
        // wrong.
        const ProgramPaths paths = ResolveProgramPaths(program);
        if (paths.iniPath != folder.Path("xdg/BrivonKT70/BrivonKT70.ini")) {
            return 1;
        }
        if (paths.baseIniPath != program + "/BrivonKT70.ini") {
            return 2;
        }
        // Port 5 stands only in the base file, so reading it shows that the base path is really
        // used and not merely reported.
        return AppConfig(paths.iniPath, paths.baseIniPath).ReadPortNumber() == "5" ? 0 : 3;
    });
    // Checked before the comparison with 0, so that a machine without such a user skips the test
    // and does not fail it.
    if (status == test::kNoUnprivilegedUser) {
        GTEST_SKIP() << "cannot run as an unprivileged user";
    }
    EXPECT_EQ(status, 0);
}

TEST(ResolveProgramPaths, AnInstalledProgramFindsItsDataBesideItAndKeepsItsIniPerUser) {
    TempFolder folder;
    // A package unpacked into a root of its own: the programs in usr/bin, the data beside them.
    const std::string bin = folder.Path("root/usr/bin");
    const std::string data = folder.Path("root/usr/share/brivonkt70");
    std::filesystem::create_directories(bin);
    ScopedEnv config("XDG_CONFIG_HOME", folder.Path("xdg").c_str());

    // The data folder does not exist yet: its path follows from the program folder's alone, with
    // or without a trailing slash.
    EXPECT_EQ(DataDirBeside(bin), data);
    EXPECT_EQ(DataDirBeside(bin + "/"), data);
    EXPECT_FALSE(IsInstalledProgramDir(bin)) << "no data folder yet";
    // The folder beside the program comes first, so an unpacked package prefers its own data to
    // the installed one.
    EXPECT_EQ(LanguageDataDirs(bin), (std::vector<std::string>{data, InstalledDataDir()}));
    // The installed program folder sees the installed data folder once.
    const std::string installedBin = InstalledDataDir() + "/../../bin";
    // The path goes up out of the data folder and back down to bin, so it leads to the installed
    // data folder again. The ".." parts have to be resolved for the two to be recognised as one
    // and listed once.
    EXPECT_EQ(LanguageDataDirs(installedBin), std::vector<std::string>{InstalledDataDir()});

    folder.Write("root/usr/share/brivonkt70/BrivonKT70.lng", "[LNG]\n0000=JPN\n");
    EXPECT_TRUE(IsInstalledProgramDir(bin));

    struct Case {
        IniPlace place;
        std::string iniPath;
        std::string baseIniPath;
    };
    // The same writable folder with both places: with UserFolder the program folder's INI becomes
    // the base beneath the user's, with ProgramFolderWhenWritable it is the only file and the base
    // is empty.
    const Case cases[] = {
        // The folder is writable here (a root user's view of /usr/bin): still the user's INI.
        {IniPlace::UserFolder, folder.Path("xdg/BrivonKT70/BrivonKT70.ini"),
         bin + "/BrivonKT70.ini"},
        {IniPlace::ProgramFolderWhenWritable, bin + "/BrivonKT70.ini", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.iniPath);
        const ProgramPaths paths = ResolveProgramPaths(bin, LanguageDataDirs(bin), c.place);
        EXPECT_EQ(paths.iniPath, c.iniPath);
        EXPECT_EQ(paths.baseIniPath, c.baseIniPath);
        // The language file does not depend on where the INI goes: bin has none, so the one beside
        // it is taken in both cases.
        EXPECT_EQ(paths.languagePath, data + "/BrivonKT70.lng");
    }
}

TEST(ResolveProgramPaths, TakesTheFirstLanguageFileInTheOrderSearched) {
    TempFolder folder;
    const std::string program = folder.Path("program");
    std::filesystem::create_directory(program);
    const std::vector<std::string> data = {folder.Path("first"), folder.Path("second")};
    const std::vector<std::string> searched = {
        program + "/BrivonKT70.lng", data[0] + "/BrivonKT70.lng", data[1] + "/BrivonKT70.lng"};

    // None there: every place is named, and the program folder's is where one would go.
    ProgramPaths paths = ResolveProgramPaths(program, data);
    // The list names all places tried in order, also those whose folders do not exist.
    EXPECT_EQ(paths.languageSearched, searched);
    EXPECT_EQ(paths.languagePath, searched[0]);

    folder.Write("second/BrivonKT70.lng", "[LNG]\n0000=ENG\n");
    // The files are added from the last place to the first, so each new one has to win over those
    // already there.
    EXPECT_EQ(ResolveProgramPaths(program, data).languagePath, searched[2]);
    // A folder by the name of the file is no language file.
    std::filesystem::create_directories(searched[1]);
    EXPECT_EQ(ResolveProgramPaths(program, data).languagePath, searched[2]);
    // The folder has to go before a file of the same name can be written in its place.
    std::filesystem::remove(searched[1]);
    folder.Write("first/BrivonKT70.lng", "[LNG]\n0000=JPN\n");
    EXPECT_EQ(ResolveProgramPaths(program, data).languagePath, searched[1]);
    folder.Write("program/BrivonKT70.lng", "[LNG]\n0000=JPN\n");
    EXPECT_EQ(ResolveProgramPaths(program, data).languagePath, searched[0]);
}

TEST(AppConfig, TheZoomIsOneOfItsStepsAndABadValueIsOneHundred) {
    TempFolder folder;
    const AppConfig config(folder.Path("BrivonKT70.ini"));
    EXPECT_EQ(config.ReadZoom(), 100) << "no file";
    struct Case {
        const char* ini;
        int zoom;
    };
    // Of the values tried, 125, 150 and 200 are accepted; 175 is not moved to a neighbouring step
    // but gives 100. The whole value must be a number, so "125%" is refused, unlike the port
    // number, where "3x" counts as 3. A number too large to hold also gives 100, and so does the
    // key in another section.
    const Case cases[] = {
        {"[Window]\nZoom=125\n", 125},  {"[Window]\nZoom= 200 \n", 200},
        {"[Window]\nZoom=150\n", 150},  {"[Window]\nZoom=175\n", 100},
        {"[Window]\nZoom=125%\n", 100}, {"[Window]\nZoom=-125\n", 100},
        {"[Window]\nZoom=\n", 100},     {"[Window]\nZoom=99999999999999999999\n", 100},
        {"[Comm]\nZoom=150\n", 100},
    };
    for (const Case& c : cases) {
        folder.Write("BrivonKT70.ini", c.ini);
        EXPECT_EQ(config.ReadZoom(), c.zoom) << c.ini;
    }
    ASSERT_TRUE(config.WriteZoom(150));
    EXPECT_EQ(config.ReadZoom(), 150);
}

TEST(AppConfig, AWindowPlaceIsFourNumbersAndAnythingElseIsNone) {
    TempFolder folder;
    const AppConfig config(folder.Path("BrivonKT70.ini"));
    EXPECT_FALSE(config.ReadWindowPlace("Trend")) << "no file";
    struct Case {
        const char* value;
        std::optional<WindowPlace> place;
    };
    // The order is x, y, width, height. The position may be negative, but width and height must be
    // above zero. Blanks around a number are allowed; a missing or fifth part, a fraction,
    // trailing letters or a number too large for an int make the whole value count as none.
    const Case cases[] = {
        {"10,20,640,480", WindowPlace{10, 20, 640, 480}},
        {" -1366 , 0 ,300, 200 ", WindowPlace{-1366, 0, 300, 200}},
        {"10,20,640", std::nullopt},
        {"10,20,640,480,5", std::nullopt},
        {"10,20,0,480", std::nullopt},
        {"10,20,640,-1", std::nullopt},
        {"a,20,640,480", std::nullopt},
        {"10,,640,480", std::nullopt},
        {"10.5,20,640,480", std::nullopt},
        {"10,20,640,480x", std::nullopt},
        {"99999999999,0,640,480", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        folder.Write("BrivonKT70.ini", std::string("[Window]\nTrend=") + c.value + "\n");
        EXPECT_EQ(config.ReadWindowPlace("Trend"), c.place) << c.value;
    }
    ASSERT_TRUE(config.WriteWindowPlace("Events", {-5, 7, 300, 200}));
    EXPECT_EQ(config.ReadWindowPlace("Events"), (WindowPlace{-5, 7, 300, 200}));
    // Each window has its own key: the places written for others do not stand in for a missing
    // one.
    EXPECT_FALSE(config.ReadWindowPlace("CommLog"));
}

TEST(AppConfig, RecentFilesKeepTheirOrderUpToEightAndSurviveTheIni) {
    // The list as opening files makes it: newest first, a file opened again moves to the top,
    // the ninth drops the oldest.
    std::vector<std::string> files;
    // After the first three the list is /c, /b, /a; opening /b again moves it to the front and
    // does not add a second entry.
    for (const char* name : {"/a", "/b", "/c", "/b"}) {
        files = WithRecentFile(files, name);
    }
    EXPECT_EQ(files, (std::vector<std::string>{"/b", "/c", "/a"}));
    for (int k = 1; k <= 9; ++k) {
        files = WithRecentFile(files, "/f" + std::to_string(k));
    }
    // Twelve entries are offered in all, the three from before and nine new ones. Eight remain,
    // /f9 down to /f2, so /f1 and the three older names have dropped out.
    ASSERT_EQ(files.size(), kMaxRecentFiles);
    EXPECT_EQ(files.front(), "/f9");
    EXPECT_EQ(files.back(), "/f2");

    TempFolder folder;
    const AppConfig config(folder.Path("BrivonKT70.ini"));
    EXPECT_TRUE(config.ReadRecentFiles().empty()) << "no file";
    // Blanks at the ends are kept; a name the INI cannot hold is left out, not written broken.
    const std::vector<std::string> written = {"/x/line 3.bk7", "/x/trailing blank.bk7 ",
                                              "/x/bad\nname", "/x/last.bk7"};
    // The write succeeds although the name with a line break is left out; the names after it are
    // kept in order.
    ASSERT_TRUE(config.WriteRecentFiles(written));
    EXPECT_EQ(config.ReadRecentFiles(),
              (std::vector<std::string>{"/x/line 3.bk7", "/x/trailing blank.bk7 ", "/x/last.bk7"}));
    // A shorter list empties the keys it no longer uses.
    ASSERT_TRUE(config.WriteRecentFiles({"/x/only.bk7"}));
    // The two names beyond the first must not reappear from the longer list written before.
    EXPECT_EQ(config.ReadRecentFiles(), (std::vector<std::string>{"/x/only.bk7"}));

    // Edited by hand: gaps and repeats are skipped, keys beyond File8 are not read.
    folder.Write("BrivonKT70.ini",
                 "[Recent]\nFile1=/x/a.bk7\nFile2=\nFile3=/x/a.bk7\nFile5=/x/e.bk7\nFile9=/x/i\n");
    // File1 and File5 remain: File2 is empty, File3 repeats File1 and File4 is missing, none of
    // which ends the reading early.
    EXPECT_EQ(config.ReadRecentFiles(), (std::vector<std::string>{"/x/a.bk7", "/x/e.bk7"}));
}

} // namespace
} // namespace kt70
