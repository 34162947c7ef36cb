// The port dialog: which port it opens on, what OK, Cancel and the title-bar close leave in the
// link's port number, and the device shown for the chosen port.

#include "PortDialog.h"
#include "ConsoleFixture.h"
#include "UiKit.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <functional>

namespace kt70::test {
namespace {

class PortDialogTest : public ConsoleFixture {
protected:
    // Opens the dialog through the communication menu and lets `script` work it.
    void WithDialog(const std::function<void(frmSetting&)>& script) {
        ConsoleFixture::WithDialog<frmSetting>(window->Ui().mnuBkCommSetting, script);
    }
};

TEST_F(PortDialogTest, IsLaidOutAsDesigned) {
    frmSetting dialog(window.get(), link, config);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Port No."));
    EXPECT_EQ(dialog.size(), QSize(ui::Px(4695), ui::Px(1185)));
    EXPECT_EQ(dialog.minimumSize(), dialog.maximumSize()) << "fixed";
    EXPECT_EQ(dialog.Label1->text(), QStringLiteral("Port No:"));
    EXPECT_EQ(dialog.OKButton->text(), QStringLiteral("OK"));
    EXPECT_EQ(dialog.CancelButton->text(), QStringLiteral("Cancel"));
    for (QPushButton* button : {dialog.OKButton, dialog.CancelButton}) {
        EXPECT_FALSE(button->isDefault());
        EXPECT_FALSE(button->autoDefault());
    }
    EXPECT_FALSE(dialog.cmbComPort->isEditable());
    ASSERT_EQ(dialog.cmbComPort->count(), 10);
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(dialog.cmbComPort->itemText(i), QStringLiteral("COM%1").arg(i + 1));
    }
    EXPECT_TRUE(dialog.txtDevice->isReadOnly());
    // Inside the window, clear of the buttons.
    EXPECT_TRUE(dialog.rect().contains(dialog.txtDevice->geometry()));
    EXPECT_FALSE(dialog.txtDevice->geometry().intersects(dialog.CancelButton->geometry()));
}

TEST_F(PortDialogTest, OpensOnThePortNumber) {
    struct Case {
        int16_t port;
        int index;
        const char* device;
    };
    for (const Case& c :
         {Case{1, 0, "/dev/ttyS0"}, Case{3, 2, "/dev/ttyS2"}, Case{10, 9, "/dev/ttyS9"},
          Case{0, 0, "/dev/ttyS0"}, Case{-4, 0, "/dev/ttyS0"}, Case{11, -1, "/dev/ttyS10"},
          Case{23, -1, "/dev/ttyS22"}}) {
        SCOPED_TRACE(c.port);
        link.SetPortNumber(c.port);
        frmSetting dialog(window.get(), link, config);
        EXPECT_EQ(dialog.cmbComPort->currentIndex(), c.index);
        EXPECT_EQ(dialog.txtDevice->text().toStdString(), c.device);
    }
}

TEST_F(PortDialogTest, OnlyOkWithAChosenPortChangesThePortNumber) {
    struct Case {
        const char* what;
        int16_t start;
        int choose; // -1: leave the selection as it opened
        std::function<void(frmSetting&)> answer;
        int16_t expected;
    };
    auto ok = [](frmSetting& dialog) { dialog.OKButton->click(); };
    auto cancel = [](frmSetting& dialog) { dialog.CancelButton->click(); };
    auto close = [](frmSetting& dialog) { dialog.close(); };
    const std::vector<Case> cases = {
        {"COM10 and OK", 1, 9, ok, 10},
        {"COM1 and OK", 4, 0, ok, 1},
        {"Cancel after choosing", 3, 6, cancel, 3},
        {"title-bar close after choosing", 3, 6, close, 3},
        {"above the list, OK without choosing", 23, -1, ok, 23},
        {"above the list, choosing COM2", 23, 1, ok, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        link.SetPortNumber(c.start);
        WithDialog([&c](frmSetting& dialog) {
            if (c.choose >= 0) {
                dialog.cmbComPort->setCurrentIndex(c.choose);
            }
            c.answer(dialog);
        });
        EXPECT_EQ(link.PortNumber(), c.expected);
    }
    EXPECT_TRUE(messages.empty());
}

TEST_F(PortDialogTest, EscapeDoesNotCloseTheDialog) {
    link.SetPortNumber(2);
    WithDialog([](frmSetting& dialog) {
        dialog.cmbComPort->setCurrentIndex(4);
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(&dialog, &escape);
        EXPECT_TRUE(dialog.isVisible());
        dialog.OKButton->click();
    });
    EXPECT_EQ(link.PortNumber(), 5);
}

TEST_F(PortDialogTest, TheDeviceFollowsTheSelectionAndThePortsSection) {
    folder.Write("BrivonKT70.ini", "[Ports]\r\nCOM3= /dev/ttyUSB0 \r\nCOM12=/dev/ttyACM1\r\n");
    link.SetPortNumber(1);
    frmSetting dialog(window.get(), link, config);
    EXPECT_EQ(dialog.txtDevice->text(), QStringLiteral("/dev/ttyS0"));
    dialog.cmbComPort->setCurrentIndex(2);
    EXPECT_EQ(dialog.txtDevice->text(), QStringLiteral("/dev/ttyUSB0"));
    dialog.cmbComPort->setCurrentIndex(3);
    EXPECT_EQ(dialog.txtDevice->text(), QStringLiteral("/dev/ttyS3"));

    link.SetPortNumber(12);
    frmSetting above(window.get(), link, config);
    EXPECT_EQ(above.txtDevice->text(), QStringLiteral("/dev/ttyACM1"));
}

TEST_F(PortDialogTest, ChangingThePortLeavesAnOpenLinkAlone) {
    GoOnline();
    ASSERT_EQ(link.PortNumber(), 1);
    frmSetting dialog(window.get(), link, config);
    dialog.cmbComPort->setCurrentIndex(3);
    dialog.OKButton->click();
    EXPECT_EQ(link.PortNumber(), 4);
    EXPECT_TRUE(link.LinkOpen());
    EXPECT_TRUE(window->IsOnline());
}

} // namespace
} // namespace kt70::test
