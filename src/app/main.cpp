// The console: the services and the main window over the program folder, shown until it closes.

#include "ConsoleProgram.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    kt70::PrepareConsoleApplication();
    kt70::ConsoleProgram console(kt70::ConsoleFolderFromCommandLine(app));
    console.window->show();
    return app.exec();
}
