#pragma once

#include <QObject>

#include <qcoro/qcorotask.h>

#include <coroutine>
#include <deque>
#include <functional>
#include <memory>

namespace varnel {

/// Runs coroutine jobs strictly one after another, in the order they were queued, across all
/// callers. A job's failure reaches only its own caller; the queue goes on with the next job.
/// The queue may go while jobs run or wait: a running job ends as it would, and every waiting
/// one fails with a state error instead of starting (its caller still holds its task, and its
/// job may reach what went with the queue).
class SerialQueue : public QObject
{
    Q_OBJECT
public:
    explicit SerialQueue(QObject* parent = nullptr);
    ~SerialQueue() override;

    template <typename T> QCoro::Task<T> run(std::function<QCoro::Task<T>()> job)
    {
        // Taken before the first suspension: after it the frame never reaches `this`, which
        // may be gone by the time the job ends.
        const std::shared_ptr<State> state = m_state;
        // A named awaiter: g++ 12 mishandles a temporary that lives across the suspension.
        Acquire acquiring{state};
        co_await acquiring;
        Release release{state};
        if constexpr (std::is_void_v<T>) {
            co_await job();
        } else {
            co_return co_await job();
        }
    }

    /// Whether a job is running or waiting.
    bool isBusy() const { return m_state->busy; }
    int pendingCount() const { return int(m_state->waiters.size()); }

private:
    /// Shared by the queue and the frames of its jobs, so that it outlives both.
    struct State {
        bool busy = false;
        /// The queue went: nothing more starts.
        bool closed = false;
        std::deque<std::coroutine_handle<>> waiters;
        void release();
    };
    struct Acquire {
        std::shared_ptr<State> state;
        bool await_ready() const noexcept;
        void await_suspend(std::coroutine_handle<> handle);
        /// Throws when the queue went before the job's turn.
        void await_resume() const;
    };
    struct Release {
        std::shared_ptr<State> state;
        ~Release() { state->release(); }
    };

    std::shared_ptr<State> m_state = std::make_shared<State>();
};

} // namespace varnel
