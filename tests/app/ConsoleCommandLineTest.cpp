// The console program as a newcomer first runs it: from a shell without a display, asking for
// help or the version or mistyping an option, or with no language file where it looks for one.

#include "ChildProcess.h"
#include "ConsoleArguments.h"
#include "ConsoleProgram.h"
#include "TempFolder.h"
#include "model/AppConfig.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kt70::test {
namespace {

// The console under env, so that the display settings of the test's own environment are gone.
std::vector<std::string> Console(std::vector<std::string> environment,
                                 const std::vector<std::string>& arguments) {
    // The list is the argument list of /usr/bin/env, whose own switches and assignments must come
    // first. env runs the first word that is neither of these, so {"-u", "DISPLAY"} with
    // {"--help"} gives -u DISPLAY, the console, --help.
    environment.push_back(KT70_CONSOLE_EXECUTABLE);
    environment.insert(environment.end(), arguments.begin(), arguments.end());
    return environment;
}

// Each -u removes the variable named by the next word, so the words must stay in pairs.
// QT_QPA_PLATFORM goes too: an inherited "offscreen" would let Qt start without a display and hide
// a console that opens a window before it answers.
const std::vector<std::string> kNoDisplay = {"-u", "DISPLAY",        "-u", "WAYLAND_DISPLAY",
                                             "-u", "QT_QPA_PLATFORM"};

TEST(ConsoleCommandLineTest, HelpAndVersionAreAnsweredWithoutADisplay) {
    // The literals are joined at compile time, so the version macro must itself be a string
    // literal.
    const std::string version = "brivonkt70 " KT70_PROJECT_VERSION "\n";
    struct Case {
        std::vector<std::string> arguments;
        std::vector<std::string> printed; ///< parts of the standard output
    };
    // The last row asks behind a folder that does not exist: the answer must not depend on that
    // folder.
    const Case cases[] = {
        {{"--help"}, {"Usage: brivonkt70", "--config-dir DIR", "--version", "BrivonKT70.en.lng"}},
        {{"-h"}, {"Usage: brivonkt70"}},
        {{"--version"}, {version}},
        {{"--config-dir", "/nonexistent", "-v"}, {version}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.back());
        ChildProcess console("/usr/bin/env", Console(kNoDisplay, c.arguments));
        const ChildProcess::Result result = console.Finish();
        EXPECT_EQ(result.exit, 0) << result.err;
        EXPECT_EQ(result.err, "");
        for (const std::string& part : c.printed) {
            EXPECT_NE(result.out.find(part), std::string::npos) << result.out;
        }
        // A version answer is compared whole, so one extra line fails it. Help is checked by parts
        // only, which leaves its wording free.
        if (c.printed.front() == version) {
            EXPECT_EQ(result.out, version);
        }
    }
}

// Calls the parser in this process. An empty optional means that nothing was asked and the program
// goes on to start.
TEST(ConsoleCommandLineTest, OnlyTheConsolesOwnWordsAskForHelpOrTheVersion) {
    struct Case {
        std::vector<const char*> argv;
        std::optional<std::string> answer;
    };
    // A word that serves as the value of the option before it is never a question, and neither is
    // a word after "--". In the -platform row "offscreen" is used up as the value, so --version
    // behind it still counts.
    const Case cases[] = {
        {{"brivonkt70"}, std::nullopt},
        {{"brivonkt70", "--config-dir", "/tmp/x"}, std::nullopt},
        {{"brivonkt70", "--config-dir", "--help"}, std::nullopt}, // a folder named --help
        {{"brivonkt70", "--", "--version"}, std::nullopt},
        {{"brivonkt70", "-platform", "offscreen", "--version"}, ConsoleVersionText()},
        {{"brivonkt70", "--config-dir=/tmp/x", "--help-all"}, ConsoleHelpText()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argv.back());
        // Unlike the argv of main, this array has no closing null pointer, so the function must
        // stop at the count.
        EXPECT_EQ(AnswerWithoutWindow(static_cast<int>(c.argv.size()), c.argv.data()), c.answer);
    }
}

// A command line the console does not understand ends it at once, as a usage error and with one
// line that says what is wrong, also where no display could be opened.
TEST(ConsoleCommandLineTest, WhatItDoesNotUnderstandIsAUsageErrorWithoutADisplay) {
    struct Case {
        std::vector<std::string> arguments;
        std::string error; ///< the line on standard error
    };
    const std::string seeHelp = " (brivonkt70 --help lists the options)\n";
    // The complaint names the word at fault, not the first one: --trace is known, so the second
    // row blames -x. A switch that takes no value is unknown with one, and is quoted whole, as in
    // '--trace=yes'.
    const Case cases[] = {
        {{"--bogus"}, "brivonkt70: unknown option '--bogus'" + seeHelp},
        {{"--trace", "-x"}, "brivonkt70: unknown option '-x'" + seeHelp},
        {{"--trace=yes"}, "brivonkt70: unknown option '--trace=yes'" + seeHelp},
        {{"--config-dir"}, "brivonkt70: option '--config-dir' needs a folder" + seeHelp},
        {{"-platform"}, "brivonkt70: option '-platform' needs a value" + seeHelp},
        {{"settings.bk7"}, "brivonkt70: unexpected argument 'settings.bk7'" + seeHelp},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.front());
        ChildProcess console("/usr/bin/env", Console(kNoDisplay, c.arguments));
        const ChildProcess::Result result = console.Finish();
        EXPECT_EQ(result.exit, kConsoleUsageExit);
        // The whole text is compared, so a further line from Qt about the display would fail the
        // case too.
        EXPECT_EQ(result.err, c.error);
        EXPECT_EQ(result.out, "");
    }
}

TEST(ConsoleCommandLineTest, TheConsolesAndQtsOwnOptionsAreUnderstood) {
    struct Case {
        std::vector<const char*> argv;
        std::optional<std::string> error;
    };
    const auto unknown = [](const std::string& word) {
        return "brivonkt70: unknown option '" + word + "' (brivonkt70 --help lists the options)\n";
    };
    // Qt's options pass with one dash or two, and a value may follow as the next word or after
    // "=". -reverse takes none, so "-reverse=1" is unknown. A lone "-" and a word after "--" are
    // plain arguments, which are refused.
    const Case cases[] = {
        {{"brivonkt70"}, std::nullopt},
        {{"brivonkt70", "--config-dir", "/tmp/x", "--trace"}, std::nullopt},
        {{"brivonkt70", "--config-dir", "--bogus"}, std::nullopt}, // a folder named --bogus
        {{"brivonkt70", "--config-dir=/tmp/x"}, std::nullopt},
        {{"brivonkt70", "-platform", "offscreen", "--style=Fusion", "-reverse"}, std::nullopt},
        {{"brivonkt70", "--platform", "xcb", "-display", ":1", "-qwindowgeometry", "10x10"},
         std::nullopt},
        {{"brivonkt70", "--"}, std::nullopt},
        {{"brivonkt70", "-style", "Fusion", "-bogus"}, unknown("-bogus")},
        {{"brivonkt70", "-reverse=1"}, unknown("-reverse=1")},
        {{"brivonkt70", "-"},
         "brivonkt70: unexpected argument '-' (brivonkt70 --help lists the "
         "options)\n"},
        {{"brivonkt70", "--", "--trace"},
         "brivonkt70: unexpected argument '--trace' (brivonkt70 "
         "--help lists the options)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argv.back());
        EXPECT_EQ(ConsoleUsageError(static_cast<int>(c.argv.size()), c.argv.data()), c.error);
    }
}

TEST(ConsoleCommandLineTest, AMissingLanguageFileNamesEveryPlaceLookedAt) {
    const std::string installed = InstalledDataDir() + "/BrivonKT70.lng";
    // With a file there the console would find its language and print no error, so there would be
    // nothing to test.
    if (std::filesystem::exists(installed)) {
        GTEST_SKIP() << "a language file is installed in " << installed;
    }
    const TempFolder programFolder;
    // The offscreen platform lets Qt start without a display, so that the run gets as far as the
    // search for the language file.
    ChildProcess console("/usr/bin/env", Console({"-u", "DISPLAY", "QT_QPA_PLATFORM=offscreen"},
                                                 {"--config-dir", programFolder.Path()}));
    const std::string err = console.WaitForError(installed + "\n");
    EXPECT_NE(err.find("no language file"), std::string::npos) << err;
    // The two spaces and the line end tie the match to a line of its own in the list of places.
    EXPECT_NE(err.find("  " + programFolder.Path("BrivonKT70.lng") + "\n"), std::string::npos)
        << err;
}

TEST(ConsoleCommandLineTest, TheInstalledConsoleKeepsItsIniPerUserUnlessGivenAFolder) {
    const TempFolder root;
    // A small installed tree with bin and share side by side. No program runs in it; ConsolePaths
    // is only given the folders.
    const std::string bin = root.Path("usr/bin");
    const std::string data = root.Path("usr/share/brivonkt70");
    root.Write("usr/share/brivonkt70/BrivonKT70.lng", "[LNG]\n0000=JPN\n");
    std::filesystem::create_directories(bin);
    std::filesystem::create_directories(root.Path("own"));
    const char* configHome = std::getenv("XDG_CONFIG_HOME");
    // Ends the test here if the variable is unset, because building a std::string from a null
    // pointer is undefined.
    ASSERT_NE(configHome, nullptr);
    const std::string userIni = std::string(configHome) + "/BrivonKT70/BrivonKT70.ini";

    struct Case {
        std::string folder; ///< --config-dir, or the executable's folder
        std::string iniPath;
    };
    // A folder equal to the executable's own counts as not given, and the ini goes to the user's
    // configuration. "own" holds no language file, so its row also shows that the language still
    // comes from the shared data folder.
    const Case cases[] = {
        {bin, userIni},
        {root.Path("own"), root.Path("own/BrivonKT70.ini")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        const ProgramPaths paths = ConsolePaths(c.folder, bin);
        EXPECT_EQ(paths.iniPath, c.iniPath);
        EXPECT_EQ(paths.languagePath, data + "/BrivonKT70.lng");
    }
}

} // namespace
} // namespace kt70::test
