#include "PortDialog.h"

#include "UiKit.h"
#include "comm/SerialLink.h"
#include "model/AppConfig.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace kt70 {
namespace {

constexpr int kPorts = 10; // COM1..COM10

} // namespace

frmSetting::frmSetting(QWidget* owner, SerialLink& link, const AppConfig& config)
    : QDialog(owner), link_(link), config_(config) {
    setObjectName(QStringLiteral("frmSetting"));
    // A fixed frame with a close box and nothing else; as a dialog with an owner it stays out of
    // the task bar and opens centred on the owner.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setWindowTitle(QStringLiteral("Port No."));
    setFixedSize(ui::Px(4695), ui::Px(1185));

    // The texts are not taken from the language file: the window keeps its designed English.
    Label1 =
        ui::Place(new QLabel(QStringLiteral("Port No:"), this), "Label1", -1, QString(), QRect());
    Label1->move(ui::Px(480), ui::Px(430));
    Label1->adjustSize();
    cmbComPort =
        ui::Place(new QComboBox(this), "cmbComPort", -1, QString(), QRect(1200, 360, 1575, 300));
    cmbComPort->setEditable(false);
    // Below the list, within the designed height: the device behind the chosen name.
    txtDevice =
        ui::Place(new QLineEdit(this), "txtDevice", -1, QString(), QRect(480, 780, 2760, 300));
    txtDevice->setReadOnly(true);
    txtDevice->setFocusPolicy(Qt::ClickFocus);
    OKButton = ui::Place(new QPushButton(QStringLiteral("OK"), this), "OKButton", -1, QString(),
                         QRect(3360, 120, 1215, 375));
    CancelButton = ui::Place(new QPushButton(QStringLiteral("Cancel"), this), "CancelButton", -1,
                             QString(), QRect(3360, 600, 1215, 375));
    for (QPushButton* button : {OKButton, CancelButton}) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }

    cmbComPort->clear();
    for (int port = 1; port <= kPorts; ++port) {
        cmbComPort->addItem(QStringLiteral("COM%1").arg(port), port);
    }
    // A number above the list (from a hand-edited INI file) selects nothing; OK then keeps it.
    const int current = link_.PortNumber();
    cmbComPort->setCurrentIndex(current <= 0 ? 0 : current <= kPorts ? current - 1 : -1);
    ShowDevice();

    connect(cmbComPort, &QComboBox::currentIndexChanged, this, &frmSetting::ShowDevice);
    connect(OKButton, &QPushButton::clicked, this, &frmSetting::OKButtonClick);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

void frmSetting::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void frmSetting::ShowDevice() {
    const int index = cmbComPort->currentIndex();
    const int port = index >= 0 ? cmbComPort->itemData(index).toInt() : link_.PortNumber();
    const QString device = QString::fromStdString(config_.PortDevice(port));
    txtDevice->setText(device);
    txtDevice->setToolTip(ui::PlainToolTip(device));
    // A long by-id path is told by its beginning.
    txtDevice->setCursorPosition(0);
}

void frmSetting::OKButtonClick() {
    const int index = cmbComPort->currentIndex();
    if (index >= 0) {
        link_.SetPortNumber(static_cast<int16_t>(cmbComPort->itemData(index).toInt()));
    }
    accept();
}

} // namespace kt70
