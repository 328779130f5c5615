#pragma once

#include <QFuture>
#include <QMetaObject>
#include <QObject>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <optional>
#include <utility>

namespace varnel {

/// Runs `fn` on the given pool and resumes the awaiting coroutine on its own thread with the
/// result (or the exception `fn` threw).
template <typename Fn>
auto runOnPool(QThreadPool* pool, Fn fn) -> QCoro::Task<std::invoke_result_t<Fn>>
{
    using R = std::invoke_result_t<Fn>;
    QFuture<R> future = QtConcurrent::run(pool, std::move(fn));
    if constexpr (std::is_void_v<R>) {
        co_await future;
        future.waitForFinished(); // rethrows what fn threw
    } else {
        co_return co_await future;
    }
}

/// Waits for `signal` of `obj` for at most `timeout`; empty when it timed out.
template <typename T, typename Signal>
auto awaitSignal(T* obj, Signal&& signal, std::chrono::milliseconds timeout)
{
    return qCoro(obj, std::forward<Signal>(signal), timeout);
}

} // namespace varnel
