// What the window and the serial line's thread share: the port number is the window's, and the
// line is told it by value inside the work that opens the port. A port chosen while that work
// runs is the one the next open uses; the open under way keeps its own.

#include "ConsoleFixture.h"
#include "PortDialog.h"

#include <QComboBox>
#include <QPushButton>
#include <QTimer>

namespace kt70::test {
namespace {

using LineSettingsTest = ConsoleFixture;

TEST_F(LineSettingsTest, APortChosenWhileTheLineOpensIsTheNextOnesPort) {
    frmSetting dialog(window.get(), window->PortNumber(), config, language);
    dialog.cmbComPort->setCurrentIndex(3);
    // OK is clicked, and its answer taken, as soon as the window waits for the open on the
    // line's thread.
    bool clicked = false;
    QTimer whileOpening;
    whileOpening.setInterval(0);
    QObject::connect(&whileOpening, &QTimer::timeout, window.get(), [&] {
        if (window->Line().Waiting()) {
            whileOpening.stop();
            dialog.OKButton->click();
            window->SetPortNumber(dialog.PortNumber());
            clicked = true;
        }
    });
    whileOpening.start();
    GoOnline();
    whileOpening.stop();
    ASSERT_TRUE(clicked) << "the window never waited for the line";
    EXPECT_EQ(window->PortNumber(), 4);
    EXPECT_EQ(link.PortNumber(), 1) << "the open under way kept the port it was given";

    window->GoOffline();
    GoOnline();
    EXPECT_EQ(link.PortNumber(), 4);
}

} // namespace
} // namespace kt70::test
