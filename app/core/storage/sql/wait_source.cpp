#include "core/storage/sql/wait_source.h"

#include "core/storage/sql/wait_stop.h"

#include "core/utils/detached_task.h"

#include <QFutureInterface>
#include <QFutureWatcher>
#include <QObject>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotimer.h>

#include <algorithm>
#include <optional>
#include <utility>

namespace varnel {

namespace {

/// Settles once, with whichever of the future and the timer comes first; the timer's wait ends
/// with it.
struct Race {
    QFutureInterface<bool> gate;
    bool done = false;
    std::shared_ptr<WaitStop> timeLimit = std::make_shared<WaitStop>();

    Race() { gate.reportStarted(); }
    void settle(bool finished)
    {
        if (!done) {
            done = true;
            gate.reportResult(finished);
            gate.reportFinished();
            timeLimit->stop();
        }
    }
};

QCoro::Task<void> timeOutLater(std::shared_ptr<Race> race, std::shared_ptr<WaitSource> timers,
                               std::chrono::milliseconds limit)
{
    auto waiting = sleepUnlessStopped(std::move(timers), limit, race->timeLimit);
    if (co_await std::move(waiting)) {
        race->settle(false);
    }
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

WaitStop::~WaitStop()
{
    stop();
}

void WaitStop::stop()
{
    m_stopped = true;
    for (const auto& timer : std::exchange(m_timers, {})) {
        if (timer) {
            timer->start(0);
        }
    }
}

QCoro::Task<bool> sleepUnlessStopped(std::shared_ptr<WaitSource> timers,
                                     std::chrono::milliseconds delay,
                                     std::weak_ptr<WaitStop> stop)
{
    if (auto owner = stop.lock(); !owner || owner->isStopped()) {
        co_return false;
    } else if (timers == realWaitSource()) {
        // The real clock's wait is a timer of this frame that the stop can fire at once.
        QTimer timer;
        timer.setSingleShot(true);
        std::erase_if(owner->m_timers, [](const QPointer<QTimer>& t) { return t.isNull(); });
        owner->m_timers.push_back(&timer);
        owner.reset();
        timer.start(delay);
        co_await timer;
    } else {
        owner.reset();
        auto waiting = timers->sleep(delay);
        co_await std::move(waiting);
    }
    const auto owner = stop.lock();
    co_return owner && !owner->isStopped();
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
    watcher->setFuture(future);
    runDetached(timeOutLater(race, timers, limit), QStringLiteral("close time limit"));
    QFuture<bool> settled = race->gate.future();
    const bool finished = co_await settled;
    co_return finished;
}

} // namespace varnel
