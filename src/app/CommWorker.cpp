#include "CommWorker.h"

#include "LogCategories.h"

#include <cerrno>
#include <cstdint>
#include <sys/eventfd.h>
#include <system_error>
#include <unistd.h>

namespace kt70 {

CommWorker::CommWorker(QObject* parent) : QObject(parent) {
    if (wakeFd_ < 0) {
        throw std::system_error(errno, std::generic_category(), "eventfd");
    }
    wakeNotifier_ = new QSocketNotifier(wakeFd_, QSocketNotifier::Read, this);
    connect(wakeNotifier_, &QSocketNotifier::activated, this, &CommWorker::Deliver);
}

CommWorker::~CommWorker() {
    // The jobs use this object's members; they end before any member goes.
    jobs_.WaitUntilIdle();
    delete wakeNotifier_;
    ::close(wakeFd_);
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
    const uint64_t one = 1;
    // Cannot fail short of a closed descriptor: the counter would have to reach 2^64 - 1.
    [[maybe_unused]] const ssize_t written = ::write(wakeFd_, &one, sizeof one);
}

void CommWorker::Deliver() {
    // Reset the wake-up before taking the results: a result queued after this read wakes the GUI
    // thread again, so none is left behind.
    uint64_t wakeUps = 0;
    [[maybe_unused]] const ssize_t taken = ::read(wakeFd_, &wakeUps, sizeof wakeUps);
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
