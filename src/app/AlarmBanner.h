#pragma once

#include "comm/MonitorSnapshot.h"

#include <QFrame>
#include <QString>

class QLabel;

namespace kt70 {

class LanguageFile;
class TitleAlarm;

/// A status read's alarms in the operator's words, one part per channel that has an error, a
/// warning or no LED plugged in, joined by "  |  ": "CH1 E50", "CH3 E00 ｲﾝﾀｰﾛｯｸ緊急停止" (the
/// condition as the error code list names it, where it names the code), "CH2 温度警告 / 照射中"
/// (a warning beside the irradiation it comes with), "CH4 未接続". Empty when there is none.
QString AlarmText(const LanguageFile& language, const MonitorSnapshot& s);

/// The alarms for the window title: errors by their codes, warnings by their words ("CH1 E50,
/// CH2 温度警告"); an unplugged LED alone is none. Empty when there is none.
QString TitleAlarmText(const LanguageFile& language, const MonitorSnapshot& s);

/// The strip above the pages that names the alarms of the last status read while the console
/// is online: red for an error, yellow for a warning, the window's grey for an LED that is only
/// unplugged. It stays while the alarm lasts and hides when the status read has none; a click
/// opens the error code list. The window title carries the alarm as well.
class AlarmBanner : public QFrame {
    Q_OBJECT
public:
    /// `titled`: the window whose title carries the alarm.
    AlarmBanner(QWidget* parent, QWidget* titled, const LanguageFile& language);

    /// Shows the alarms of a status read, or hides the banner when it has none.
    void ShowRead(const MonitorSnapshot& s);
    /// Hides the banner and takes the alarm out of the title: offline, nothing is known.
    void Clear();

    QLabel* lblAlarm = nullptr;

signals:
    void Clicked();
    /// Shown, hidden, or its text changed (its height may have).
    void Changed();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    const LanguageFile& language_;
    TitleAlarm* title_;
};

} // namespace kt70
