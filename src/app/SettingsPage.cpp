#include "SettingsPage.h"

#include "FieldMarks.h"
#include "KeyFilterEdit.h"
#include "LogCategories.h"
#include "MainWindow.h"
#include "SettingsPageGroups.h"
#include "SnapshotDisplay.h"
#include "UiKit.h"
#include "model/NumberText.h"
#include "model/ParameterSet.h"
#include "model/ValueFormat.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>

#include <cfloat>
#include <cmath>

namespace kt70 {
namespace {

// Designed places, in twips, on the page and inside the sub-pages' group frames.
constexpr QRect kTabStrip(50, 0, 3000, 360);
constexpr QRect kSubPage(50, 360, 6450, 6630);
constexpr QRect kGroupCaption(120, 120, 1650, 300);
constexpr int kGroupLeft = 90;
constexpr int kGroupWidth = 6270;
constexpr int kHalfGroupWidth = 3075;
constexpr int kGroupGap = 120;
constexpr int kSmallGroupHeight = 1140;
constexpr int kLedGroupHeight = 1860;
constexpr int kGeneralGroupHeight = 3180;

// Read, Write and Cancel sit in one row at the right of their group.
constexpr int kTransferLeft = 2700;
constexpr int kTransferStep = 1170;
constexpr int kButtonWidth = 1080;
constexpr int kButtonHeight = 390;

// The four LED columns of a time group, with the transfer buttons below them.
constexpr int kLedLeft = 240;
constexpr int kLedStep = 1020;
constexpr int kLedWidth = 900;
constexpr int kLedCaptionTop = 540;
constexpr int kLedBoxTop = 840;
constexpr int kLedButtonTop = 1320;
constexpr int kTimeBoxLength = 4;

constexpr int kOptionHeight = 330;

// Marks the extra item that shows a TYPE the list does not hold.
constexpr int kExtraTypeRole = Qt::UserRole + 1;

QString Text(const char* utf8) {
    return QString::fromUtf8(utf8);
}
QString Key(int key) {
    return QString::number(key);
}

QFrame* MakeGroup(QWidget* parent, const char* name, const QRect& twips) {
    auto* group = ui::Place(new QFrame(parent), name, -1, QString(), twips);
    group->setFrameShape(QFrame::Box);
    group->setFrameShadow(QFrame::Sunken);
    return group;
}

// The caption of a settings group: button face until the group differs from the controller.
QLabel* MakeCaption(QWidget* group, const char* name, int key, const char* text,
                    const QRect& twips = kGroupCaption) {
    auto* caption = ui::Place(new QLabel(Text(text), group), name, -1, Key(key), twips);
    caption->setAlignment(Qt::AlignCenter);
    caption->setFrameShape(QFrame::Panel);
    caption->setFrameShadow(QFrame::Raised);
    ui::MarkChanged(caption, false);
    return caption;
}

QRadioButton* MakeOption(QWidget* parent, const char* name, int index, int key, const char* text,
                         const QRect& twips) {
    return ui::Place(new QRadioButton(Text(text), parent), name, index, Key(key), twips);
}

QPushButton* MakeButton(QWidget* parent, const char* name, int index, int key, const char* text,
                        const QRect& twips) {
    return ui::Place(new QPushButton(Text(text), parent), name, index, Key(key), twips);
}

// Read, Write and Cancel of one transfer group, in a row starting at `top`.
void MakeTransferButtons(SettingsControls& page, QWidget* group, int index, int top,
                         std::array<int, 3> keys) {
    auto place = [&](int column) {
        return QRect(kTransferLeft + column * kTransferStep, top, kButtonWidth, kButtonHeight);
    };
    page.btnRead[index] = MakeButton(group, "btnRead", index, keys[0], "Read", place(0));
    page.btnWrite[index] = MakeButton(group, "btnWrite", index, keys[1], "Write", place(1));
    page.btnCancel[index] = MakeButton(group, "btnCancel", index, keys[2], "Cancel", place(2));
}

// LED1..LED4 captions over four time boxes.
void MakeLedBoxes(QWidget* group, const char* captionName, const char* boxName,
                  const char* defaultText, std::array<QLineEdit*, 4>& boxes) {
    for (int i = 0; i < kLeds; ++i) {
        const int left = kLedLeft + i * kLedStep;
        auto* caption =
            ui::Place(new QLabel(QStringLiteral("LED%1").arg(i + 1), group), captionName, i,
                      QString(), QRect(left, kLedCaptionTop, kLedWidth, 270));
        caption->setAlignment(Qt::AlignCenter);
        auto* box = ui::Place(new KeyFilterEdit(kDecimal, kTimeBoxLength, group), boxName, i,
                              QString(), QRect(left, kLedBoxTop, kLedWidth, kOptionHeight));
        box->setText(Text(defaultText));
        boxes[i] = box;
    }
}

QButtonGroup* GroupButtons(QObject* owner, const auto& buttons, bool exclusive) {
    auto* group = new QButtonGroup(owner);
    group->setExclusive(exclusive);
    int id = 0;
    for (QAbstractButton* button : buttons) {
        group->addButton(button, id++);
    }
    return group;
}

// Runs an edit; an edit has no failure to show the operator, and nothing may reach the event
// loop.
template <typename Action> void Quietly(Action&& action) noexcept {
    try {
        action();
    } catch (...) {
        LogCaught(lcUi, "An edit of the settings page");
    }
}

// Selects the option whose index is `value`; a value outside the set selects the first option,
// as the normalisation would.
void SelectOption(QButtonGroup* group, int value) {
    QAbstractButton* option = group->button(value);
    if (option == nullptr) {
        option = group->button(0);
    }
    option->setChecked(true);
}

} // namespace

SettingsPage::SettingsPage(frmMain& host, QWidget* parent)
    : QFrame(parent), host_(host), model_(host.Model()) {
    tbsSet = ui::Place(new QTabBar(this), "tbsSet", -1, QString(), kTabStrip);
    tbsSet->setDrawBase(false);
    tbsSet->setExpanding(false);
    tbsSet->setTabData(tbsSet->addTab(Text("設定1")), Key(2500));
    tbsSet->setTabData(tbsSet->addTab(Text("設定2")), Key(2501));

    for (int k = 1; k <= 2; ++k) {
        fraSet[k] = ui::Place(new QFrame(this), "fraSet", k, QString(), kSubPage);
        fraSet[k]->setFrameShape(QFrame::StyledPanel);
    }
    BuildFirstSubPage(fraSet[1]);
    BuildSecondSubPage(fraSet[2]);
    fraSet[2]->hide();

    grpTemp_ = GroupButtons(this, optTemp, true);
    grpOutput_ = GroupButtons(this, optOutput, true);
    grpDisp_ = GroupButtons(this, optDisp, true);
    grpBZ_ = GroupButtons(this, chkBZ, false);

    // The form's state until the first refresh.
    optTemp[0]->setChecked(true);
    optOutput[1]->setChecked(true);
    optDisp[0]->setChecked(true);
    SetOnline(false);

    Connect();
}

void SettingsPage::BuildFirstSubPage(QFrame* page) {
    int top = kGroupGap;

    QFrame* type =
        MakeGroup(page, "fraType", QRect(kGroupLeft, top, kGroupWidth, kSmallGroupHeight));
    lblType = MakeCaption(type, "lblType", 2100, "TYPE 切替");
    ui::Place(new QLabel(Text("TYPE(0-7)"), type), "lblTypeRange", -1, QString(),
              QRect(240, 630, 1080, 300));
    cmbType = ui::Place(new QComboBox(type), "cmbType", -1, QString(),
                        QRect(1380, 600, 840, kOptionHeight));
    MakeTransferButtons(*this, type, 0, 570, {2102, 2103, 2104});
    top += kSmallGroupHeight + kGroupGap;

    QFrame* disp =
        MakeGroup(page, "fraDisp", QRect(kGroupLeft, top, kHalfGroupWidth, kSmallGroupHeight));
    lblDisp = MakeCaption(disp, "lblDisp", 2240, " 表示切換 ");
    const char* dispTexts[] = {"℃", "ﾟF", "ﾟF"};
    for (int k = 0; k < 3; ++k) {
        optDisp[k] = MakeOption(disp, "optDisp", k, 2241 + k, dispTexts[k],
                                QRect(240 + k * 930, 630, 840, kOptionHeight));
    }

    QFrame* lock = MakeGroup(
        page, "fraInterlock",
        QRect(kGroupLeft + kGroupWidth - kHalfGroupWidth, top, kHalfGroupWidth, kSmallGroupHeight));
    Label2 = MakeCaption(lock, "Label2", 2300, "INTERLOCK");
    btnLock = MakeButton(lock, "btnLock", -1, 2302, "ON/OFF", QRect(240, 570, 960, kButtonHeight));
    // A lamp: the monitor colours it and sets its text from the controller's interlock state.
    lblMoniLock = ui::Place(new QLabel(Text("INTERLOCK ON"), lock), "lblMoniLock", -1, Key(2301),
                            QRect(1320, 585, 1620, 360));
    lblMoniLock->setAlignment(Qt::AlignCenter);
    lblMoniLock->setFrameShape(QFrame::Panel);
    lblMoniLock->setFrameShadow(QFrame::Sunken);
    ui::SetBackground(lblMoniLock, ui::ButtonFace());
    top += kSmallGroupHeight + kGroupGap;

    QFrame* allTime =
        MakeGroup(page, "fraAllTime", QRect(kGroupLeft, top, kGroupWidth, kLedGroupHeight));
    lblAllTimeSet = MakeCaption(allTime, "lblAllTimeSet", 2251, "累積照射時間");
    MakeLedBoxes(allTime, "lblAllTimeLed", "txtAllTime", "0", txtAllTime);
    MakeTransferButtons(*this, allTime, 2, kLedButtonTop, {2210, 2211, 2104});
}

void SettingsPage::BuildSecondSubPage(QFrame* page) {
    int top = kGroupGap;

    // Temperature unit, output mode and buzzer switches travel together, so they share one
    // frame and one row of transfer buttons.
    QFrame* general =
        MakeGroup(page, "fraGeneral", QRect(kGroupLeft, top, kGroupWidth, kGeneralGroupHeight));
    lblTempUnit = MakeCaption(general, "lblTempUnit", 2220, " TEMP ");
    optTemp[0] = MakeOption(general, "optTemp", 0, 2221, "℃", QRect(240, 510, 840, kOptionHeight));
    optTemp[1] =
        MakeOption(general, "optTemp", 1, 2222, "ﾟF", QRect(1380, 510, 840, kOptionHeight));

    lblOutput = MakeCaption(general, "lblOutput", 2230, " OUTPUT ", QRect(120, 1050, 1650, 300));
    optOutput[0] =
        MakeOption(general, "optOutput", 0, 2231, "READY", QRect(240, 1440, 1080, kOptionHeight));
    optOutput[1] =
        MakeOption(general, "optOutput", 1, 2232, "BUSY", QRect(1380, 1440, 930, kOptionHeight));

    lblBZ = MakeCaption(general, "lblBZ", 2400, " ﾌﾞｻﾞｰOFF ", QRect(2370, 120, 1650, 300));
    const char* buzzerTexts[kBuzzers] = {
        "ｴﾗｰ表示",  "SET",        "EMISSION SW",    "MODE SW",
        "CH1-4 SW", "UV CHK",     "通信ｽﾀｰﾄ/ｽﾄｯﾌﾟ", "外部ｽﾀｰﾄ/ｽﾄｯﾌﾟ",
        "▲▼ SW",    "ﾛｯｸ on off", "ｷｬﾘﾌﾞﾚｰｼｮﾝ完了", "電源投入"};
    for (int i = 0; i < kBuzzers; ++i) {
        const int column = i / 6;
        const int row = i % 6;
        chkBZ[i] =
            ui::Place(new QCheckBox(Text(buzzerTexts[i]), general), "chkBZ", i, Key(2401 + i),
                      QRect(2490 + column * 1860, 510 + row * 330, 1830, kOptionHeight));
    }
    MakeTransferButtons(*this, general, 1, 2640, {2210, 2211, 2212});
    top += kGeneralGroupHeight + kGroupGap;

    QFrame* timeSet =
        MakeGroup(page, "fraTimeSet", QRect(kGroupLeft, top, kGroupWidth, kLedGroupHeight));
    lblTimeSet = MakeCaption(timeSet, "lblTimeSet", 2252, "交換時間");
    MakeLedBoxes(timeSet, "lblTimeSetLed", "txtWarnSet", "200", txtWarnSet);
    MakeTransferButtons(*this, timeSet, 3, kLedButtonTop, {2210, 2211, 2212});
}

void SettingsPage::Connect() {
    connect(tbsSet, &QTabBar::currentChanged, this, &SettingsPage::ShowSubPage);

    // Each reaction runs for the option that becomes selected, not for the one that clears.
    connect(cmbType, &QComboBox::currentIndexChanged, this, &SettingsPage::cmbTypeClick);
    connect(grpTemp_, &QButtonGroup::idToggled, this, [this](int, bool selected) {
        if (selected) {
            optTempClick();
        }
    });
    connect(grpOutput_, &QButtonGroup::idToggled, this, [this](int, bool selected) {
        if (selected) {
            optOutputClick();
        }
    });
    connect(grpDisp_, &QButtonGroup::idToggled, this, [this](int index, bool selected) {
        if (selected) {
            optDispClick(index);
        }
    });
    connect(grpBZ_, &QButtonGroup::idToggled, this, &SettingsPage::chkBZClick);
    for (int i = 0; i < kLeds; ++i) {
        connect(txtWarnSet[i], &QLineEdit::textChanged, this, &SettingsPage::txtWarnSetChange);
        connect(txtAllTime[i], &QLineEdit::textChanged, this, &SettingsPage::txtAllTimeChange);
        if (auto* box = qobject_cast<KeyFilterEdit*>(txtWarnSet[i])) {
            connect(box, &KeyFilterEdit::lostFocus, this, &SettingsPage::txtWarnSetLostFocus);
        }
        if (auto* box = qobject_cast<KeyFilterEdit*>(txtAllTime[i])) {
            connect(box, &KeyFilterEdit::lostFocus, this, &SettingsPage::txtAllTimeLostFocus);
        }
    }

    for (int group = 0; group < kSettingsPageGroups; ++group) {
        connect(btnRead[group], &QPushButton::clicked, this,
                [this, group] { btnReadClick(group); });
        connect(btnWrite[group], &QPushButton::clicked, this,
                [this, group] { btnWriteClick(group); });
        connect(btnCancel[group], &QPushButton::clicked, this,
                [this, group] { btnCancelClick(group); });
    }
    connect(btnLock, &QPushButton::clicked, this, &SettingsPage::btnLockClick);
}

// ---- Page routines ---------------------------------------------------------------------------

void SettingsPage::SettingToCtl() {
    const ParameterSet& set = model_.WorkingSet;
    {
        const QuietScope type(suppressType_);
        SelectType(set.Type);
    }
    const QuietScope temp(suppressTemp_);
    const QuietScope output(suppressOutput_);
    const QuietScope buzzer(suppressBuzzer_);
    const QuietScope disp(suppressDisp_);
    const QuietScope ledTime(suppressLedTime_);
    SelectOption(grpTemp_, set.Temp);
    SelectOption(grpOutput_, set.Output);
    SelectOption(grpDisp_, set.Disp);
    for (int i = 0; i < kBuzzers; ++i) {
        chkBZ[i]->setChecked(set.BZ[i] == 1);
    }
    for (int i = 0; i < kLeds; ++i) {
        txtWarnSet[i]->setText(QString::fromStdString(FormatByMagnitude(set.WarnSet[i])));
        txtAllTime[i]->setText(QString::fromStdString(FormatByMagnitude(set.AllTime[i])));
    }
}

void SettingsPage::CtlToSetting() {
    ParameterSet& set = model_.WorkingSet;
    int16_t type = -1;
    const int index = cmbType->currentIndex();
    if (index >= 0) {
        // The item's TYPE, not its position: the extra item of a TYPE above 7 gives it back.
        bool isNumber = false;
        const int itemType = cmbType->itemData(index).toInt(&isNumber);
        type = ToInt16(isNumber ? itemType : index).value_or(-1);
    }
    set.Type = type;
    set.Temp = optTemp[0]->isChecked() ? 0 : 1;
    set.Output = optOutput[0]->isChecked() ? 0 : 1;
    for (int i = 0; i < kBuzzers; ++i) {
        set.BZ[i] = chkBZ[i]->checkState() == Qt::Unchecked ? 0 : 1;
    }
    set.Disp = optDisp[0]->isChecked() ? 0 : optDisp[1]->isChecked() ? 1 : 2;
    for (int i = 0; i < kLeds; ++i) {
        set.WarnSet[i] = BoxFloat(txtWarnSet[i]);
        set.AllTime[i] = BoxFloat(txtAllTime[i]);
    }
}

void SettingsPage::SetOnline(bool online) {
    // The display and interlock switches talk to the controller at once, so only online.
    for (QRadioButton* option : optDisp) {
        option->setEnabled(online);
    }
    btnLock->setEnabled(online);
    lblMoniLock->setVisible(online);
}

void SettingsPage::MarkGroups() {
    for (int group = 0; group < kSettingsPageGroups; ++group) {
        MarkCaptions(*FindSettingsPageGroup(group));
    }
    MarkFields();
}

void SettingsPage::FillTypeList(int last) {
    const QuietScope quiet(suppressType_);
    cmbType->clear();
    for (int type = 0; type <= last; ++type) {
        cmbType->addItem(QString::number(type), type);
    }
}

void SettingsPage::PlaceSubPages(const QPoint& topLeft) {
    for (int k = 1; k <= 2; ++k) {
        fraSet[k]->move(topLeft);
        fraSet[k]->hide();
    }
    fraSet[1]->show();
}

void SettingsPage::ShowSnapshot(const MonitorSnapshot& s) {
    display::SetLamp(lblMoniLock, "INTERLOCK", s.Interlock != 0);
}

// ---- Helpers ---------------------------------------------------------------------------------

void SettingsPage::ShowSubPage(int tab) {
    const int shown = tab + 1;
    if (shown < 1 || shown > 2) {
        return;
    }
    for (int k = 1; k <= 2; ++k) {
        fraSet[k]->setVisible(k == shown);
    }
}

void SettingsPage::SelectType(int type) {
    // The list offers TYPE 0..7, but a settings file or the controller may hold a higher one.
    // Such a TYPE is shown as one extra item at the end, so the operator sees it and collecting
    // the page gives it back unchanged; it goes again once a listed TYPE is shown.
    int extra = cmbType->findData(true, kExtraTypeRole);
    int index = type < 0 ? -1 : cmbType->findData(type);
    if (type >= 0 && index < 0) {
        if (extra < 0) {
            cmbType->addItem(QString());
            extra = cmbType->count() - 1;
            cmbType->setItemData(extra, true, kExtraTypeRole);
        }
        cmbType->setItemText(extra, QString::number(type));
        cmbType->setItemData(extra, type);
        index = extra;
    }
    cmbType->setCurrentIndex(index);
    if (extra >= 0 && extra != index) {
        cmbType->removeItem(extra);
    }
}

// ---- Reactions -------------------------------------------------------------------------------
// Each reaction first honours its suppress flag, so a refresh never runs it; what got past the
// flag is counted, so a refresh that ran a reaction shows up.

void SettingsPage::EditCycle() {
    CtlToSetting();
    model_.NormalizeWorkingSet();
    SettingToCtl();
}

void SettingsPage::cmbTypeClick() {
    if (suppressType_.IsRaised()) {
        return;
    }
    ReactionRun(Reaction::Type);
    Quietly([this] {
        EditCycle();
        ui::MarkChanged(lblType, model_.TypeChanged());
        MarkFields();
    });
}

void SettingsPage::optTempClick() {
    if (suppressTemp_.IsRaised()) {
        return;
    }
    ReactionRun(Reaction::Temp);
    Quietly([this] {
        EditCycle();
        ui::MarkChanged(lblTempUnit, model_.TempChanged());
        MarkFields();
    });
}

void SettingsPage::optOutputClick() {
    if (suppressOutput_.IsRaised()) {
        return;
    }
    ReactionRun(Reaction::Output);
    Quietly([this] {
        EditCycle();
        ui::MarkChanged(lblOutput, model_.OutputChanged());
        MarkFields();
    });
}

void SettingsPage::chkBZClick() {
    if (suppressBuzzer_.IsRaised()) {
        return;
    }
    ReactionRun(Reaction::Buzzer);
    Quietly([this] {
        EditCycle();
        ui::MarkChanged(lblBZ, model_.BuzzerChanged());
        MarkFields();
    });
}

// While the operator types, the group counts as changed at once, even when the text comes back
// to the stored value; leaving the box compares properly.
void SettingsPage::txtWarnSetChange() {
    if (suppressLedTime_.IsRaised()) {
        return;
    }
    ReactionRun(Reaction::WarnSet);
    Quietly([this] {
        ui::MarkChanged(lblTimeSet, true);
        marks::MarkEdited(qobject_cast<QWidget*>(sender()), true);
    });
}

void SettingsPage::txtAllTimeChange() {
    if (suppressLedTime_.IsRaised()) {
        return;
    }
    ReactionRun(Reaction::AllTime);
    Quietly([this] {
        ui::MarkChanged(lblAllTimeSet, true);
        marks::MarkEdited(qobject_cast<QWidget*>(sender()), true);
    });
}

// Leaving a time box replaces its text by the value stored: out of range or too many decimals
// shows what the normalisation made of it.
void SettingsPage::txtWarnSetLostFocus() {
    Quietly([this] {
        EditCycle();
        ui::MarkChanged(lblTimeSet, model_.WarnSetChanged());
        MarkFields();
    });
}

void SettingsPage::txtAllTimeLostFocus() {
    Quietly([this] {
        EditCycle();
        ui::MarkChanged(lblAllTimeSet, model_.AllTimeChanged());
        MarkFields();
    });
}

void SettingsPage::ReactionRun(Reaction reaction) {
    ++reactionsRun_[static_cast<int>(reaction)];
}

} // namespace kt70
