#pragma once

// The console as a program: the application settings, the command line, and the services with
// the main window over a program folder. The program entry and the developer tools that measure
// or exercise the real console build it through here, so they run the same window.

#include "ConsoleServices.h"
#include "MainWindow.h"
#include "comm/PosixSerialPort.h"

#include <cstdio>
#include <memory>
#include <string>

class QApplication;

namespace kt70 {

/// The application's name and style, before the first window.
void PrepareConsoleApplication();

/// What the command line asks of the console.
struct ConsoleOptions {
    std::string folder; ///< `--config-dir DIR`, or the folder of the program
    bool trace = false; ///< `--trace`: every frame and reply on standard error
};

/// The options of the command line. Exits with a message on an unknown option.
ConsoleOptions ConsoleOptionsFromCommandLine(const QApplication& app);

/// Says on `out` where the language file was looked for when there is none: the window still
/// opens, with "Error" on every keyed control, and this says why and where to put one.
void ReportMissingLanguageFile(const ProgramPaths& paths, std::FILE* out);

/// The console's files over its program folder (`--config-dir` or executableDir): the language
/// file is also looked for in the data folders of LanguageDataDirs(executableDir), and an
/// installed console without `--config-dir` keeps its INI in the per-user folder.
ProgramPaths ConsolePaths(const std::string& folder, const std::string& executableDir);

/// The services over the real serial port and the main window over them, not yet shown.
struct ConsoleProgram {
    explicit ConsoleProgram(const std::string& folder, bool trace = false);

    ProgramPaths paths;
    PosixSerialPort port;
    SerialLink link{port};
    Controller controller{link};
    ParameterModel model;
    SettingsDocument document{model};
    AppConfig config;
    LanguageFile language;
    ExchangeLog exchanges;
    ConsoleServices services{link,   controller, model,    document,
                             config, paths,      language, &exchanges};
    std::unique_ptr<frmMain> window;
};

} // namespace kt70
