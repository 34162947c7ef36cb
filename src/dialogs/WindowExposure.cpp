#include "WindowExposure.h"

#include <QDeadlineTimer>
#include <QEvent>
#include <QEventLoop>
#include <QTimer>
#include <QWindow>

namespace kt70 {
namespace {

/// Ends a local event loop as soon as its window has been told whether it is exposed.
class ExposeWatch : public QObject {
public:
    ExposeWatch(QWindow& window, QEventLoop& loop) : window_(window), loop_(loop) {
        window_.installEventFilter(this);
    }
    ~ExposeWatch() override { window_.removeEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == &window_ && event->type() == QEvent::Expose) {
            // The window handles the event before the loop ends, so it can paint at once.
            loop_.quit();
        }
        return false;
    }

private:
    QWindow& window_;
    QEventLoop& loop_;
};

} // namespace

bool WaitUntilExposed(QWindow* window, std::chrono::milliseconds patience) {
    if (window == nullptr) {
        return false;
    }
    const QDeadlineTimer deadline(patience);
    // An expose event may also say the window is not (yet) visible: wait for the next one.
    while (!window->isExposed() && !deadline.hasExpired()) {
        QEventLoop loop;
        const ExposeWatch watch(*window, loop);
        QTimer::singleShot(static_cast<int>(deadline.remainingTime()), &loop, &QEventLoop::quit);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    return window->isExposed();
}

} // namespace kt70
