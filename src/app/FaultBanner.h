#pragma once

#include "LastRead.h"

#include <QFrame>
#include <QTimer>

#include <chrono>
#include <optional>

class QLabel;
class QPushButton;

namespace kt70 {

class LanguageFile;

/// The red strip above the pages after a failure of the line took the console offline: when the
/// link failed and why, which channels irradiated or operated at the last good status read (they
/// may still be on) and the alarms of that read, with a button that goes online again and one
/// that dismisses the strip. It stays until it is dismissed or the console is online again.
///
/// With automatic reconnection it also asks to go online again every kRetryInterval (RetryDue)
/// and says so; how the last try failed stands below.
class FaultBanner : public QFrame {
    Q_OBJECT
public:
    static constexpr std::chrono::seconds kRetryInterval{5};

    FaultBanner(QWidget* parent, const LanguageFile& language);

    /// The line failed at `failedAt` for `reason` ("no reply from the controller — /dev/ttyUSB0")
    /// after the last status read `last`; `reconnect`: try to go online again by itself.
    void Raise(WallClock::time_point failedAt, const QString& reason,
               const std::optional<LastRead>& last, bool reconnect);
    /// Online again: the strip goes, and so do the tries.
    void Lower();
    /// An automatic try to go online failed at `at` for `reason`.
    void TryFailed(WallClock::time_point at, const QString& reason);

    bool IsRaised() const { return !isHidden(); }
    /// Runs while the console tries to go online by itself.
    const QTimer& RetryTimer() const { return retry_; }
    /// What the retry timer does when it fires: asks for a try (RetryDue).
    void RetryNow();

    QLabel* lblFault = nullptr;     ///< when and why
    QLabel* lblLastState = nullptr; ///< what ran at the last read, and its alarms
    QLabel* lblRetry = nullptr;     ///< the automatic tries and how the last one failed
    QPushButton* btnReconnect = nullptr;
    QPushButton* btnDismiss = nullptr;

signals:
    /// The operator asks to go online again.
    void ReconnectClicked();
    /// Time for an automatic try to go online.
    void RetryDue();
    /// Shown, hidden, or its text changed (its height may have).
    void Changed();

private:
    const LanguageFile& language_;
    QTimer retry_;
};

} // namespace kt70
