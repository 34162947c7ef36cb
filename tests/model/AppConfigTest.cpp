#include "model/AppConfig.h"

#include "../support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

namespace kt70 {
namespace {

using test::TempFolder;

// Sets or clears an environment variable for one test and puts the old value back.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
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
        if (old_) {
            ::setenv(name_, old_->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }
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
    EXPECT_EQ(config.ReadPortNumber(), "");
    EXPECT_EQ(PortNumberFromText(config.ReadPortNumber()), 1);

    ASSERT_TRUE(config.WritePortNumber("3"));
    ASSERT_TRUE(config.WriteFontName("ＭＳ Ｐゴシック"));
    EXPECT_EQ(folder.Read("BrivonKT70.ini"), "[BaudRate]\nComNum=3\n[Lng]\nFont=ＭＳ Ｐゴシック\n");
    EXPECT_EQ(config.ReadPortNumber(), "3");

    ASSERT_TRUE(config.WritePortNumber(std::string(40, '1')));
    EXPECT_EQ(config.ReadPortNumber(), std::string(29, '1'));
}

TEST(AppConfig, CreatesThePerUserFolderWhenWriting) {
    TempFolder folder;
    AppConfig config(folder.Path("config/BrivonKT70/BrivonKT70.ini"));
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
    std::function<std::string(int)> resolve =
        AppConfig(folder.Path("BrivonKT70.ini")).PortResolver();
    EXPECT_EQ(resolve(2), "/dev/ttyS1");
    folder.Write("BrivonKT70.ini", "[Ports]\nCOM2=/dev/ttyACM0\n");
    EXPECT_EQ(resolve(2), "/dev/ttyACM0");
}

TEST(ResolveProgramPaths, UsesAWritableProgramFolder) {
    TempFolder folder;
    std::string program = folder.Path("program");
    std::string data = folder.Path("data");
    std::filesystem::create_directory(program);

    ProgramPaths paths = ResolveProgramPaths(program, data);
    EXPECT_EQ(paths.programDir, program);
    EXPECT_EQ(paths.iniPath, program + "/BrivonKT70.ini");
    EXPECT_EQ(paths.languagePath, program + "/BrivonKT70.lng"); // neither file exists

    folder.Write("data/BrivonKT70.lng", "[LNG]\n0000=JPN\n");
    EXPECT_EQ(ResolveProgramPaths(program, data).languagePath, data + "/BrivonKT70.lng");

    folder.Write("program/BrivonKT70.lng", "[LNG]\n0000=ENG\n");
    EXPECT_EQ(ResolveProgramPaths(program + "/", data).languagePath, program + "/BrivonKT70.lng");
}

TEST(ResolveProgramPaths, MovesTheIniToTheUserFolderWhenTheProgramFolderIsReadOnly) {
    TempFolder folder;
    // A folder below a regular file can be neither created nor written, even by root.
    std::string readOnly = folder.Write("file", "x") + "/bin";

    {
        ScopedEnv config("XDG_CONFIG_HOME", folder.Path("xdg").c_str());
        EXPECT_EQ(ResolveProgramPaths(readOnly).iniPath,
                  folder.Path("xdg/BrivonKT70/BrivonKT70.ini"));
    }
    for (const char* unusable : {static_cast<const char*>(nullptr), "", "relative/dir"}) {
        ScopedEnv config("XDG_CONFIG_HOME", unusable);
        ScopedEnv home("HOME", folder.Path("home").c_str());
        EXPECT_EQ(ResolveProgramPaths(readOnly).iniPath,
                  folder.Path("home/.config/BrivonKT70/BrivonKT70.ini"))
            << (unusable ? unusable : "unset");
    }
}

} // namespace
} // namespace kt70
