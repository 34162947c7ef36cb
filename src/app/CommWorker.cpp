#include "CommWorker.h"

#include "LogCategories.h"

#include <QCoreApplication>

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

void CommWorker::Deliverable(std::function<void()> run, bool result) {
    {
        const std::lock_guard lock(mutex_);
        deliveries_.push_back({std::move(run), result});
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
        Delivery next;
        bool more = false;
        {
            const std::lock_guard lock(mutex_);
            if (deliveries_.empty()) {
                return;
            }
            next = std::move(deliveries_.front());
            deliveries_.pop_front();
            more = !deliveries_.empty();
        }
        if (more) {
            // The results behind this one keep a wake-up of their own: should this one wait in
            // an event loop of its own (Run, Settle, a message box), they are applied there
            // instead of being left until that loop ends, which may be never.
            const uint64_t one = 1;
            [[maybe_unused]] const ssize_t written = ::write(wakeFd_, &one, sizeof one);
        }
        if (next.result) {
            --outstanding_;
        }
        try {
            next.run();
        } catch (...) {
            LogCaught(lcUi, "Applying a result of the serial line's thread");
        }
        if (next.result && outstanding_ == 0) {
            emit Idle();
        }
    }
}

void CommWorker::Settle() {
    if (outstanding_ > 0) {
        // A result may post further work (a tick that goes on after a page's values), so the
        // count is looked at after every round.
        WaitFor([this] { return outstanding_ == 0; });
    }
}

void CommWorker::WaitFor(const std::function<bool()>& done) {
    ++waiting_;
    // Paint events, the window system's messages and the line's results go on; keyboard and
    // mouse input waits in the window system's queue until the wait ends. The wake-up of the
    // line's thread ends each round.
    while (!done()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents |
                                        QEventLoop::ExcludeUserInputEvents);
    }
    --waiting_;
    emit WaitEnded();
}

} // namespace kt70
