#pragma once

#include <QObject>
#include <QPointer>

#include <qcoro/qcorotask.h>

#include <coroutine>
#include <deque>
#include <functional>

namespace varnel {

/// Runs coroutine jobs strictly one after another, in the order they were queued, across all
/// callers. A job's failure reaches only its own caller; the queue goes on with the next job.
class SerialQueue : public QObject
{
    Q_OBJECT
public:
    explicit SerialQueue(QObject* parent = nullptr);
    ~SerialQueue() override;

    template <typename T> QCoro::Task<T> run(std::function<QCoro::Task<T>()> job)
    {
        co_await acquire();
        Release release{this};
        if constexpr (std::is_void_v<T>) {
            co_await job();
        } else {
            co_return co_await job();
        }
    }

    /// Whether a job is running or waiting.
    bool isBusy() const { return m_busy; }
    int pendingCount() const { return int(m_waiters.size()); }

private:
    struct Acquire {
        SerialQueue* queue;
        bool await_ready() const noexcept;
        void await_suspend(std::coroutine_handle<> handle);
        void await_resume() const noexcept {}
    };
    struct Release {
        SerialQueue* queue;
        ~Release() { queue->release(); }
    };

    Acquire acquire() { return Acquire{this}; }
    void release();

    bool m_busy = false;
    std::deque<std::coroutine_handle<>> m_waiters;
};

} // namespace varnel
