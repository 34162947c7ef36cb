// The console: builds the link, the controller, the parameter model and the configuration, and
// hands them to the main window.

#include "Localization.h"
#include "UiKit.h"
#include "MainWindow.h"
#include "comm/PosixSerialPort.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QStyleFactory>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("BrivonKT70"));
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Console for the BrivonKT70 UV-LED curing controller"));
    parser.addHelpOption();
    const QCommandLineOption configDir(
        QStringLiteral("config-dir"),
        QStringLiteral("Folder of BrivonKT70.ini and BrivonKT70.lng (default: the program's)."),
        QStringLiteral("DIR"));
    parser.addOption(configDir);
    parser.process(app);

    const QString folder = parser.isSet(configDir) ? parser.value(configDir)
                                                   : QCoreApplication::applicationDirPath();
    const kt70::ProgramPaths paths = kt70::ResolveProgramPaths(folder.toStdString());

    kt70::InstallFontSubstitutions();
    kt70::ui::ApplyConsolePalette();
    kt70::PosixSerialPort port;
    kt70::SerialLink link(port);
    kt70::Controller controller(link);
    kt70::ParameterModel model;
    kt70::SettingsDocument document(model);
    kt70::AppConfig config(paths.iniPath);
    link.SetResolver(config.PortResolver());

    kt70::ConsoleServices services{link, controller, model, document, config, paths};
    kt70::frmMain window(services);
    window.show();
    return app.exec();
}
