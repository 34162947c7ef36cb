#include "AlarmBanner.h"

#include "ChannelWidgets.h"
#include "Localization.h"
#include "TitleAlarm.h"
#include "UiKit.h"
#include "comm/RegisterMap.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QStringList>

#include <string_view>

namespace kt70 {
namespace {

using namespace snapshot_flag;

// Keys of the language file: the LED state legend's words, the banner's tool tip.
constexpr const char* kUnpluggedKey = "4001";
constexpr const char* kIrradiatingKey = "4003";
constexpr const char* kSecondWarningKey = "4004";
constexpr const char* kTemperatureWarningKey = "4005";
constexpr const char* kToolTipKey = "8700";

// The codes whose condition the error code list names, by its line for the code, which reads
// "CODE : words（what happened）". The codes the pages show are not the list's own codes except
// for E00, so the others are named by their code alone.
struct ListedCode {
    std::string_view code;
    const char* listKey;
};
constexpr ListedCode kListedCodes[] = {{"E00", "6010"}};

constexpr int kMargin = 4; // px, around the text

enum class Severity { None, Unplugged, Warning, Error };

QString Code(std::string_view code) {
    return QString::fromLatin1(code.data(), static_cast<qsizetype>(code.size()));
}

// The condition of an error code as the error code list's line names it, or empty when the list
// has no line for the code or its line does not read "CODE : words".
QString ConditionWords(const LanguageFile& language, std::string_view code) {
    for (const ListedCode& listed : kListedCodes) {
        if (listed.code != code) {
            continue;
        }
        const QString line = LanguageText(language, listed.listKey);
        if (!line.startsWith(Code(code))) {
            return QString();
        }
        QString words = line.mid(Code(code).size()).trimmed();
        if (!words.startsWith(QLatin1Char(':'))) {
            return QString();
        }
        words.remove(0, 1);
        for (const QChar open : {QChar(0xFF08), QChar(u'(')}) {
            if (const qsizetype at = words.indexOf(open); at >= 0) {
                words.truncate(at);
            }
        }
        return words.trimmed();
    }
    return QString();
}

bool Flag(const std::array<int16_t, 16>& flags, int at) {
    return flags[static_cast<size_t>(at)] != 0;
}

// One channel's part of the alarm.
struct ChannelAlarm {
    QStringList errors;   ///< codes, each with its condition where known
    QStringList codes;    ///< codes alone, for the title
    QStringList warnings; ///< the warnings' words
    bool irradiating = false;
    bool unplugged = false;

    bool Any() const { return !errors.isEmpty() || !warnings.isEmpty() || unplugged; }
};

ChannelAlarm AlarmOf(const LanguageFile& language, const MonitorSnapshot& s, int ch) {
    ChannelAlarm alarm;
    for (const ErrorCode& error : kErrorCodes) {
        if (s.ErrorFlags[static_cast<size_t>(error.offset + ch)] != 0) {
            const QString words = ConditionWords(language, error.code);
            alarm.codes << Code(error.code);
            alarm.errors << (words.isEmpty() ? Code(error.code)
                                             : Code(error.code) + QLatin1Char(' ') + words);
        }
    }
    if (Flag(s.WarnFlags, kTemperatureWarning + ch)) {
        alarm.warnings << LanguageText(language, kTemperatureWarningKey);
    }
    if (Flag(s.WarnFlags, kSecondWarning + ch)) {
        alarm.warnings << LanguageText(language, kSecondWarningKey);
    }
    alarm.irradiating = s.StatusFlags[static_cast<size_t>(kIrradiating + ch)] != 0;
    alarm.unplugged = s.StatusFlags[static_cast<size_t>(kConnected + ch)] == 0;
    return alarm;
}

Severity SeverityOf(const LanguageFile& language, const MonitorSnapshot& s) {
    Severity worst = Severity::None;
    for (int ch = 0; ch < limits::kChannelCount; ++ch) {
        const ChannelAlarm alarm = AlarmOf(language, s, ch);
        const Severity severity = !alarm.errors.isEmpty()     ? Severity::Error
                                  : !alarm.warnings.isEmpty() ? Severity::Warning
                                  : alarm.unplugged           ? Severity::Unplugged
                                                              : Severity::None;
        worst = std::max(worst, severity);
    }
    return worst;
}

// Only the Window roles: the banner's buttons, if any, keep the window's colours.
void Paint(QWidget* widget, const QColor& background, const QColor& text) {
    if (widget->autoFillBackground() && ui::Background(widget) == background &&
        ui::Foreground(widget) == text) {
        return; // a read like the last repaints nothing
    }
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, background);
    palette.setColor(QPalette::WindowText, text);
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

} // namespace

QString AlarmText(const LanguageFile& language, const MonitorSnapshot& s) {
    QStringList parts;
    for (int ch = 0; ch < limits::kChannelCount; ++ch) {
        const ChannelAlarm alarm = AlarmOf(language, s, ch);
        if (!alarm.Any()) {
            continue;
        }
        QStringList conditions = alarm.errors + alarm.warnings;
        if (alarm.irradiating) {
            conditions << LanguageText(language, kIrradiatingKey);
        }
        if (alarm.unplugged) {
            conditions << LanguageText(language, kUnpluggedKey);
        }
        parts << QStringLiteral("CH%1 ").arg(ch + 1) + conditions.join(QStringLiteral(" / "));
    }
    return parts.join(QStringLiteral("  |  "));
}

QString TitleAlarmText(const LanguageFile& language, const MonitorSnapshot& s) {
    QStringList parts;
    for (int ch = 0; ch < limits::kChannelCount; ++ch) {
        const ChannelAlarm alarm = AlarmOf(language, s, ch);
        const QStringList named = alarm.codes + alarm.warnings;
        if (!named.isEmpty()) {
            parts << QStringLiteral("CH%1 ").arg(ch + 1) + named.join(QLatin1Char(' '));
        }
    }
    return parts.join(QStringLiteral(", "));
}

AlarmBanner::AlarmBanner(QWidget* parent, QWidget* titled, const LanguageFile& language)
    : QFrame(parent), language_(language), title_(new TitleAlarm(titled)) {
    setObjectName(QStringLiteral("fraAlarm"));
    setFrameShape(QFrame::Box);
    setCursor(Qt::PointingHandCursor);
    setToolTip(ui::PlainToolTip(LanguageText(language, kToolTipKey)));
    lblAlarm = ui::Place(new QLabel(this), "lblAlarm", -1, QString(), QRect());
    lblAlarm->setWordWrap(true);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    layout->addWidget(lblAlarm);
    hide();
}

void AlarmBanner::ShowRead(const MonitorSnapshot& s) {
    title_->SetAlarm(TitleAlarmText(language_, s));
    const QString text = AlarmText(language_, s);
    if (text.isEmpty()) {
        Clear();
        return;
    }
    const QString shown = QStringLiteral("\u26A0 ") + text;
    switch (SeverityOf(language_, s)) {
    case Severity::Error:
        Paint(this, ui::kRed, ui::kWhite);
        break;
    case Severity::Warning:
        Paint(this, kSecondWarningColour, Qt::black);
        break;
    default:
        Paint(this, ui::WindowBackground(), ui::WindowText());
        break;
    }
    if (isHidden() || lblAlarm->text() != shown) {
        lblAlarm->setText(shown);
        show();
        emit Changed();
    }
}

void AlarmBanner::Clear() {
    title_->SetAlarm(QString());
    if (!isHidden()) {
        hide();
        lblAlarm->clear();
        emit Changed();
    }
}

void AlarmBanner::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        emit Clicked();
    }
    QFrame::mouseReleaseEvent(event);
}

} // namespace kt70
