/*
 * Bounds the wait for a future by letting it race a timer for one shared result. awaitWithin
 * starts a watcher on the future and a detached sleep, then suspends until one of them settles the
 * Race. Both hold the Race by shared pointer, so the slower one can still arrive after awaitWithin
 * has returned.
 */
#include "core/storage/sql/wait_source.h"

#include "core/utils/detached_task.h"

#include <QFutureInterface>
#include <QFutureWatcher>
#include <QObject>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotimer.h>

#include <optional>

namespace varnel {

namespace {

/// Settles once, with whichever of the future and the timer comes first.
struct Race {
    QFutureInterface<bool> gate;
    bool done = false;

    Race() { gate.reportStarted(); }
    void settle(bool finished)
    {
        // Later calls are dropped: with work done at 20 ms and a 50 ms limit, true is reported at
        // 20 ms and the timer's false at 50 ms changes nothing.
        if (!done) {
            done = true;
            gate.reportResult(finished);
            gate.reportFinished();
        }
    }
};

QCoro::Task<void> timeOutLater(std::shared_ptr<Race> race, std::shared_ptr<WaitSource> timers,
                               std::chrono::milliseconds limit)
{
    co_await timers->sleep(limit);
    race->settle(false);
}

} // namespace

QCoro::Task<void> RealWaitSource::sleep(std::chrono::milliseconds delay)
{
    auto pending1 = QCoro::sleepFor(delay);
    co_await std::move(pending1);
}

std::shared_ptr<WaitSource> realWaitSource()
{
    static const auto source = std::make_shared<RealWaitSource>();
    return source;
}

QCoro::Task<bool> awaitWithin(QFuture<void> future, std::shared_ptr<WaitSource> timers,
                              std::chrono::milliseconds limit)
{
    if (future.isFinished()) {
        co_return true;
    }
    auto race = std::make_shared<Race>();
    auto* watcher = new QFutureWatcher<void>();
    QObject::connect(watcher, &QFutureWatcher<void>::finished, watcher, [race, watcher] {
        race->settle(true);
        watcher->deleteLater();
    });
    // The signal is connected before the future is set, so that an early finish is not missed.
    watcher->setFuture(future);
    runDetached(timeOutLater(race, timers, limit), QStringLiteral("close time limit"));
    QFuture<bool> settled = race->gate.future();
    const bool finished = co_await settled;
    co_return finished;
}

} // namespace varnel
