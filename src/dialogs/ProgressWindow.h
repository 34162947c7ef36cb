#pragma once

#include <QDialog>

class QProgressBar;

namespace kt70 {

/// The small window that shows how far a long run with the controller has come: one bar from
/// 0 to 40. It is not modal, and the run that owns it does not return to the event loop until
/// it ends, so every change draws the window at once.
class frmProgress : public QDialog {
    Q_OBJECT
public:
    static constexpr int kMaximum = 40;

    explicit frmProgress(QWidget* owner);

    /// Titles the window, puts the bar at `value` and shows the window centred over its owner,
    /// drawn: it waits a moment for the window system to put the window on the screen.
    void Begin(const QString& title, int value);

    /// One step on: the bar grows by one and is drawn, unless it is already full. While the
    /// window is not yet on the screen, the window system's events are let in first.
    void Step();

    QProgressBar* ProgressBar1 = nullptr;

private:
    void Redraw();
};

} // namespace kt70
