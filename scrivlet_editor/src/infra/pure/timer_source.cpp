/*
 * Implements the system timer source with one single-shot QTimer per id, kept in a map until it
 * fires or is cancelled.
 */
#include "infra/pure/timer_source.h"

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QTimer>

namespace scrivlet {

namespace {
class QtTimerSource final : public TimerSource
{
public:
    QtTimerSource() { m_clock.start(); }

    TimerId startTimer(int ms, std::function<void()> callback) override
    {
        const TimerId id = m_nextId++;
        auto* timer = new QTimer();
        timer->setSingleShot(true);
        QObject::connect(timer, &QTimer::timeout, timer,
                         [this, id, timer, cb = std::move(callback)] {
                             // The entry goes before the callback runs, so cancelling this id from
                             // inside it does nothing.
                             m_timers.remove(id);
                             // The timer is still emitting its signal, and deleting it directly
                             // would destroy the running closure.
                             timer->deleteLater();
                             cb();
                         });
        m_timers.insert(id, timer);
        timer->start(ms);
        return id;
    }

    void cancelTimer(TimerId id) override
    {
        // An unknown id yields a null pointer, which skips the body.
        if (QPointer<QTimer> timer = m_timers.take(id)) {
            timer->stop();
            timer->deleteLater();
        }
    }

    qint64 nowMs() const override { return m_clock.elapsed(); }

private:
    QElapsedTimer m_clock;
    QHash<TimerId, QPointer<QTimer>> m_timers;
    // Starts at 1 because UndoManager uses 0 for "no timer".
    TimerId m_nextId = 1;
};
} // namespace

TimerSource& TimerSource::system()
{
    static auto* source = new QtTimerSource(); // never destroyed: outlives every user
    return *source;
}

} // namespace scrivlet
