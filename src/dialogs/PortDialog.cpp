#include "PortDialog.h"

#include "ReasonText.h"

#include "Localization.h"
#include "UiKit.h"
#include "comm/FailureText.h"
#include "model/AppConfig.h"
#include "model/Language.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

namespace kt70 {
namespace {

constexpr int kPorts = 10; // COM1..COM10

// Keys of the language file.
constexpr const char* kNotSavedKey = "8304";
constexpr const char* kLineBreakKey = "8305";
constexpr const char* kNotUtf8Key = "8306";

// An item's data under this role: the device's path as the file system spells it, byte for byte
// (the text under Qt::UserRole cannot carry bytes that are not UTF-8).
constexpr int kPathBytesRole = Qt::UserRole + 1;

QString Hex(QChar c, int digits) {
    return QString::number(c.unicode(), 16).toUpper().rightJustified(digits, QLatin1Char('0'));
}

// A name on one line of the list: line breaks, tabs and other control characters escaped
// (\n, \r, \t, \x1B, \u2028), so that one device is one line.
QString OneLine(const QString& text) {
    QString line;
    line.reserve(text.size());
    for (const QChar c : text) {
        if (c == QLatin1Char('\n')) {
            line += QStringLiteral("\\n");
        } else if (c == QLatin1Char('\r')) {
            line += QStringLiteral("\\r");
        } else if (c == QLatin1Char('\t')) {
            line += QStringLiteral("\\t");
        } else if (c.category() == QChar::Other_Control) {
            line += QStringLiteral("\\x") + Hex(c, 2);
        } else if (c == QChar::LineSeparator || c == QChar::ParagraphSeparator) {
            line += QStringLiteral("\\u") + Hex(c, 4);
        } else {
            line += c;
        }
    }
    return line;
}

// The language key of why a device path cannot be kept in the INI file; none when nothing
// keeps it out.
const char* RefusalKey(IniPathProblem problem) {
    switch (problem) {
    case IniPathProblem::LineBreak:
        return kLineBreakKey;
    case IniPathProblem::NotUtf8:
        return kNotUtf8Key;
    case IniPathProblem::None:
    case IniPathProblem::Empty: // a device found always has a path
        break;
    }
    return nullptr;
}

// What the operator recognises an adapter by: the by-id name, then maker, model and serial
// number, then the node it stands for.
QString DeviceText(const SerialDevice& device) {
    QString text = QString::fromStdString(device.name);
    if (device.byId) {
        QStringList parts;
        for (const std::string* part : {&device.maker, &device.model, &device.serial}) {
            if (!part->empty()) {
                parts << QString::fromStdString(*part);
            }
        }
        if (!parts.isEmpty()) {
            text += QStringLiteral("  (") + parts.join(QStringLiteral(", ")) + QLatin1Char(')');
        }
        text += QStringLiteral("  \u2192 ") + QString::fromStdString(device.tty);
    }
    return OneLine(text);
}

} // namespace

frmSetting::frmSetting(QWidget* owner, int16_t portNumber, const AppConfig& config,
                       const LanguageFile& language, SerialRoots roots, Credentials who)
    : QDialog(owner), portNumber_(portNumber), config_(config), language_(language),
      roots_(std::move(roots)), who_(std::move(who)) {
    setObjectName(QStringLiteral("frmSetting"));
    // A fixed frame with a close box and nothing else; as a dialog with an owner it stays out of
    // the task bar and opens centred on the owner.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setWindowTitle(QStringLiteral("Port No."));
    // Wide enough for a by-id name with its maker, model and serial number.
    setFixedSize(ui::Px(9000), ui::Px(4425));

    // The designed controls keep their English; what was added for the devices has keys.
    Label1 =
        ui::Place(new QLabel(QStringLiteral("Port No:"), this), "Label1", -1, QString(), QRect());
    Label1->move(ui::Px(480), ui::Px(430));
    Label1->adjustSize();
    cmbComPort =
        ui::Place(new QComboBox(this), "cmbComPort", -1, QString(), QRect(1200, 360, 1575, 300));
    cmbComPort->setEditable(false);
    // Below the list: the device behind the chosen name.
    txtDevice =
        ui::Place(new QLineEdit(this), "txtDevice", -1, QString(), QRect(480, 780, 2760, 300));
    txtDevice->setReadOnly(true);
    txtDevice->setFocusPolicy(Qt::ClickFocus);
    OKButton = ui::Place(new QPushButton(QStringLiteral("OK"), this), "OKButton", -1, QString(),
                         QRect(3360, 120, 1215, 375));
    CancelButton = ui::Place(new QPushButton(QStringLiteral("Cancel"), this), "CancelButton", -1,
                             QString(), QRect(3360, 600, 1215, 375));

    lblState = ui::Place(new QLabel(this), "lblState", -1, QStringLiteral("8301"),
                         QRect(480, 1230, 700, 255));
    // Two lines: a long device path and its reason wrap instead of being cut off.
    lblVerdict =
        ui::Place(new QLabel(this), "lblVerdict", -1, QString(), QRect(1200, 1230, 7680, 480));
    lblVerdict->setWordWrap(true);
    lblVerdict->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lblVerdict->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lblDevices = ui::Place(new QLabel(this), "lblDevices", -1, QStringLiteral("8300"),
                           QRect(120, 1800, 4000, 255));
    lstDevices =
        ui::Place(new QListWidget(this), "lstDevices", -1, QString(), QRect(120, 2070, 8760, 1740));
    cmdAssign = ui::Place(new QPushButton(this), "cmdAssign", -1, QStringLiteral("8302"),
                          QRect(120, 3930, 2100, 375));
    cmdRefresh = ui::Place(new QPushButton(this), "cmdRefresh", -1, QStringLiteral("8303"),
                           QRect(2340, 3930, 1215, 375));
    for (QPushButton* button : {OKButton, CancelButton, cmdAssign, cmdRefresh}) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }
    ApplyLanguage(this, language_);

    cmbComPort->clear();
    for (int port = 1; port <= kPorts; ++port) {
        cmbComPort->addItem(QStringLiteral("COM%1").arg(port), port);
    }
    // A number above the list (from a hand-edited INI file) selects nothing; OK then keeps it.
    const int current = portNumber_;
    cmbComPort->setCurrentIndex(current <= 0 ? 0 : current <= kPorts ? current - 1 : -1);
    FillDevices();
    ShowDevice();

    connect(cmbComPort, &QComboBox::currentIndexChanged, this, &frmSetting::ShowDevice);
    connect(lstDevices, &QListWidget::currentItemChanged, this, &frmSetting::EnableAssign);
    connect(cmdAssign, &QPushButton::clicked, this, &frmSetting::AssignDevice);
    connect(cmdRefresh, &QPushButton::clicked, this, [this] {
        FillDevices();
        ShowDevice();
    });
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

int frmSetting::ChosenPort() const {
    const int index = cmbComPort->currentIndex();
    return index >= 0 ? cmbComPort->itemData(index).toInt() : portNumber_;
}

void frmSetting::FillDevices() {
    const SerialScan scan = ListSerialDevices(roots_);
    lstDevices->clear();
    for (const SerialDevice& device : scan.devices) {
        auto* item = new QListWidgetItem(DeviceText(device), lstDevices);
        const QString path = QString::fromStdString(device.path);
        item->setData(Qt::UserRole, path);
        item->setData(kPathBytesRole,
                      QByteArray(device.path.data(), static_cast<qsizetype>(device.path.size())));
        item->setToolTip(ui::PlainToolTip(OneLine(path)));
    }
    // What was passed over is listed greyed, with its reason, so a missing adapter is explained.
    for (const SkippedDevice& skipped : scan.skipped) {
        const QString text =
            OneLine(QString::fromStdString(skipped.path + " \u2014 " + skipped.reason));
        auto* item = new QListWidgetItem(text, lstDevices);
        item->setToolTip(ui::PlainToolTip(text));
        item->setFlags(Qt::NoItemFlags);
    }
    EnableAssign();
}

void frmSetting::EnableAssign() {
    const QListWidgetItem* item = lstDevices->currentItem();
    cmdAssign->setEnabled(item != nullptr && (item->flags() & Qt::ItemIsEnabled) != 0);
}

void frmSetting::ShowDevice() {
    const std::string device = config_.PortDevice(ChosenPort());
    const QString shown = QString::fromStdString(device);
    txtDevice->setText(shown);
    txtDevice->setToolTip(ui::PlainToolTip(shown));
    // A long by-id path is told by its beginning.
    txtDevice->setCursorPosition(0);

    const DeviceVerdict verdict = CheckSerialDevice(device, roots_, who_);
    lblVerdict->setText(QString::fromStdString(verdict.path) + QStringLiteral(": ") +
                        DeviceVerdictText(language_, verdict));
    ui::SetForeground(lblVerdict,
                      verdict.state == DeviceState::Usable ? ui::WindowText() : ui::kRed);

    // The port's device stays selected in the list when it is there.
    QListWidgetItem* mapped = nullptr;
    for (int row = 0; row < lstDevices->count(); ++row) {
        QListWidgetItem* item = lstDevices->item(row);
        if ((item->flags() & Qt::ItemIsEnabled) != 0 &&
            item->data(Qt::UserRole).toString() == shown) {
            mapped = item;
            break;
        }
    }
    if (mapped != nullptr) {
        lstDevices->setCurrentItem(mapped);
    }
    EnableAssign();
}

void frmSetting::AssignDevice() {
    QListWidgetItem* item = lstDevices->currentItem();
    if (item == nullptr || (item->flags() & Qt::ItemIsEnabled) == 0) {
        return;
    }
    const QByteArray bytes = item->data(kPathBytesRole).toByteArray();
    const std::string device(bytes.constData(), static_cast<size_t>(bytes.size()));
    IniPathProblem refused = IniPathProblem::None;
    if (!config_.WritePortDevice(ChosenPort(), device, &refused)) {
        // Why: the name cannot be kept in the file, or the file could not be written.
        const char* reasonKey = RefusalKey(refused);
        const QString why = reasonKey != nullptr
                                ? QString::fromStdString(language_.LookupText(reasonKey))
                                : QStringLiteral("(") + QString::fromStdString(config_.IniPath()) +
                                      QLatin1Char(')');
        lblVerdict->setText(QString::fromStdString(language_.LookupText(kNotSavedKey)) +
                            QLatin1Char(' ') + why);
        ui::SetForeground(lblVerdict, ui::kRed);
        return;
    }
    ShowDevice();
}

void frmSetting::OKButtonClick() {
    const int index = cmbComPort->currentIndex();
    if (index >= 0) {
        portNumber_ = static_cast<int16_t>(cmbComPort->itemData(index).toInt());
    }
    accept();
}

} // namespace kt70
