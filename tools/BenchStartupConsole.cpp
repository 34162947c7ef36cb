// kt70-bench-startup-console [--config-dir DIR]: the console started exactly as the program entry
// starts it, on an application that prints "exposed_ns=<monotonic ns> rss_kib=<VmRSS>
// cpu_us=<CPU time>" once the main window has first been exposed and painted, and then quits.
// kt70-bench-startup runs it beside kt70-bench-startup-bare.

#include "ConsoleProgram.h"
#include "StartupProbe.h"

int main(int argc, char* argv[]) {
    kt70::tools::StartupProbeApplication app(argc, argv);
    kt70::PrepareConsoleApplication();
    kt70::ConsoleProgram console(kt70::ConsoleOptionsFromCommandLine(app).folder);
    console.window->show();
    return app.exec();
}
