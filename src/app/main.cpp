// The console: the services and the main window over the program folder, shown until it closes.

#include "ConsoleArguments.h"
#include "ConsoleProgram.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char* argv[]) {
    // Before the application object, which aborts without a display.
    if (const std::optional<std::string> answer = kt70::AnswerWithoutWindow(argc, argv)) {
        std::fputs(answer->c_str(), stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    if (const std::optional<std::string> error = kt70::ConsoleUsageError(argc, argv)) {
        std::fputs(error->c_str(), stderr);
        return kt70::kConsoleUsageExit;
    }
    QApplication app(argc, argv);
    kt70::PrepareConsoleApplication();
    const kt70::ConsoleOptions options = kt70::ConsoleOptionsFromCommandLine(app);
    kt70::ConsoleProgram console(options.folder, options.trace);
    console.window->show();
    return app.exec();
}
