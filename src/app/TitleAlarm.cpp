#include "TitleAlarm.h"

#include "UiKit.h"

#include <QEvent>
#include <QWidget>

namespace kt70 {

TitleAlarm::TitleAlarm(QWidget* window)
    : QObject(window), window_(window), designed_(window->windowTitle()), shown_(designed_) {
    window->installEventFilter(this);
}

void TitleAlarm::SetAlarm(const QString& alarm) {
    if (alarm != alarm_) {
        alarm_ = alarm;
        Show();
    }
}

bool TitleAlarm::eventFilter(QObject* watched, QEvent* event) {
    // Someone else gave the window a title: that is the title behind the alarm now.
    if (watched == window_ && event->type() == QEvent::WindowTitleChange &&
        window_->windowTitle() != shown_) {
        designed_ = window_->windowTitle();
        Show();
    }
    return false;
}

void TitleAlarm::Show() {
    shown_ = alarm_.isEmpty() ? designed_
                              : QStringLiteral("\u26A0 ") + ui::PlainWindowTitle(alarm_) +
                                    QStringLiteral(" \u2014 ") + designed_;
    // Set from within the filter, the title comes back as a change equal to shown_.
    window_->setWindowTitle(shown_);
}

} // namespace kt70
