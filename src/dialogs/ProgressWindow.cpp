#include "ProgressWindow.h"

#include "UiKit.h"
#include "WindowExposure.h"

#include <QCoreApplication>
#include <QProgressBar>
#include <QWindow>

namespace kt70 {
namespace {

// Designed sizes, in twips.
constexpr int kWidth = 4800;
constexpr int kHeight = 780;
constexpr int kMargin = 120;
constexpr int kBarHeight = 330;
// How long showing the window may hold up the run when the window system is slow to show it.
constexpr std::chrono::milliseconds kExposePatience{1000};

} // namespace

frmProgress::frmProgress(QWidget* owner) : QDialog(owner) {
    setObjectName(QStringLiteral("frmProgress"));
    // A fixed dialog frame: title and close box, no minimise or maximise button. As a dialog
    // of its owner it is not listed in the task bar.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    setModal(false);
    setFixedSize(ui::Px(kWidth), ui::Px(kHeight));

    ProgressBar1 =
        ui::Place(new QProgressBar(this), "ProgressBar1", -1, QString(),
                  QRect(kMargin, (kHeight - kBarHeight) / 2, kWidth - 2 * kMargin, kBarHeight));
    ProgressBar1->setOrientation(Qt::Horizontal);
    ProgressBar1->setRange(0, kMaximum);
    // The bar alone tells the progress; a percentage of 40 steps would only jitter.
    ProgressBar1->setTextVisible(false);
}

void frmProgress::Begin(const QString& title, int value) {
    setWindowTitle(title);
    ProgressBar1->setValue(value);
    if (QWidget* owner = parentWidget()) {
        QRect frame = frameGeometry();
        frame.moveCenter(owner->window()->frameGeometry().center());
        move(frame.topLeft());
    }
    show();
    // The run that owns the window keeps the event loop waiting from here on; under a window
    // manager the window is on the screen only after a few round trips, and painting it before
    // that draws nothing. Give the window system those round trips now, never longer than a
    // moment: a window that comes later starts drawing at a later step.
    WaitUntilExposed(windowHandle(), kExposePatience);
    Redraw();
}

void frmProgress::Step() {
    if (ProgressBar1->value() == ProgressBar1->maximum()) {
        return;
    }
    ProgressBar1->setValue(ProgressBar1->value() + 1);
    Redraw();
}

void frmProgress::Redraw() {
    // A window not yet on the screen only appears through the window system's events, which the
    // run holding the event loop would leave waiting until it ends: let those in, never the
    // operator's input.
    if (const QWindow* window = windowHandle(); window == nullptr || !window->isExposed()) {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
    // A scheduled update would only appear after the run: paint now.
    repaint();
}

} // namespace kt70
