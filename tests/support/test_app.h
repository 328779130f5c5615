#pragma once

#include "core/crypto/sodium_library.h"
#include "core/providers/provider_container.h"

#include <QEventLoop>
#include <QTemporaryDir>

#include <qcoro/qcorotask.h>

#include <exception>
#include <memory>
#include <optional>
#include <type_traits>

namespace varnel::test {

namespace detail {
template <typename T> struct AwaitState {
    QEventLoop loop;
    std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> result;
    std::exception_ptr error;
    bool done = false;
};

template <typename T> QCoro::Task<void> runToEnd(QCoro::Task<T> task, AwaitState<T>* state)
{
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
            state->result.emplace(true);
        } else {
            T value = co_await std::move(task);
            state->result.emplace(std::move(value));
        }
    } catch (...) {
        state->error = std::current_exception();
    }
    state->done = true;
    state->loop.quit();
}
} // namespace detail

/// Runs a task to its end on a nested event loop and gives its result (or rethrows what it
/// threw; QCoro::waitFor would hang on a task that fails after suspending).
template <typename T> T await(QCoro::Task<T>&& task)
{
    detail::AwaitState<T> state;
    auto runner = detail::runToEnd<T>(std::move(task), &state);
    if (!state.done) {
        state.loop.exec();
    }
    if (state.error) {
        std::rethrow_exception(state.error);
    }
    if constexpr (!std::is_void_v<T>) {
        return std::move(*state.result);
    }
}

/// A provider container with the start-up overrides every test needs.
std::unique_ptr<ProviderContainer> makeTestContainer();

/// A temporary data root, removed with the object.
class TempVaultDir
{
public:
    TempVaultDir();
    QString path() const { return m_dir.path(); }
    QString filePath(const QString& name) const { return m_dir.filePath(name); }

private:
    QTemporaryDir m_dir;
};

} // namespace varnel::test
