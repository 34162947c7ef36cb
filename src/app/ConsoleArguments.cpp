#include "ConsoleArguments.h"

#include "model/AppConfig.h"

#include <string_view>

#ifndef KT70_VERSION
#define KT70_VERSION "0"
#endif

namespace kt70 {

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

std::optional<std::string> AnswerWithoutWindow(int argc, const char* const argv[]) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view word = argv[i];
        if (word == "--") {
            break;
        }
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

} // namespace kt70
