#include "CommWorker.h"

#include "LogCategories.h"

namespace kt70 {

CommWorker::CommWorker(QObject* parent) : QObject(parent) {}

CommWorker::~CommWorker() {
    // The jobs use this object's members; they end before any member goes.
    jobs_.WaitUntilIdle();
}

std::function<void()> CommWorker::Escaped() {
    LogCaught(lcComm, "Work on the serial line's thread");
    return [] {};
}

void CommWorker::Finish(std::function<void()> applyResult) {
    {
        const std::lock_guard lock(mutex_);
        results_.push_back(std::move(applyResult));
    }
    // Only a wake-up crosses through Qt's event queue; the result itself goes through results_,
    // under a lock of our own.
    QMetaObject::invokeMethod(this, &CommWorker::Deliver, Qt::QueuedConnection);
}

void CommWorker::Deliver() {
    for (;;) {
        std::function<void()> apply;
        {
            const std::lock_guard lock(mutex_);
            if (results_.empty()) {
                return;
            }
            apply = std::move(results_.front());
            results_.pop_front();
        }
        --outstanding_;
        try {
            apply();
        } catch (...) {
            LogCaught(lcUi, "Applying a result of the serial line's thread");
        }
        if (outstanding_ == 0) {
            emit Idle();
        }
    }
}

} // namespace kt70
