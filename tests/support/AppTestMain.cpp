// Widget tests run on the offscreen platform with one application object for all of them, in a
// process with per-user folders of its own: the window geometry a closing test stores is seen by
// that test only.

#include "Localization.h"
#include "PrivateUserFolders.h"
#include "UiKit.h"

#include <QApplication>
#include <QStyleFactory>

#include <gtest/gtest.h>

int main(int argc, char* argv[]) {
    const kt70::test::PrivateUserFolders userFolders;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    kt70::InstallFontSubstitutions();
    kt70::ui::ApplyConsolePalette();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
