#include "StatusBarFit.h"

#include <QEvent>
#include <QStatusBar>

#include <algorithm>

namespace kt70::ui {
namespace {

// QStatusBar draws its message from 6 pixels on and cuts it 2 pixels before its first
// permanent widget; a few more keep the message and the label apart.
constexpr int kMessageLeft = 6;
constexpr int kMessageGap = 2 + 6;

// Limits the label's width whenever the message changes or the label moves or is resized (the
// bar's size, or another permanent widget shown or hidden). The permanent widgets sit at the
// bar's right end, so the label's right edge does not depend on its own width: one more pass
// after a change finds the same limit.
class MessageRoom : public QObject {
public:
    MessageRoom(QStatusBar* bar, QWidget* label) : QObject(bar), bar_(bar), label_(label) {
        label_->installEventFilter(this);
        connect(bar_, &QStatusBar::messageChanged, this, &MessageRoom::Fit);
        Fit();
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == label_ &&
            (event->type() == QEvent::Move || event->type() == QEvent::Resize ||
             event->type() == QEvent::Show)) {
            Fit();
        }
        return false;
    }

private:
    void Fit() {
        const QString message = bar_->currentMessage();
        const int taken =
            message.isEmpty()
                ? 0
                : kMessageLeft + bar_->fontMetrics().horizontalAdvance(message) + kMessageGap;
        const int room = std::max(0, label_->x() + label_->width() - taken);
        if (label_->maximumWidth() != room) {
            label_->setMaximumWidth(room);
        }
    }

    QStatusBar* bar_;
    QWidget* label_;
};

} // namespace

void KeepStatusMessageWhole(QStatusBar* bar, QWidget* label) {
    new MessageRoom(bar, label); // a child of the bar
}

} // namespace kt70::ui
