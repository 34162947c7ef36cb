#include "ConsoleProgram.h"

#include "Localization.h"
#include "UiKit.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QStyleFactory>

#include <cstdio>
#include <filesystem>

namespace kt70 {

void PrepareConsoleApplication() {
    QApplication::setApplicationName(QStringLiteral("BrivonKT70"));
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
}

std::string ConsoleFolderFromCommandLine(const QApplication& app) {
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Console for the BrivonKT70 UV-LED curing controller"));
    // --help and --version are answered before the application starts (ConsoleArguments).
    const QCommandLineOption configDir(
        QStringLiteral("config-dir"),
        QStringLiteral("Folder of BrivonKT70.ini and BrivonKT70.lng (default: the program's)."),
        QStringLiteral("DIR"));
    parser.addOption(configDir);
    parser.process(app);
    const QString folder =
        parser.isSet(configDir) ? parser.value(configDir) : QCoreApplication::applicationDirPath();
    return folder.toStdString();
}

void ReportMissingLanguageFile(const ProgramPaths& paths, std::FILE* out) {
    std::error_code ignored;
    if (std::filesystem::is_regular_file(paths.languagePath, ignored)) {
        return;
    }
    std::fprintf(out, "brivonkt70: no language file; every text shows \"Error\". Looked for:\n");
    for (const std::string& path : paths.languageSearched) {
        std::fprintf(out, "  %s\n", path.c_str());
    }
}

ConsoleProgram::ConsoleProgram(const std::string& folder)
    : paths(ResolveProgramPaths(folder)), config(paths.iniPath, paths.baseIniPath),
      language(paths.languagePath) {
    ReportMissingLanguageFile(paths, stderr);
    InstallFontSubstitutions();
    InstallLanguageFont(language);
    ui::ApplyConsolePalette();
    link.SetResolver(config.PortResolver());
    window = std::make_unique<frmMain>(services);
}

} // namespace kt70
