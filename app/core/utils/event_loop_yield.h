#pragma once

#include <QAbstractEventDispatcher>
#include <QMetaObject>
#include <QThread>

#include <coroutine>

namespace varnel {

/// `co_await yieldToEventLoop();` resumes the coroutine on the next turn of the current
/// thread's event loop, so that long loops leave room for the interface.
struct EventLoopYield {
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) const
    {
        // The dispatcher lives in the current thread, so the resumption runs here too.
        QMetaObject::invokeMethod(
            QAbstractEventDispatcher::instance(QThread::currentThread()),
            [handle] { handle.resume(); }, Qt::QueuedConnection);
    }
    void await_resume() const noexcept {}
};

inline EventLoopYield yieldToEventLoop()
{
    return {};
}

} // namespace varnel
