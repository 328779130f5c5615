#pragma once

#include "core/crypto/sodium_library.h"
#include "core/providers/provider_container.h"
#include "qt_printers.h"

#include <QTemporaryDir>

#include <qcoro/qcorotask.h>

#include <exception>
#include <memory>
#include <optional>

namespace varnel::test {

namespace detail {
// QCoro::waitFor never leaves its event loop when the task throws, so the outcome is caught
// here and handed back to the waiting test.
template <typename T>
QCoro::Task<void> capture(QCoro::Task<T> task, std::optional<T>* result, std::exception_ptr* error)
{
    try {
        result->emplace(co_await std::move(task));
    } catch (...) {
        *error = std::current_exception();
    }
}
inline QCoro::Task<void> capture(QCoro::Task<void> task, std::exception_ptr* error)
{
    try {
        co_await std::move(task);
    } catch (...) {
        *error = std::current_exception();
    }
}
} // namespace detail

/// Runs a task to its end on the test's event loop and gives its result (or rethrows).
template <typename T> T await(QCoro::Task<T>&& task)
{
    std::optional<T> result;
    std::exception_ptr error;
    QCoro::waitFor(detail::capture(std::move(task), &result, &error));
    if (error) {
        std::rethrow_exception(error);
    }
    return std::move(*result);
}
inline void await(QCoro::Task<void>&& task)
{
    std::exception_ptr error;
    QCoro::waitFor(detail::capture(std::move(task), &error));
    if (error) {
        std::rethrow_exception(error);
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
