// The port dialog: which port it opens on, what OK, Cancel and the title-bar close leave in the
// window's port number, the device shown for the chosen port and whether it can be used, and the
// devices found, one of which can become the port's device.

#include "PortDialog.h"
#include "ConsoleFixture.h"
#include "FakeSerialMachine.h"
#include "UiKit.h"
#include "model/IniFile.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include <functional>
#include <memory>
#include <sys/stat.h>

namespace kt70::test {
namespace {

// Runs the port dialog against a made-up tree of serial devices and an INI file the tests write
// themselves. WithDialog goes through the window's menu, so the window takes over the answer as it
// does in use; Open builds the dialog directly, and the test then reads the dialog's own port
// number or hands it on. In both ways the device shown comes from the INI file and the window's
// port number. Nodes, links, INI text and port number are therefore set up before the dialog is
// built; a device added later needs a click on the refresh button.
class PortDialogTest : public ConsoleFixture {
protected:
    // Opens the dialog through the communication menu and lets `script` work it.
    void WithDialog(const std::function<void(frmSetting&)>& script) {
        // The qualified name is needed: this method hides the base class template of the same
        // name, and without it the call would not find the template.
        ConsoleFixture::WithDialog<frmSetting>(window->Ui().mnuBkCommSetting, script);
    }

    // The dialog over the fake machine, judged for `who` (root unless told).
    std::unique_ptr<frmSetting> Open(const Credentials& who = Credentials{}) {
        // The port number is taken at this moment, so SetPortNumber has to come before Open.
        // Passing the fake roots makes the list and the verdict come from the fake tree and not
        // from the devices of the computer running the test.
        return std::make_unique<frmSetting>(window.get(), window->PortNumber(), config, language,
                                            machine.roots, who);
    }

    // GoogleTest builds a new fixture object for each test, so nodes made in one test never show
    // up in another. Tests that loop over cases needing a fresh tree make a local one per case.
    FakeSerialMachine machine;
};

// Keeps the order of the rows, so an index into the result is also the row to pass to
// setCurrentRow. The texts are UTF-8, which lets arrows, dashes and Japanese be compared as plain
// strings.
std::vector<std::string> ListedTexts(const frmSetting& dialog) {
    std::vector<std::string> texts;
    for (int row = 0; row < dialog.lstDevices->count(); ++row) {
        texts.push_back(dialog.lstDevices->item(row)->text().toStdString());
    }
    return texts;
}

TEST_F(PortDialogTest, IsLaidOutAsDesigned) {
    std::unique_ptr<frmSetting> opened = Open();
    frmSetting& dialog = *opened;
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Port No."));
    // At 15 twips to the pixel this is 600 by 295 pixels.
    EXPECT_EQ(dialog.size(), QSize(ui::Px(9000), ui::Px(4425)));
    EXPECT_EQ(dialog.minimumSize(), dialog.maximumSize()) << "fixed";
    EXPECT_EQ(dialog.Label1->text(), QStringLiteral("Port No:"));
    EXPECT_EQ(dialog.OKButton->text(), QStringLiteral("OK"));
    EXPECT_EQ(dialog.CancelButton->text(), QStringLiteral("Cancel"));
    // A push button inside a QDialog is autoDefault unless told otherwise, and Enter would then
    // press it. Both properties must be off for Enter to leave the dialog alone.
    for (QPushButton* button : {dialog.OKButton, dialog.CancelButton}) {
        EXPECT_FALSE(button->isDefault());
        EXPECT_FALSE(button->autoDefault());
    }
    EXPECT_FALSE(dialog.cmbComPort->isEditable());
    ASSERT_EQ(dialog.cmbComPort->count(), 10);
    // Index i holds COM(i + 1), so a port's index is its number less one. The indexes in the tests
    // below all rest on this.
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(dialog.cmbComPort->itemText(i), QStringLiteral("COM%1").arg(i + 1));
    }
    EXPECT_TRUE(dialog.txtDevice->isReadOnly());
    // Inside the window, clear of the buttons.
    EXPECT_TRUE(dialog.rect().contains(dialog.txtDevice->geometry()));
    EXPECT_FALSE(dialog.txtDevice->geometry().intersects(dialog.CancelButton->geometry()));

    // The controls for the devices take their texts from the language file and do not overlap.
    EXPECT_EQ(dialog.lblDevices->text(), QStringLiteral("シリアルデバイス："));
    EXPECT_EQ(dialog.lblState->text(), QStringLiteral("状態："));
    EXPECT_EQ(dialog.cmdAssign->text(), QStringLiteral("ポートに割当て"));
    EXPECT_EQ(dialog.cmdRefresh->text(), QStringLiteral("更新"));
    // The inner loop starts at i + 1, so each of the 55 pairs of these 11 controls is compared
    // once. geometry() is relative to the parent, so the comparison holds for direct children of
    // the dialog. A new control has to be added here by hand to be checked.
    const std::vector<QWidget*> controls = {
        dialog.Label1,       dialog.cmbComPort, dialog.txtDevice,  dialog.OKButton,
        dialog.CancelButton, dialog.lblState,   dialog.lblVerdict, dialog.lblDevices,
        dialog.lstDevices,   dialog.cmdAssign,  dialog.cmdRefresh};
    for (size_t i = 0; i < controls.size(); ++i) {
        SCOPED_TRACE(controls[i]->objectName().toStdString());
        EXPECT_TRUE(dialog.rect().contains(controls[i]->geometry()));
        for (size_t j = i + 1; j < controls.size(); ++j) {
            EXPECT_FALSE(controls[i]->geometry().intersects(controls[j]->geometry()))
                << controls[j]->objectName().toStdString();
        }
    }
    EXPECT_FALSE(dialog.cmdAssign->isEnabled()) << "nothing is selected";
}

TEST_F(PortDialogTest, OpensOnThePortNumber) {
    // Without a mapping, port n shows /dev/ttyS(n - 1): port 3 gives index 2 and ttyS2. Zero and
    // negative numbers open on the first entry. Numbers above 10 have no entry, so nothing is
    // selected (-1), yet the device is still worked out: 11 gives ttyS10.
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
        window->SetPortNumber(c.port);
        std::unique_ptr<frmSetting> dialog = Open();
        EXPECT_EQ(dialog->cmbComPort->currentIndex(), c.index);
        EXPECT_EQ(dialog->txtDevice->text().toStdString(), c.device);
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
    // A chosen index i must come back as port i + 1, so 9 gives COM10. With 23 nothing is
    // selected, and OK must then keep 23 instead of turning index -1 into port 0.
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
        window->SetPortNumber(c.start);
        // Goes through the menu because the test is about what reaches the window's port number,
        // not only what the dialog holds.
        WithDialog([&c](frmSetting& dialog) {
            if (c.choose >= 0) {
                dialog.cmbComPort->setCurrentIndex(c.choose);
            }
            c.answer(dialog);
        });
        EXPECT_EQ(window->PortNumber(), c.expected);
    }
    EXPECT_TRUE(messages.empty());
}

TEST_F(PortDialogTest, EscapeDoesNotCloseTheDialog) {
    window->SetPortNumber(2);
    WithDialog([](frmSetting& dialog) {
        dialog.cmbComPort->setCurrentIndex(4);
        // QDialog closes on Escape by default, so the dialog has to swallow the key itself.
        // sendEvent delivers at once, which makes the visibility check on the following line
        // meaningful.
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(&dialog, &escape);
        EXPECT_TRUE(dialog.isVisible());
        // Ends the dialog, and also shows that the choice survived the key: index 4 becomes port
        // 5.
        dialog.OKButton->click();
    });
    EXPECT_EQ(window->PortNumber(), 5);
}

TEST_F(PortDialogTest, TheDeviceFollowsTheSelectionAndThePortsSection) {
    // The blanks around the COM3 value must be dropped on reading. COM4 is left out to show the
    // default beside a mapped port, and COM12 to show that a port above the list can be mapped
    // too.
    folder.Write("BrivonKT70.ini", "[Ports]\r\nCOM3= /dev/ttyUSB0 \r\nCOM12=/dev/ttyACM1\r\n");
    window->SetPortNumber(1);
    std::unique_ptr<frmSetting> dialog = Open();
    EXPECT_EQ(dialog->txtDevice->text(), QStringLiteral("/dev/ttyS0"));
    dialog->cmbComPort->setCurrentIndex(2);
    EXPECT_EQ(dialog->txtDevice->text(), QStringLiteral("/dev/ttyUSB0"));
    dialog->cmbComPort->setCurrentIndex(3);
    EXPECT_EQ(dialog->txtDevice->text(), QStringLiteral("/dev/ttyS3"));

    window->SetPortNumber(12);
    std::unique_ptr<frmSetting> above = Open();
    EXPECT_EQ(above->txtDevice->text(), QStringLiteral("/dev/ttyACM1"));
}

TEST_F(PortDialogTest, ChangingThePortLeavesAnOpenLinkAloneUntilItOpensAgain) {
    GoOnline();
    ASSERT_EQ(link.PortNumber(), 1);
    std::unique_ptr<frmSetting> opened = Open();
    frmSetting& dialog = *opened;
    dialog.cmbComPort->setCurrentIndex(3);
    dialog.OKButton->click();
    // Open bypasses the menu, so the test hands the chosen number to the window itself. Index 3 is
    // port 4.
    window->SetPortNumber(dialog.PortNumber());
    window->Line().Settle();
    EXPECT_EQ(link.PortNumber(), 1) << "the open link keeps its port";
    EXPECT_TRUE(link.LinkOpen());
    EXPECT_TRUE(window->IsOnline());

    // Only closing and opening again makes the link read the window's number, so the same choice
    // that had no effect above now gives 4.
    window->GoOffline();
    GoOnline();
    EXPECT_EQ(link.PortNumber(), 4) << "the next open takes the window's port";
}

TEST_F(PortDialogTest, ListsTheAdaptersByIdFirstAndSaysWhatWasPassedOver) {
    // The nodes are made out of order on purpose. The list must put ttyUSB2 before ttyUSB10, by
    // number and not by text, then ttyACM, then ttyS. ttyS0 is listed with UART type 4, while
    // ttyS1 with type 0 is left out.
    machine.Node("ttyUSB10");
    machine.Node("ttyUSB2");
    machine.Node("ttyACM0");
    machine.Node("ttyS0");
    machine.Node("ttyS1");
    machine.Uart("ttyS0", "4");
    machine.Uart("ttyS1", "0");
    const std::string ftdi =
        machine.ById("usb-FTDI_FT232R_USB_UART_A12345-if00-port0", "../../ttyUSB10");
    machine.ById("usb-Maker X_Board_S 9-if00", "../../ttyACM0");
    const std::string gone = machine.ById("usb-Gone_Adapter_Z9-if00-port0", "../../ttyUSB7");

    std::unique_ptr<frmSetting> dialog = Open();
    // The bracketed part is split from the link name: maker up to the first underscore, serial
    // number after the last, model in between with its underscores turned into blanks.
    // FTDI_FT232R_USB_UART_A12345 thus gives "FTDI, FT232R USB UART, A12345". A node with a link
    // appears twice, as ttyUSB10 does in rows 0 and 3, and the broken link comes last with its
    // reason.
    EXPECT_EQ(ListedTexts(*dialog),
              (std::vector<std::string>{
                  "usb-FTDI_FT232R_USB_UART_A12345-if00-port0  (FTDI, FT232R USB UART, A12345)  "
                  "\u2192 ttyUSB10",
                  "usb-Maker X_Board_S 9-if00  (Maker X, Board, S 9)  \u2192 ttyACM0", "ttyUSB2",
                  "ttyUSB10", "ttyACM0", "ttyS0",
                  gone + " \u2014 the link points nowhere (../../ttyUSB7)"}));
    // The item data carries the full path to assign, apart from the text shown. For a by-id row it
    // is the link itself and not the node behind it, so the mapping follows the adapter when its
    // node number changes.
    EXPECT_EQ(dialog->lstDevices->item(0)->data(Qt::UserRole).toString().toStdString(), ftdi);
    EXPECT_EQ(dialog->lstDevices->item(3)->data(Qt::UserRole).toString().toStdString(),
              (machine.roots.dev / "ttyUSB10").string());

    // A passed-over entry cannot be chosen; a device can.
    dialog->lstDevices->setCurrentRow(6);
    EXPECT_FALSE(dialog->cmdAssign->isEnabled());
    dialog->lstDevices->setCurrentRow(0);
    EXPECT_TRUE(dialog->cmdAssign->isEnabled());

    // An adapter plugged in while the dialog is open appears on Refresh.
    machine.Node("ttyUSB3");
    dialog->cmdRefresh->click();
    // The new node sorts in between ttyUSB2 and ttyUSB10, so the rows from 3 on move down by one.
    EXPECT_EQ(ListedTexts(*dialog).at(2), "ttyUSB2");
    EXPECT_EQ(ListedTexts(*dialog).at(3), "ttyUSB3");
}

TEST_F(PortDialogTest, AssignsTheSelectedDeviceToTheChosenPortInThePortsSection) {
    machine.Node("ttyUSB0");
    machine.Node("ttyACM0");
    const std::string ftdi =
        machine.ById("usb-FTDI_FT232R_USB_UART_A12345-if00-port0", "../../ttyUSB0");
    // Entries stand before, inside and after the place where COM3 is added, so a write that
    // damaged its neighbours would be noticed.
    const std::string ini =
        folder.Write("BrivonKT70.ini", "[BaudRate]\r\nComNum=2\r\n[Ports]\r\n"
                                       "COM1=/dev/ttyS4\r\n[Lng]\r\nFont=X\r\n");
    window->SetPortNumber(2);
    std::unique_ptr<frmSetting> dialog = Open();
    dialog->cmbComPort->setCurrentIndex(2); // COM3
    dialog->lstDevices->setCurrentRow(0);
    // The device goes to the port selected in the box, COM3, and not to port 2, on which the
    // dialog opened.
    dialog->cmdAssign->click();

    // A second object on the same file, so the checks see what was really written. It is used
    // again after later assignments and must see those too.
    const AppConfig readBack(ini);
    EXPECT_EQ(readBack.PortDevice(3), ftdi);
    EXPECT_EQ(readBack.PortDevice(1), "/dev/ttyS4");
    EXPECT_EQ(readBack.ReadPortNumber(), "2");
    EXPECT_EQ(ReadIniValue(ini, "Lng", "Font", 99), "X");
    EXPECT_EQ(dialog->txtDevice->text().toStdString(), ftdi);
    EXPECT_EQ(dialog->lblVerdict->text().toStdString(), ftdi + ": 使用できます");

    // Another port gets the plain node; COM3 keeps its adapter and is selected again.
    dialog->cmbComPort->setCurrentIndex(4);
    // The rows are the link (0), ttyUSB0 (1) and ttyACM0 (2).
    dialog->lstDevices->setCurrentRow(2); // ttyACM0
    dialog->cmdAssign->click();
    EXPECT_EQ(readBack.PortDevice(5), (machine.roots.dev / "ttyACM0").string());
    dialog->cmbComPort->setCurrentIndex(2);
    EXPECT_EQ(dialog->lstDevices->currentRow(), 0);
    EXPECT_EQ(readBack.PortDevice(3), ftdi);

    // Assigning is no choice of port: Cancel leaves the port number, the mapping stays.
    dialog->CancelButton->click();
    // The box stands on COM3 at this point, so a dialog that reported its selection after Cancel
    // would give 3.
    EXPECT_EQ(dialog->PortNumber(), 2);
    EXPECT_EQ(readBack.PortDevice(3), ftdi);
}

TEST_F(PortDialogTest, AFailedWriteKeepsTheFileAndSaysSo) {
    // The INI file's folder is a file: nothing can be written there, not even by root.
    folder.Write("blocker", "not a folder");
    // The path leads through an ordinary file, which fails whatever the user's rights are. Reading
    // fails as well, so PortDevice falls back to the default checked at the end.
    const AppConfig blocked(folder.Path("blocker/BrivonKT70.ini"));
    machine.Node("ttyUSB0");
    frmSetting dialog(window.get(), window->PortNumber(), blocked, language, machine.roots,
                      Credentials{});
    dialog.lstDevices->setCurrentRow(0);
    dialog.cmdAssign->click();
    EXPECT_EQ(dialog.lblVerdict->text(), QStringLiteral("ポートの設定を保存できません。 (") +
                                             QString::fromStdString(blocked.IniPath()) +
                                             QLatin1Char(')'));
    EXPECT_EQ(folder.Read("blocker"), "not a folder");
    EXPECT_EQ(blocked.PortDevice(1), "/dev/ttyS0");
}

TEST_F(PortDialogTest, OddDeviceNamesAreListedOnOneLineAndKeptExactlyOrRefused) {
    struct Case {
        const char* name;    // of the by-id link
        const char* listed;  // how the list begins the name
        const char* refusal; // after "could not be saved. "; none: assigned as it is
    };
    // A line break would split the entry in the INI file and a broken UTF-8 byte cannot be stored
    // as text, so these are refused. The others must read back byte for byte, even the trailing
    // blank, although blanks around a handwritten value are dropped. In the literals the
    // underscore also ends the hex escape; a hex digit there would become part of it.
    const Case cases[] = {
        {"usb-Odd\nName_A1-if00", "usb-Odd\\nName_A1-if00",
         "デバイス名に改行が含まれているため、INIファイルに保存できません。"},
        {"usb-Odd\rName_A1-if00", "usb-Odd\\rName_A1-if00",
         "デバイス名に改行が含まれているため、INIファイルに保存できません。"},
        {"usb-Bad\xff_A1-if00", "usb-Bad\uFFFD_A1-if00",
         "デバイス名がUTF-8の文字列ではないため、INIファイルに保存できません。"},
        {"usb-Tab\tName_A1-if00", "usb-Tab\\tName_A1-if00", nullptr},
        {"usb-Esc\x1b_A1-if00", "usb-Esc\\x1B_A1-if00", nullptr},
        {"usb-Blank_A1-if00 ", "usb-Blank_A1-if00 ", nullptr},
        {"usb-Sep\u2028_A1-if00", "usb-Sep\\u2028_A1-if00", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.listed);
        // A fresh tree per case keeps the list at two rows, the link and its node.
        FakeSerialMachine fake;
        fake.Node("ttyUSB0");
        const std::string path = fake.ById(c.name, "../../ttyUSB0");
        // Rewritten for each case, so that a COM3 mapping saved by the case before cannot pass for
        // this one's.
        folder.Write("BrivonKT70.ini", "[BaudRate]\nComNum=1\n");
        frmSetting dialog(window.get(), window->PortNumber(), config, language, fake.roots,
                          Credentials{});
        const std::vector<std::string> listed = ListedTexts(dialog);
        ASSERT_EQ(listed.size(), 2u);
        // rfind with position 0 can match only at the start, so this asks whether the row begins
        // with the expected name.
        EXPECT_EQ(listed[0].rfind(c.listed, 0), 0u) << listed[0];
        EXPECT_EQ(listed[0].find_first_of("\r\n\t\x1b"), std::string::npos) << "one line";

        dialog.cmbComPort->setCurrentIndex(2); // COM3
        dialog.lstDevices->setCurrentRow(0);
        dialog.cmdAssign->click();
        if (c.refusal != nullptr) {
            EXPECT_EQ(dialog.lblVerdict->text().toStdString(),
                      std::string("ポートの設定を保存できません。 ") + c.refusal);
            EXPECT_EQ(ui::Foreground(dialog.lblVerdict), ui::kRed);
            // A refusal must leave the file exactly as it was, and COM3 therefore on its default
            // device.
            EXPECT_EQ(folder.Read("BrivonKT70.ini"), "[BaudRate]\nComNum=1\n");
            EXPECT_EQ(config.PortDevice(3), "/dev/ttyS2");
        } else {
            EXPECT_EQ(config.PortDevice(3), path);
            EXPECT_EQ(dialog.txtDevice->text().toStdString(), path);
            EXPECT_EQ(dialog.lstDevices->currentRow(), 0) << "the port's device is selected";
        }
    }
}

TEST_F(PortDialogTest, ShowsWhetherThePortsDeviceCanBeUsed) {
    struct Case {
        const char* what;
        std::function<void(FakeSerialMachine&, const std::string& node)> setUp;
        bool asStranger;    // judged for a user who is neither root nor in the device's group
        const char* device; // the mapped device, under the fake /dev
        const char* reason; // after "<device path>: "
        int row;            // of the device in the list, selected on opening; -1: not listed
    };
    // Row 0 is the working link and row 1 the node behind it, so a mapping to plain ttyUSB0
    // selects row 1 although both lead to the same device. The missing node and the broken link
    // select nothing.
    const std::vector<Case> cases = {
        {"free", {}, false, "serial/by-id/usb-FTDI_A1-if00-port0", "使用できます", 0},
        {"held by another program",
         [](FakeSerialMachine& m, const std::string& node) {
             m.Holds("1234", "minicom", 5, node);
             m.Locks("1234", node);
         },
         false, "serial/by-id/usb-FTDI_A1-if00-port0", "使用中 — minicom（pid 1234）が使っています",
         0},
        {"dialout only",
         [](FakeSerialMachine&, const std::string& node) { ::chmod(node.c_str(), 0660); }, true,
         "ttyUSB0", "アクセス権がありません — ユーザーが dialout グループに属していません", 1},
        {"unplugged", {}, false, "ttyUSB5", "デバイスがありません", -1},
        {"adapter gone, link left",
         {},
         false,
         "serial/by-id/usb-Gone_Z9-if00",
         "デバイスがありません — リンク先が存在しません（../../ttyUSB7）",
         -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeSerialMachine fake;
        const std::string node = fake.Node("ttyUSB0");
        fake.ById("usb-FTDI_A1-if00-port0", "../../ttyUSB0");
        fake.ById("usb-Gone_Z9-if00", "../../ttyUSB7");
        // An empty std::function throws when called, and cases with nothing to prepare leave it
        // empty.
        if (c.setUp) {
            c.setUp(fake, node);
        }
        struct stat info {};
        // The real owner and group of the node are needed to build a user who is neither: with
        // owner and group 1000 the stranger gets 1001 for both. Only the permission bits for
        // others then apply, and mode 0660 grants none.
        ASSERT_EQ(::stat(node.c_str(), &info), 0);
        // The node's group stands for dialout; the stranger is not in it.
        const Credentials who = c.asStranger
                                    ? Credentials{info.st_uid + 1, info.st_gid + 1, {}, info.st_gid}
                                    : Credentials{};
        const std::string device = (fake.roots.dev / c.device).string();
        // Each case overwrites the COM4 entry of the one before, so the INI file needs no reset.
        // It has to be written before the dialog is built, which judges the device on opening.
        ASSERT_TRUE(config.WritePortDevice(4, device));
        window->SetPortNumber(4);
        frmSetting dialog(window.get(), window->PortNumber(), config, language, fake.roots, who);
        EXPECT_EQ(dialog.txtDevice->text().toStdString(), device);
        EXPECT_EQ(dialog.lblVerdict->text().toStdString(), device + ": " + c.reason);
        const bool usable = std::string(c.reason) == "使用できます";
        // Comparing the two truth values checks both directions: red for each reason against use,
        // and not red when the device can be used.
        EXPECT_EQ(ui::Foreground(dialog.lblVerdict) == ui::kRed, !usable);
        // The mapped device is selected, ready to be assigned to another port.
        EXPECT_EQ(dialog.lstDevices->currentRow(), c.row);
        EXPECT_EQ(dialog.cmdAssign->isEnabled(), c.row >= 0);
    }
}

} // namespace
} // namespace kt70::test
