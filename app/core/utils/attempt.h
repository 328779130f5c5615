#pragma once

#include <qcoro/qcorotask.h>

#include <concepts>
#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

namespace varnel {

/// The failure half of an `Attempt`: the exception a step threw, if any.
class AttemptFailure
{
public:
    [[nodiscard]] bool failed() const { return m_failure != nullptr; }
    [[nodiscard]] const std::exception_ptr& failure() const { return m_failure; }
    void rethrowIfFailed() const
    {
        if (m_failure) {
            std::rethrow_exception(m_failure);
        }
    }

protected:
    AttemptFailure() = default;
    explicit AttemptFailure(std::exception_ptr failure) : m_failure(std::move(failure)) {}

private:
    std::exception_ptr m_failure;
};

/// What a step gave: its value, or the exception it threw, kept so that the caller can await its
/// clean-up (an unlock, a close, a lock) before the failure goes on. C++ allows no co_await in a
/// catch handler, so the failure has to outlive the handler.
template <typename T> class Attempt : public AttemptFailure
{
    static_assert(!std::is_same_v<T, std::exception_ptr>, "a failure is not a value");

public:
    explicit Attempt(T value) : m_value(std::move(value)) {}
    explicit Attempt(std::exception_ptr failure) : AttemptFailure(std::move(failure)) {}

    /// The value, or the failure thrown again.
    T& value() &
    {
        rethrowIfFailed();
        return *m_value;
    }
    const T& value() const&
    {
        rethrowIfFailed();
        return *m_value;
    }
    T value() &&
    {
        rethrowIfFailed();
        return std::move(*m_value);
    }

private:
    std::optional<T> m_value;
};

/// A step without a value: it succeeded (also when default-made) or it failed.
template <> class Attempt<void> : public AttemptFailure
{
public:
    Attempt() = default;
    explicit Attempt(std::exception_ptr failure) : AttemptFailure(std::move(failure)) {}
};

namespace detail {
template <typename Task> struct TaskResult;
template <typename T> struct TaskResult<QCoro::Task<T>> {
    using type = T;
};
template <typename MakeTask>
using MadeTaskResult =
    typename TaskResult<std::remove_cvref_t<std::invoke_result_t<MakeTask&>>>::type;
} // namespace detail

/// Awaits the task and gives what it returned or what it threw.
template <typename T> QCoro::Task<Attempt<T>> attempt(QCoro::Task<T> task)
{
    std::exception_ptr failure;
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
            co_return Attempt<void>();
        } else {
            auto value = co_await std::move(task);
            co_return Attempt<T>(std::move(value));
        }
    } catch (...) {
        failure = std::current_exception();
    }
    co_return Attempt<T>(std::move(failure));
}

/// The same for a task `makeTask` starts: what throws while it is made counts too. The callable
/// lives in this frame until the task ends, so a coroutine lambda's captures stay valid.
template <typename MakeTask>
requires std::invocable<MakeTask&>
auto attempt(MakeTask makeTask) -> QCoro::Task<Attempt<detail::MadeTaskResult<MakeTask>>>
{
    using T = detail::MadeTaskResult<MakeTask>;
    std::optional<QCoro::Task<T>> task;
    std::exception_ptr failure;
    try {
        task.emplace(makeTask());
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        co_return Attempt<T>(std::move(failure));
    }
    auto outcome = co_await attempt(std::move(*task));
    co_return outcome;
}

/// Runs `fn` at once and gives what it returned or what it threw, for a failure that has to
/// wait for an await before it goes on.
template <typename Fn>
requires std::invocable<Fn&>
auto attemptNow(Fn&& fn) -> Attempt<std::invoke_result_t<Fn&>>
{
    using T = std::invoke_result_t<Fn&>;
    try {
        if constexpr (std::is_void_v<T>) {
            fn();
            return Attempt<void>();
        } else {
            return Attempt<T>(fn());
        }
    } catch (...) {
        return Attempt<T>(std::current_exception());
    }
}

} // namespace varnel
