/*
 * Builds a strip that Raise fills and shows and Lower hides again. Being hidden or not is the
 * state the other methods go by: TryFailed and RetryNow do nothing on a hidden strip. While the
 * retry timer runs, each timeout passes through RetryNow to the signal RetryDue; the strip opens
 * no line itself, and is told of a failed try through TryFailed. Changed goes out whenever the
 * strip appears, disappears or gets new text.
 */
#include "FaultBanner.h"

#include "AlarmBanner.h"
#include "Localization.h"
#include "UiKit.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace kt70 {
namespace {

// Keys of the language file.
constexpr const char* kFailedKey = "8710";
constexpr const char* kAlarmsKey = "8717";
constexpr const char* kRetryingKey = "8718";
constexpr const char* kLastTryKey = "8719";
constexpr const char* kReconnectKey = "8720";
constexpr const char* kDismissKey = "8721";

constexpr int kMargin = 4; // px

// Wrapping lets a long text grow downwards, so the label's height depends on its text and width.
QLabel* TextLine(QWidget* parent, const char* name) {
    auto* label = ui::Place(new QLabel(parent), name, -1, QString(), QRect());
    label->setWordWrap(true);
    return label;
}

QPushButton* Button(QWidget* parent, const char* name, const char* key,
                    const LanguageFile& language) {
    auto* button = ui::Place(new QPushButton(LanguageText(language, key), parent), name, -1,
                             QString(), QRect());
    button->setAutoDefault(false);
    button->adjustSize();
    return button;
}

QString RetryingText(const LanguageFile& language) {
    // The number of seconds comes from the timer's own interval, so the text and the tries cannot
    // disagree.
    return LanguageText(language, kRetryingKey).arg(FaultBanner::kRetryInterval.count());
}

} // namespace

FaultBanner::FaultBanner(QWidget* parent, const LanguageFile& language)
    : QFrame(parent), language_(language) {
    setObjectName(QStringLiteral("fraFault"));
    setFrameShape(QFrame::Box);
    // Only the Window roles: the buttons keep the window's colours.
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, ui::kRed);
    palette.setColor(QPalette::WindowText, ui::kWhite);
    setPalette(palette);
    // Without this the Window colour set above would not be painted behind the labels.
    setAutoFillBackground(true);

    lblFault = TextLine(this, "lblFault");
    lblLastState = TextLine(this, "lblLastState");
    lblRetry = TextLine(this, "lblRetry");
    btnReconnect = Button(this, "btnReconnect", kReconnectKey, language);
    btnDismiss = Button(this, "btnDismiss", kDismissKey, language);

    auto* texts = new QVBoxLayout;
    texts->addWidget(lblFault);
    texts->addWidget(lblLastState);
    texts->addWidget(lblRetry);
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(btnReconnect);
    buttons->addWidget(btnDismiss);
    buttons->addStretch(1);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    layout->addLayout(texts, 1);
    layout->addLayout(buttons);

    retry_.setObjectName(QStringLiteral("timReconnect"));
    retry_.setInterval(kRetryInterval);
    connect(&retry_, &QTimer::timeout, this, &FaultBanner::RetryNow);
    // Signal to signal: a click neither hides the strip nor stops the automatic tries.
    connect(btnReconnect, &QPushButton::clicked, this, &FaultBanner::ReconnectClicked);
    // Dismissing also ends the automatic tries, because Lower stops the timer.
    connect(btnDismiss, &QPushButton::clicked, this, &FaultBanner::Lower);
    // An explicit hide keeps the strip down when its parent is shown later.
    hide();
}

void FaultBanner::Raise(WallClock::time_point failedAt, const QString& reason,
                        const std::optional<LastRead>& last, bool reconnect) {
    // Bold here: the window's language pass gives every control its plain font.
    QFont bold = lblFault->font();
    bold.setBold(true);
    lblFault->setFont(bold);
    // Both values go in with one arg call, so a "%1" inside the reason is not taken for a place to
    // fill.
    lblFault->setText(QStringLiteral("\u26A0 ") +
                      LanguageText(language_, kFailedKey).arg(ClockText(failedAt), reason));
    QString state = RunningAtLastRead(language_, last);
    // Without a status read there are no alarms to report, and a read without alarms adds no
    // second line.
    if (last) {
        if (const QString alarms = AlarmText(language_, last->snapshot); !alarms.isEmpty()) {
            state += QLatin1Char('\n') +
                     LanguageText(language_, kAlarmsKey).arg(ClockText(last->time), alarms);
        }
    }
    lblLastState->setText(state);
    // Also drops the failed try that an earlier Raise may have left in the text.
    lblRetry->setText(RetryingText(language_));
    lblRetry->setVisible(reconnect);
    if (reconnect) {
        // Starting a running timer begins the interval afresh, so a second Raise puts the next try
        // a full 5 seconds away.
        retry_.start();
    } else {
        retry_.stop();
    }
    show();
    emit Changed();
}

void FaultBanner::Lower() {
    retry_.stop();
    // isHidden tells whether the strip itself was hidden, even if its window is not on screen. A
    // repeated Lower emits nothing.
    if (!isHidden()) {
        hide();
        emit Changed();
    }
}

void FaultBanner::TryFailed(WallClock::time_point at, const QString& reason) {
    // A try may still be under way when the strip is dismissed; its failure must not touch the
    // text then.
    if (isHidden()) {
        return;
    }
    // Built anew from the first line each time, so only the latest failure is shown.
    lblRetry->setText(RetryingText(language_) + QLatin1Char('\n') +
                      LanguageText(language_, kLastTryKey).arg(ClockText(at), reason));
    emit Changed();
}

void FaultBanner::RetryNow() {
    if (!isHidden()) {
        emit RetryDue();
    }
}

} // namespace kt70
