#pragma once

#include "comm/JobThread.h"

#include <QObject>
#include <QSocketNotifier>

#include <deque>
#include <functional>
#include <mutex>
#include <sys/eventfd.h>
#include <type_traits>
#include <utility>

namespace kt70 {

/// The serial line's thread as the window uses it: work runs on a JobThread, one piece at a time
/// in the order posted, and what it returns is applied on this object's thread (the GUI thread)
/// in the same order, from the event loop. The window never waits on the line.
///
/// Work must not touch what the GUI thread uses: it gets what it needs by value and returns a
/// plain value that `apply` puts in place. Work reports failures through that value; an
/// exception that escapes it is logged and its `apply` is not called. An `apply` that waits in an
/// event loop of its own (a modal message box) lets the results behind it be applied inside
/// that loop: show such windows without waiting for them.
class CommWorker : public QObject {
    Q_OBJECT
public:
    explicit CommWorker(QObject* parent = nullptr);
    /// Lets the posted work finish; results not applied by then are dropped.
    ~CommWorker() override;

    template <typename Work, typename Apply> void Post(Work work, Apply apply) {
        ++outstanding_;
        jobs_.Post([this, work = std::move(work), apply = std::move(apply)]() mutable {
            std::function<void()> finish;
            try {
                if constexpr (std::is_void_v<std::invoke_result_t<Work&>>) {
                    work();
                    finish = std::move(apply);
                } else {
                    finish = [apply = std::move(apply), result = work()]() mutable {
                        apply(std::move(result));
                    };
                }
            } catch (...) {
                finish = Escaped();
            }
            Finish(std::move(finish));
        });
    }

    /// Work posted whose result has not been applied yet (GUI thread).
    int Outstanding() const { return outstanding_; }

signals:
    /// Every result posted so far has been applied.
    void Idle();

private:
    /// On the line's thread, inside a job: records the exception being handled and returns what
    /// the GUI thread does instead of applying a result.
    static std::function<void()> Escaped();
    /// On the line's thread: queues the result's application and wakes the GUI thread.
    void Finish(std::function<void()> applyResult);
    /// On the GUI thread: applies the results that have arrived, in order.
    void Deliver();

    std::mutex mutex_;                          ///< guards results_
    std::deque<std::function<void()>> results_; ///< filled by the line's thread
    int outstanding_ = 0;                       ///< GUI thread only
    /// The line's thread wakes the GUI thread through an eventfd: nothing of Qt's is created on
    /// one thread and used on the other, and the results themselves cross under mutex_.
    int wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    QSocketNotifier* wakeNotifier_ = nullptr;
    JobThread jobs_; ///< last: its thread ends before the members above go
};

} // namespace kt70
