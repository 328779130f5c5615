/*
 * Runs waits on a hand-moved clock: sleep suspends until a `ticked` signal finds its deadline
 * reached, and advance moves m_now before emitting it.
 */
#include "manual_timer_source.h"

#include <qcoro/qcorosignal.h>

#include <algorithm>

namespace varnel::test {

QCoro::Task<void> ManualTimerSource::sleep(std::chrono::milliseconds delay)
{
    m_delays.push_back(delay);
    const auto deadline = m_now + delay;
    m_deadlines.push_back(deadline);
    if (onSleep) {
        onSleep(delay);
    }
    // A tick wakes waits that are not due too, so each rechecks: a 100 ms wait sleeps again after
    // advance(60) and ends after another 40.
    while (m_now < deadline) {
        co_await qCoro(this, &ManualTimerSource::ticked);
    }
    m_deadlines.erase(std::find(m_deadlines.begin(), m_deadlines.end(), deadline));
}

void ManualTimerSource::advance(std::chrono::milliseconds step)
{
    m_now += step;
    Q_EMIT ticked();
}

int ManualTimerSource::pending() const
{
    return int(std::count_if(m_deadlines.begin(), m_deadlines.end(),
                             [this](auto d) { return d > m_now; }));
}

} // namespace varnel::test
