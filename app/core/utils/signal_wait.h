#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <optional>

namespace varnel {

/// How a wait through `untilSignal` ended.
enum class SignalWait {
    emitted,
    /// The object was destroyed before it emitted.
    destroyed,
    timedOut,
};

/// What `untilSignal` wakes through: an object of the waiting frame.
class SignalWaitRelay : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
Q_SIGNALS:
    void woke();
};

/// Waits until `object` emits `signal`, is destroyed, or `timeout` passes, whichever comes
/// first. Awaiting `qCoro(object, signal)` instead resumes through a queued call whose context
/// is the object: when the object is deleted before that call runs (a `deleteLater` right after
/// the signal, `WA_DeleteOnClose`, an auto-deleting job, a parent going), Qt drops the call and
/// the waiting frame never wakes. Here the wake-up goes to a relay the waiting frame owns,
/// queued at the moment of the signal, so it runs after anything the object queued before.
template <typename Object, typename Sender, typename... Args>
QCoro::Task<SignalWait> untilSignal(Object* object, void (Sender::*signal)(Args...),
                                    std::optional<std::chrono::milliseconds> timeout = {})
{
    static_assert(std::is_base_of_v<Sender, Object>);
    const QPointer<Object> guard(object);
    if (!guard) {
        co_return SignalWait::destroyed;
    }
    SignalWaitRelay relay;
    std::optional<SignalWait> outcome;
    const auto wake = [&relay, &outcome](SignalWait how) {
        if (!outcome) {
            outcome = how;
            Q_EMIT relay.woke();
        }
    };
    QObject::connect(object, signal, &relay, [wake] { wake(SignalWait::emitted); });
    QObject::connect(object, &QObject::destroyed, &relay, [wake] { wake(SignalWait::destroyed); });
    QTimer timer;
    if (timeout) {
        timer.setSingleShot(true);
        QObject::connect(&timer, &QTimer::timeout, &relay, [wake] { wake(SignalWait::timedOut); });
        timer.start(*timeout);
    }
    co_await qCoro(&relay, &SignalWaitRelay::woke);
    co_return *outcome;
}

} // namespace varnel
