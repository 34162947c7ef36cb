#include "ProgressWindow.h"

#include "UiKit.h"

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
    // A new window can only be painted once the window system has shown it, and that takes a
    // pass through the event loop that the run never returns to: give it that pass here,
    // without the operator's input, for at most a moment.
    for (int pass = 0; pass < 20 && !(windowHandle() && windowHandle()->isExposed()); ++pass) {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 10);
    }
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
    // The run that owns the window keeps the event loop waiting, so a scheduled update would
    // only appear after it: paint now.
    repaint();
}

} // namespace kt70
