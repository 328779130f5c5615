#pragma once

#include <QEventLoop>
#include <QFuture>
#include <QMetaObject>
#include <QObject>
#include <QThreadPool>
#include <QUnhandledException>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <exception>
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
    // QtConcurrent wraps what fn threw in QUnhandledException; hand the original on.
    try {
        if constexpr (std::is_void_v<R>) {
            co_await future;
            future.waitForFinished();
        } else {
            auto result = co_await future;
            co_return result;
        }
    } catch (const QUnhandledException& e) {
        if (e.exception()) {
            std::rethrow_exception(e.exception());
        }
        throw;
    }
}

namespace detail {
// The loop is made only for a task that has not finished at once: most finish before their
// first wait, and an event loop costs more than such a task.
template <typename T>
QCoro::Task<void> runToEnd(QCoro::Task<T> task, std::optional<T>* result, std::exception_ptr* error,
                           bool* done, std::optional<QEventLoop>* loop)
{
    try {
        result->emplace(co_await std::move(task));
    } catch (...) {
        *error = std::current_exception();
    }
    *done = true;
    if (*loop) {
        (*loop)->quit();
    }
}

inline QCoro::Task<void> runToEnd(QCoro::Task<void> task, std::exception_ptr* error, bool* done,
                                  std::optional<QEventLoop>* loop)
{
    try {
        co_await std::move(task);
    } catch (...) {
        *error = std::current_exception();
    }
    *done = true;
    if (*loop) {
        (*loop)->quit();
    }
}
} // namespace detail

/// Runs a task to its end in a nested event loop and gives its result or rethrows its error.
/// For tests, benchmarks and start-up only: never inside the running interface.
template <typename T> T blockingWait(QCoro::Task<T>&& task)
{
    std::optional<T> result;
    std::exception_ptr error;
    bool done = false;
    std::optional<QEventLoop> loop;
    auto runner = detail::runToEnd(std::move(task), &result, &error, &done, &loop);
    if (!done) {
        loop.emplace();
        loop->exec();
    }
    if (error) {
        std::rethrow_exception(error);
    }
    return std::move(*result);
}

inline void blockingWait(QCoro::Task<void>&& task)
{
    std::exception_ptr error;
    bool done = false;
    std::optional<QEventLoop> loop;
    auto runner = detail::runToEnd(std::move(task), &error, &done, &loop);
    if (!done) {
        loop.emplace();
        loop->exec();
    }
    if (error) {
        std::rethrow_exception(error);
    }
}

} // namespace varnel
