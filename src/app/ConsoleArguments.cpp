/*
 * Goes through the command line as plain words and hands back text for the caller to print;
 * nothing here prints or exits. AnswerWithoutWindow looks for a help or version request, and
 * ConsoleUsageError stops at the first word that neither the console nor Qt accepts. They walk
 * argv separately from index 1 and share no state, but both step over the word after --config-dir
 * and end at a lone --.
 */
#include "ConsoleArguments.h"

#include "model/AppConfig.h"

#include <algorithm>
#include <string_view>

#ifndef KT70_VERSION
// Has to be a string literal, because ConsoleVersionText joins it to its neighbours at compile
// time.
#define KT70_VERSION "0"
#endif

namespace kt70 {
namespace {

// The options every Qt program takes, which the application object removes from the command
// line before the console's own are read: those that take a value (also as -name=value), then
// those that do not. Qt accepts them with one dash or two.
constexpr std::string_view kQtOptionsWithValue[] = {
    "platform",
    "platformpluginpath",
    "platformtheme",
    "plugin",
    "qwindowgeometry",
    "qwindowicon",
    "qwindowtitle",
    "session",
    "display",
    "geometry",
    "title",
    "icon",
    "name",
    "style",
    "stylesheet",
    "qmljsdebugger",
    "dialogs",
    "fontengine",
};
constexpr std::string_view kQtFlags[] = {"reverse", "widgetcount", "nograb",
                                         "dograb",  "sync",        "testability"};

// Exact, case-sensitive match; the array's length is deduced, so a name added to either table
// needs no other change.
template <size_t N> bool Among(std::string_view name, const std::string_view (&names)[N]) {
    return std::find(std::begin(names), std::end(names), name) != std::end(names);
}

std::string Usage(const std::string& what) {
    return "brivonkt70: " + what + " (brivonkt70 --help lists the options)\n";
}

} // namespace

std::string ConsoleHelpText() {
    return "Usage: brivonkt70 [--config-dir DIR] [--trace]\n"
           "Console for the BrivonKT70 UV-LED curing controller.\n"
           "\n"
           "Options:\n"
           "  --config-dir DIR  Folder of BrivonKT70.ini and BrivonKT70.lng (default: the\n"
           "                    program's folder). Without a BrivonKT70.lng there, the one in\n"
           "                    " +
           InstalledDataDir() +
           " is used.\n"
           "                    The installed program keeps BrivonKT70.ini in\n"
           "                    ~/.config/BrivonKT70.\n"
           "  --trace           Print every frame sent and every reply on standard error.\n"
           "  -h, --help        Show this help and exit.\n"
           "  -v, --version     Show the version and exit.\n"
           "\n"
           "Qt's own options (-platform NAME, -style NAME, ...) are passed on to Qt.\n"
           "To run in English, copy BrivonKT70.en.lng to BrivonKT70.lng in the program folder.\n";
}

std::string ConsoleVersionText() {
    return "brivonkt70 " KT70_VERSION "\n";
}

// The first request wins: "--version --help" answers with the version.
std::optional<std::string> AnswerWithoutWindow(int argc, const char* const argv[]) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view word = argv[i];
        if (word == "--") {
            break;
        }
        // After "--config-dir --help" the second word is skipped as a folder, so no help is shown.
        // When --config-dir comes last, i moves past the end and the loop stops without reading
        // argv there.
        if (word == "--config-dir") {
            ++i; // its value is a folder name, whatever it looks like
        } else if (word == "-h" || word == "--help" || word == "--help-all") {
            return ConsoleHelpText();
        } else if (word == "-v" || word == "--version") {
            return ConsoleVersionText();
        }
    }
    return std::nullopt;
}

std::optional<std::string> ConsoleUsageError(int argc, const char* const argv[]) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view word = argv[i];
        if (word == "--") {
            // A lone -- is accepted as the last word only, since the console takes no arguments
            // after its options.
            if (i + 1 < argc) {
                return Usage("unexpected argument '" + std::string(argv[i + 1]) + "'");
            }
            break;
        }
        if (word == "--config-dir") {
            // The increment steps onto the value, and reaching argc means there is none. The value
            // itself is not examined: "--config-dir --trace" takes --trace as the folder.
            if (++i == argc) {
                return Usage("option '--config-dir' needs a folder");
            }
            continue;
        }
        if (word.starts_with("--config-dir=") || word == "--trace" || word == "-h" ||
            word == "--help" || word == "--help-all" || word == "-v" || word == "--version") {
            continue;
        }
        // The length is tested first because word[0] may not be read on an empty word. A single
        // "-" is also refused here as an argument.
        if (word.size() < 2 || word[0] != '-') {
            return Usage("unexpected argument '" + std::string(word) + "'");
        }
        // Qt's options, with one dash or two.
        std::string_view name = word.substr(word.starts_with("--") ? 2 : 1);
        const size_t equals = name.find('=');
        // "--style=Fusion" gives the name "style=Fusion" with the sign at 5, so "style" is looked
        // up. Flags are not looked up in this form, which makes "-reverse=1" an unknown option.
        if (equals != std::string_view::npos) {
            if (Among(name.substr(0, equals), kQtOptionsWithValue)) {
                continue;
            }
        } else if (Among(name, kQtFlags)) {
            continue;
        } else if (Among(name, kQtOptionsWithValue)) {
            // Steps over the value so that the next round does not judge it: in "-platform
            // offscreen" the second word would otherwise be an unexpected argument.
            if (++i == argc) {
                return Usage("option '" + std::string(word) + "' needs a value");
            }
            continue;
        }
        return Usage("unknown option '" + std::string(word) + "'");
    }
    return std::nullopt;
}

} // namespace kt70
