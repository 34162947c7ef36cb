// Widget tests run on the offscreen platform with one application object for all of them.

#include "Localization.h"
#include "UiKit.h"

#include <QApplication>
#include <QStandardPaths>
#include <QStyleFactory>

#include <gtest/gtest.h>

int main(int argc, char* argv[]) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The per-user settings the console writes at exit go to a test location.
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    kt70::InstallFontSubstitutions();
    kt70::ui::ApplyConsolePalette();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
