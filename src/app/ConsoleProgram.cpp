#include "ConsoleProgram.h"

#include "Localization.h"
#include "LogCategories.h"
#include "UiKit.h"
#include "comm/FrameTrace.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QStyleFactory>

#include <cstdio>
#include <filesystem>
#include <iostream>

namespace kt70 {

void PrepareConsoleApplication() {
    QApplication::setApplicationName(QStringLiteral("BrivonKT70"));
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
}

ConsoleOptions ConsoleOptionsFromCommandLine(const QApplication& app) {
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Console for the BrivonKT70 UV-LED curing controller"));
    // --help and --version are answered before the application starts (ConsoleArguments).
    const QCommandLineOption configDir(
        QStringLiteral("config-dir"),
        QStringLiteral("Folder of BrivonKT70.ini and BrivonKT70.lng (default: the program's)."),
        QStringLiteral("DIR"));
    const QCommandLineOption trace(
        QStringLiteral("trace"),
        QStringLiteral("Print every frame sent and every reply on standard error."));
    parser.addOptions({configDir, trace});
    parser.process(app);
    const QString folder =
        parser.isSet(configDir) ? parser.value(configDir) : QCoreApplication::applicationDirPath();
    return {folder.toStdString(), parser.isSet(trace)};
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

ProgramPaths ConsolePaths(const std::string& folder, const std::string& executableDir) {
    // The installed console keeps its INI in the user's folder; --config-dir names a folder of
    // the user's own, used as it is.
    const IniPlace iniPlace = folder == executableDir && IsInstalledProgramDir(executableDir)
                                  ? IniPlace::UserFolder
                                  : IniPlace::ProgramFolderWhenWritable;
    return ResolveProgramPaths(folder, LanguageDataDirs(executableDir), iniPlace);
}

ConsoleProgram::ConsoleProgram(const std::string& folder, bool trace)
    : paths(ConsolePaths(folder, QCoreApplication::applicationDirPath().toStdString())),
      config(paths.iniPath, paths.baseIniPath), language(paths.languagePath) {
    ReportMissingLanguageFile(paths, stderr);
    InstallFontSubstitutions();
    InstallLanguageFont(language);
    ui::ApplyConsolePalette();
    link.SetResolver(config.PortResolver());
    // The record of exchanges starts when the communication log is first opened.
    exchanges.SetRecording(false);
    // The link reports from the serial line's thread: to the communication log, and with
    // --trace each frame and reply to standard error, a whole line at a time.
    link.SetTraceHook([this, trace](SerialLink::TraceEvent event, std::string_view bytes) {
        exchanges.Feed(event, bytes, link.LastError());
        if (trace) {
            WriteTrace(std::cerr, event, bytes);
        }
    });
    window = std::make_unique<frmMain>(services);
    qCDebug(lcFile).noquote() << "settings file" << QString::fromStdString(paths.iniPath);
    if (!paths.baseIniPath.empty()) {
        qCDebug(lcFile).noquote() << "settings read beneath it"
                                  << QString::fromStdString(paths.baseIniPath);
    }
    qCDebug(lcFile).noquote() << "language file" << QString::fromStdString(paths.languagePath);
}

} // namespace kt70
