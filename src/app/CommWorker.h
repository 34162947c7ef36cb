#pragma once

#include "comm/JobThread.h"

#include <QObject>
#include <QSocketNotifier>

#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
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
/// exception that escapes Post's work is logged and its `apply` is not called.
///
/// Post returns at once. Run is for the operator's transfers, whose steps follow one another
/// with questions and messages in between: it returns the work's result, and while it waits the
/// GUI thread keeps painting, answering the window system and applying earlier results, and
/// holds keyboard and mouse input until the work is done.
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
            Deliverable(std::move(finish), true);
        });
    }

    /// Settles first (see Settle), then runs `work` behind what is queued and returns its result
    /// on the GUI thread. An exception that escapes the work is rethrown here.
    template <typename Work> auto Run(Work work) -> std::invoke_result_t<Work&> {
        using Result = std::invoke_result_t<Work&>;
        using Stored = std::conditional_t<std::is_void_v<Result>, bool, Result>;
        Settle();
        std::optional<Stored> result;
        std::exception_ptr escaped;
        bool done = false;
        Post(
            [work = std::move(
                 work)]() mutable -> std::pair<std::optional<Stored>, std::exception_ptr> {
                try {
                    if constexpr (std::is_void_v<Result>) {
                        work();
                        return {true, nullptr};
                    } else {
                        return {work(), nullptr};
                    }
                } catch (...) {
                    return {std::nullopt, std::current_exception()};
                }
            },
            [&](std::pair<std::optional<Stored>, std::exception_ptr> outcome) {
                result = std::move(outcome.first);
                escaped = outcome.second;
                done = true;
            });
        WaitFor([&done] { return done; });
        if (escaped) {
            std::rethrow_exception(escaped);
        }
        if constexpr (!std::is_void_v<Result>) {
            return std::move(*result);
        }
    }

    /// On the line's thread, inside work: has `update` run on the GUI thread, in order with the
    /// results (a progress step).
    void Report(std::function<void()> update) { Deliverable(std::move(update), false); }

    /// Waits until every result posted so far has been applied, in the way Run waits.
    void Settle();

    /// Work posted whose result has not been applied yet (GUI thread).
    int Outstanding() const { return outstanding_; }
    /// True while Run or Settle waits (GUI thread).
    bool Waiting() const { return waiting_ > 0; }

signals:
    /// Every result posted so far has been applied.
    void Idle();
    /// A wait of Run or Settle has ended.
    void WaitEnded();

private:
    struct Delivery {
        std::function<void()> run;
        bool result = true; ///< a result (counted in Outstanding), not a progress report
    };

    /// On the line's thread, inside a job: records the exception being handled and returns what
    /// the GUI thread does instead of applying a result.
    static std::function<void()> Escaped();
    /// On the line's thread: queues a result or a report and wakes the GUI thread.
    void Deliverable(std::function<void()> run, bool result);
    /// On the GUI thread: applies the results that have arrived, in order.
    void Deliver();
    /// Runs the GUI thread's events, user input held back, until `done` returns true.
    void WaitFor(const std::function<bool()>& done);

    std::mutex mutex_;                ///< guards deliveries_
    std::deque<Delivery> deliveries_; ///< filled by the line's thread
    int outstanding_ = 0;             ///< GUI thread only
    int waiting_ = 0;                 ///< GUI thread only: nested waits of Run and Settle
    /// The line's thread wakes the GUI thread through an eventfd: nothing of Qt's is created on
    /// one thread and used on the other, and the results themselves cross under mutex_.
    int wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    QSocketNotifier* wakeNotifier_ = nullptr;
    JobThread jobs_; ///< last: its thread ends before the members above go
};

} // namespace kt70
