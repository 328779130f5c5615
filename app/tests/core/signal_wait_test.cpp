// Waits on signals of objects that can be deleted before the waiter resumes: whichever way the
// object goes, the waiter wakes and learns how.
#include "core/providers/future_value.h"
#include "core/utils/signal_wait.h"
#include "test_app.h"

#include <QCoreApplication>
#include <QEvent>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

namespace varnel {
namespace {

class Emitter : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    void fire() { Q_EMIT fired(); }
Q_SIGNALS:
    void fired();
};

/// Runs the event loop, deferred deletes included, until nothing is left to do.
void drain()
{
    for (int i = 0; i < 6; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}

QCoro::Task<void> waitInto(Emitter* emitter, std::optional<std::chrono::milliseconds> timeout,
                           std::optional<SignalWait>* woke)
{
    *woke = co_await untilSignal(emitter, &Emitter::fired, timeout);
}

TEST(SignalWaitTest, WakesHoweverTheObjectGoes)
{
    struct Case {
        const char* name;
        /// What happens to the object (owned by `parent`) after the wait began.
        std::function<void(Emitter*, std::unique_ptr<QObject>&)> act;
        std::optional<std::chrono::milliseconds> timeout;
        SignalWait expected;
    };
    const Case cases[] = {
        {"signalled and kept", [](Emitter* e, auto&) { e->fire(); }, {}, SignalWait::emitted},
        // An auto-deleting job, a reply dropped by its caller, a dialog deleted on close: the
        // deletion is queued right behind the signal, before the waiter's wake-up would run.
        {"signalled, then deleted later",
         [](Emitter* e, auto&) {
             e->fire();
             e->deleteLater();
         },
         {},
         SignalWait::emitted},
        {"signalled, then deleted at once",
         [](Emitter* e, auto&) {
             e->fire();
             delete e;
         },
         {},
         SignalWait::emitted},
        {"deleted with its parent, never signalled",
         [](Emitter*, std::unique_ptr<QObject>& parent) { parent.reset(); },
         {},
         SignalWait::destroyed},
        {"never signalled in time", [](Emitter*, auto&) {}, std::chrono::milliseconds(0),
         SignalWait::timedOut},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto parent = std::make_unique<QObject>();
        auto* emitter = new Emitter(parent.get());
        std::optional<SignalWait> woke;
        auto waiting = waitInto(emitter, c.timeout, &woke);
        c.act(emitter, parent);
        drain();
        EXPECT_EQ(woke, c.expected);
    }
}

QCoro::Task<int> valueOnSignal(Emitter* trigger)
{
    (void)co_await untilSignal(trigger, &Emitter::fired);
    co_return 7;
}

QCoro::Task<void> resultInto(FutureValue<int>* future, std::optional<QString>* outcome)
{
    try {
        const int value = co_await future->result();
        *outcome = QString::number(value);
    } catch (const std::exception& e) {
        *outcome = errorText(e);
    }
}

// A provider rebuilt (its value dropped) while someone awaits the old value.
TEST(SignalWaitTest, AFutureValueDroppedBeforeItsWaiterWokeStillWakesIt)
{
    struct Case {
        const char* name;
        bool settle;
        QString expected;
    };
    const Case cases[] = {
        {"settled and kept", true, "7"},
        {"dropped while loading", false, "Bad state: The value was dropped before it arrived"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Emitter trigger;
        auto future = FutureValue<int>::start(valueOnSignal(&trigger));
        std::optional<QString> outcome;
        auto waiting = resultInto(future.get(), &outcome);
        if (c.settle) {
            trigger.fire();
            drain();
        } else {
            future.reset();
        }
        drain();
        EXPECT_EQ(outcome, c.expected);
    }

    // Settled, then dropped in the same turn, before the waiter's wake-up ran.
    Emitter trigger;
    auto future = FutureValue<int>::start(valueOnSignal(&trigger));
    std::optional<QString> outcome;
    auto waiting = resultInto(future.get(), &outcome);
    QObject::connect(future.get(), &FutureValueBase::settled, [&future] { future.reset(); });
    trigger.fire();
    drain();
    EXPECT_EQ(outcome, "Bad state: The value was dropped before it arrived");
}

} // namespace
} // namespace varnel

#include "signal_wait_test.moc"
