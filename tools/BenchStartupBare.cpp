// kt70-bench-startup-bare: the yardstick of the console's start-up, a plain QWidget shown in an
// otherwise empty application, measured by the same probe as kt70-bench-startup-console.

#include "StartupProbe.h"

#include <QWidget>

int main(int argc, char* argv[]) {
    kt70::tools::StartupProbeApplication app(argc, argv);
    QWidget window;
    window.show();
    return app.exec();
}
