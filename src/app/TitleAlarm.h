#pragma once

#include <QObject>
#include <QString>

class QWidget;

namespace kt70 {

/// Puts an alarm in front of a window's title ("⚠ CH1 E50 — " + the title), so it shows in the
/// task bar, and takes it out again. The title the window is given meanwhile (a file opened, the
/// language applied) stays the title behind the alarm.
class TitleAlarm : public QObject {
public:
    explicit TitleAlarm(QWidget* window);

    /// The alarm in words, shown literally; empty: none.
    void SetAlarm(const QString& alarm);
    /// The title without the alarm.
    const QString& DesignedTitle() const { return designed_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Show();

    QWidget* window_;
    QString designed_;
    QString alarm_;
    QString shown_; ///< the title this object gave the window last
};

} // namespace kt70
