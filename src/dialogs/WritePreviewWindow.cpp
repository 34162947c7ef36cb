/*
 * Builds the modal dialog that lists what a bulk write would change and lets the operator accept
 * or reject it. The constructor does all the work: it makes the widgets, walks the list of changes
 * once and turns it into a two-level tree, with headings on top and one row per change below. The
 * anonymous helper class turns the raw settings and values of a change into the words of the
 * language file, falling back to the raw text where no word fits. Nothing is written to the
 * controller here; the caller learns the decision from the dialog's result.
 */
#include "WritePreviewWindow.h"

#include "Localization.h"
#include "UiKit.h"
#include "model/Language.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <array>
#include <cstring>

namespace kt70 {
namespace {

// Designed size, in twips.
constexpr int kWidth = 9000;
constexpr int kHeight = 7200;
constexpr int kMargin = 120;

// Keys of the language file.
constexpr const char* kTitleKey = "8800";
constexpr const char* kSourceKey = "8801";
constexpr const char* kCountKey = "8803";
constexpr const char* kOneChangeKey = "8804";
constexpr const char* kNoChangesKey = "8805";
// Headings in the order of PreviewColumn. The array's size also sets the number of columns and of
// cells per row, so a new column needs an entry in both places.
constexpr std::array<const char*, 5> kHeadingKeys = {"8806", "8807", "8808", "8809", "8810"};
constexpr const char* kWriteKey = "8811";
constexpr const char* kCancelKey = "8812";
constexpr const char* kGeneralKey = "8813";
constexpr const char* kTypeKey = "8814";
// Captions the pages show for the same settings.
constexpr const char* kTypeSelectKey = "2100";
constexpr const char* kTempKey = "2220";
constexpr const char* kOutputKey = "2230";
constexpr const char* kBuzzerKey = "2400";
constexpr int kFirstBuzzerKey = 2401;
constexpr const char* kLedLifeKey = "2252";
constexpr const char* kStepKey = "5100";
constexpr const char* kTimeKey = "5101";
constexpr const char* kPowerKey = "5102";

// Values the comparison names in words, and the keys of the words the pages show for them.
struct ValueWord {
    SettingKind kind;
    const char* value;
    const char* key;
};
// An entry applies only when both kind and value match exactly, so "checked" becomes a word for
// the buzzer setting alone. A value without an entry is shown as it is.
constexpr std::array<ValueWord, 6> kValueWords{{
    {SettingKind::TemperatureUnit, "°C", "2221"},
    {SettingKind::TemperatureUnit, "°F", "2222"},
    {SettingKind::OutputMode, "READY", "2231"},
    {SettingKind::OutputMode, "BUSY", "2232"},
    {SettingKind::BuzzerOff, "checked", "8815"},
    {SettingKind::BuzzerOff, "unchecked", "8816"},
}};

// Keeps a reference to the language file rather than a copy, so an object of this class must not
// outlive that file.
class Texts {
public:
    explicit Texts(const LanguageFile& language) : language_(language) {}

    QString operator()(const char* key) const { return LanguageText(language_, key).trimmed(); }
    // For keys that are computed. The temporary byte array lives until the call it is passed to
    // has returned, so the pointer stays valid long enough.
    QString operator()(int key) const { return (*this)(QByteArray::number(key).constData()); }

    // Two changes with the same heading text end up in the same group of the tree when they follow
    // each other. Pattern changes leave the switch and take the TYPE number into the %1 of their
    // text.
    QString Heading(const ParameterChange& change) const {
        switch (GroupOf(change.kind)) {
        case SettingsGroup::ActiveType:
            return (*this)(kTypeSelectKey);
        case SettingsGroup::General:
            return (*this)(kGeneralKey);
        case SettingsGroup::ReplaceTime:
            return (*this)(kLedLifeKey);
        case SettingsGroup::Pattern:
            break;
        }
        return (*this)(kTypeKey).arg(change.type);
    }

    QString Setting(const ParameterChange& change) const {
        switch (change.kind) {
        case SettingKind::ActiveType:
            return QStringLiteral("TYPE");
        case SettingKind::TemperatureUnit:
            return (*this)(kTempKey);
        case SettingKind::OutputMode:
            return (*this)(kOutputKey);
        case SettingKind::BuzzerOff:
            // The buzzer captions have consecutive keys: index 0 reads key 2401, index 2 reads key
            // 2403.
            return (*this)(kBuzzerKey) + QStringLiteral(": ") +
                   (*this)(kFirstBuzzerKey + change.index);
        case SettingKind::ReplaceTime:
            return QStringLiteral("LED%1").arg(change.index + 1);
        case SettingKind::UvPower:
            return (*this)(kPowerKey);
        case SettingKind::StepTime:
            break;
        }
        return (*this)(kTimeKey);
    }

    /// The value as the page shows it, with the page's unit.
    QString Value(SettingKind kind, const std::string& value) const {
        // Words are tried before units, so a value found in the table never gets a unit appended.
        for (const ValueWord& word : kValueWords) {
            if (word.kind == kind && value == word.value) {
                return (*this)(word.key);
            }
        }
        const QString text = QString::fromStdString(value);
        if (kind == SettingKind::UvPower) {
            return text + QStringLiteral(" %");
        }
        // The pattern page's unit of time; CON is no time.
        if (kind == SettingKind::StepTime && value != "CON") {
            return text + QStringLiteral(" S");
        }
        return text;
    }

private:
    const LanguageFile& language_;
};

// Zero and one have sentences of their own; from two upwards the number replaces the %1 of the
// general text.
QString CountText(const Texts& text, size_t count) {
    if (count == 0) {
        return text(kNoChangesKey);
    }
    return count == 1 ? text(kOneChangeKey) : text(kCountKey).arg(count);
}

} // namespace

frmWritePreview::frmWritePreview(QWidget* owner, const LanguageFile& language,
                                 const QString& source, const std::vector<ParameterChange>& changes)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                         Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("frmWritePreview"));
    ui::SetTag(this, QString::fromLatin1(kTitleKey));
    setWindowTitle(QStringLiteral("BrivonKT70"));
    setModal(true);
    const Texts text(language);

    lblSource = ui::Place(new QLabel(text(kSourceKey).arg(source), this), "lblSource", -1,
                          QString(), QRect());
    lblSource->setWordWrap(true);
    lblCount = ui::Place(new QLabel(CountText(text, changes.size()), this), "lblCount", -1,
                         QString(), QRect());

    tvwChanges = ui::Place(new QTreeWidget(this), "tvwChanges", -1, QString(), QRect());
    QStringList headings;
    for (const char* key : kHeadingKeys) {
        headings << text(key);
    }
    tvwChanges->setColumnCount(static_cast<int>(kHeadingKeys.size()));
    tvwChanges->setHeaderLabels(headings);
    tvwChanges->setRootIsDecorated(false);
    tvwChanges->setSelectionMode(QAbstractItemView::NoSelection);
    tvwChanges->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tvwChanges->setItemsExpandable(false);
    // With no changes the empty tree is hidden and the count line alone says so.
    tvwChanges->setVisible(!changes.empty());

    auto* buttons = new QDialogButtonBox(this);
    btnWrite = ui::Place(new QPushButton(text(kWriteKey), buttons), "btnWrite", -1,
                         QString::fromLatin1(kWriteKey), QRect());
    btnCancel = ui::Place(new QPushButton(text(kCancelKey), buttons), "btnCancel", -1,
                          QString::fromLatin1(kCancelKey), QRect());
    buttons->addButton(btnWrite, QDialogButtonBox::AcceptRole);
    buttons->addButton(btnCancel, QDialogButtonBox::RejectRole);
    // Enter alone never writes: the operator presses Write.
    btnWrite->setAutoDefault(false);
    // An explicit default also keeps QDialogButtonBox from making the first accepting button the
    // default when the dialog is shown. Enter therefore rejects.
    btnCancel->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(ui::Px(kMargin), ui::Px(kMargin), ui::Px(kMargin), ui::Px(kMargin));
    layout->addWidget(lblSource);
    layout->addWidget(lblCount);
    layout->addWidget(tvwChanges, 1);
    if (changes.empty()) {
        // Takes up the space of the hidden tree, so the buttons stay at the bottom edge.
        layout->addStretch(1);
    }
    layout->addWidget(buttons);

    ApplyLanguage(this, language);
    // Derived from the label's font after ApplyLanguage, so the bold version builds on the font
    // the label has by then. The group rows below use it too.
    QFont bold = lblCount->font();
    bold.setBold(true);
    lblCount->setFont(bold);
    QTreeWidgetItem* group = nullptr;
    QString heading;
    for (const ParameterChange& change : changes) {
        // Starts a group whenever the heading text differs from the previous one. This relies on
        // the changes arriving sorted by group: TYPE 1, TYPE 1, TYPE 2 gives two groups, but TYPE
        // 1, TYPE 2, TYPE 1 would give three.
        if (const QString next = text.Heading(change); group == nullptr || next != heading) {
            heading = next;
            group = new QTreeWidgetItem(tvwChanges, QStringList{heading});
            // Spanning works only for an item that is already in a tree, which the constructor
            // call above ensures.
            group->setFirstColumnSpanned(true);
            group->setFont(0, bold);
            group->setFlags(Qt::ItemIsEnabled);
        }
        // Starts with five empty cells, so the channel and step columns stay blank for settings
        // outside a pattern.
        QStringList cells(static_cast<int>(kHeadingKeys.size()));
        if (GroupOf(change.kind) == SettingsGroup::Pattern) {
            // Channel and step count from 0 in the change and from 1 on screen: channel 0 is CH1.
            cells[kPreviewChannel] = QStringLiteral("CH%1").arg(change.channel + 1);
            cells[kPreviewStep] = text(kStepKey) + QString::number(change.step + 1);
        }
        cells[kPreviewSetting] = text.Setting(change);
        cells[kPreviewBefore] = text.Value(change.kind, change.before);
        cells[kPreviewAfter] = QStringLiteral("→ ") + text.Value(change.kind, change.after);
        auto* row = new QTreeWidgetItem(group, cells);
        row->setFlags(Qt::ItemIsEnabled);
    }
    // Must come before the columns are sized, because rows in collapsed groups do not count
    // towards a column's width.
    tvwChanges->expandAll();
    for (int column = 0; column < tvwChanges->columnCount(); ++column) {
        tvwChanges->resizeColumnToContents(column);
    }

    // Without changes a third of the height is enough: 7200 / 3 = 2400 twips.
    resize(ui::Px(kWidth), ui::Px(changes.empty() ? kHeight / 3 : kHeight));
    btnCancel->setFocus();
}

} // namespace kt70
