#pragma once

#include "core/utils/exceptions.h"
#include "core/utils/signal_wait.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include <exception>
#include <memory>
#include <optional>

namespace varnel {

/// The type-independent half of `FutureValue`: its state and the signal watchers connect to.
class FutureValueBase : public QObject
{
    Q_OBJECT
public:
    bool isLoading() const { return m_loading; }
    /// The text form of the failure, once the work failed.
    const std::optional<QString>& errorText() const { return m_errorText; }

Q_SIGNALS:
    /// The value arrived or the work failed; emitted once.
    void settled();

protected:
    bool m_loading = true;
    std::optional<QString> m_errorText;
    std::exception_ptr m_error;
};

/// The value of a provider that is computed asynchronously: loading until its task ends, then
/// the task's value or its failure. The work starts when the value is made.
template <typename T> class FutureValue final : public FutureValueBase
{
public:
    static std::shared_ptr<FutureValue> start(QCoro::Task<T> task)
    {
        auto future = std::shared_ptr<FutureValue>(new FutureValue());
        future->run(std::move(task));
        return future;
    }

    /// The value once it arrived.
    const std::optional<T>& value() const { return m_value; }

    /// Waits for the work; gives its value or raises its failure. A StateError when the value
    /// is dropped (its provider rebuilt) before the work ends.
    QCoro::Task<T> result()
    {
        if (m_loading) {
            auto* base = static_cast<FutureValueBase*>(this);
            const QPointer<FutureValueBase> alive(base);
            (void)co_await untilSignal(base, &FutureValueBase::settled);
            if (!alive) {
                throw StateError(QStringLiteral("The value was dropped before it arrived"));
            }
        }
        if (m_error) {
            std::rethrow_exception(m_error);
        }
        co_return *m_value;
    }

private:
    FutureValue() = default;

    void run(QCoro::Task<T> task)
    {
        // The work runs detached and lands here only while this value still exists; every
        // failure becomes the value's state.
        auto body = [](QPointer<FutureValue> self, QCoro::Task<T> work) -> QCoro::Task<void> {
            std::optional<T> value;
            std::exception_ptr error;
            std::optional<QString> text;
            try {
                value.emplace(co_await std::move(work));
            } catch (const std::exception& e) {
                error = std::current_exception();
                text = varnel::errorText(e);
            } catch (...) {
                error = std::current_exception();
                text = QStringLiteral("Unknown error");
            }
            if (!self) {
                co_return;
            }
            self->m_value = std::move(value);
            self->m_error = error;
            self->m_errorText = std::move(text);
            self->m_loading = false;
            Q_EMIT self->settled();
        };
        auto started = body(QPointer<FutureValue>(this), std::move(task));
        Q_UNUSED(started);
    }

    std::optional<T> m_value;
};

} // namespace varnel
