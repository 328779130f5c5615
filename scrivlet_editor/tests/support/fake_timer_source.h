/*
 * Timers wait in a map by id, and time moves only when a test calls advance(), which runs the due
 * callbacks on the caller's stack. During a callback nowMs() gives that timer's due time, so a
 * timer it starts counts from there.
 */
#pragma once

#include "infra/pure/timer_source.h"

#include <map>
#include <utility>

namespace scrivlet::test {

// A manual clock: timers fire only inside advance(), in due order, at their due time.
class FakeTimerSource : public TimerSource
{
public:
    TimerId startTimer(int ms, std::function<void()> callback) override
    {
        const TimerId id = m_nextId++;
        m_timers.emplace(id, Entry{m_now + ms, std::move(callback)});
        return id;
    }
    void cancelTimer(TimerId id) override { m_timers.erase(id); }
    qint64 nowMs() const override { return m_now; }

    void advance(qint64 ms)
    {
        const qint64 target = m_now + ms;
        for (;;) {
            // Searches afresh each round, as a callback may start or cancel timers. The strict
            // comparison lets the lower id go first on a tie.
            auto due = m_timers.end();
            for (auto it = m_timers.begin(); it != m_timers.end(); ++it) {
                if (it->second.dueMs <= target &&
                    (due == m_timers.end() || it->second.dueMs < due->second.dueMs))
                    due = it;
            }
            if (due == m_timers.end())
                break;
            m_now = due->second.dueMs;
            // Taken out before the call, so each timer fires once.
            auto callback = std::move(due->second.callback);
            m_timers.erase(due);
            callback();
        }
        m_now = target;
    }
    [[nodiscard]] int pendingCount() const { return int(m_timers.size()); }

private:
    struct Entry {
        qint64 dueMs;
        std::function<void()> callback;
    };
    std::map<TimerId, Entry> m_timers;
    TimerId m_nextId = 1;
    qint64 m_now = 0;
};

} // namespace scrivlet::test
