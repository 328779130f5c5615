#pragma once

#include "core/storage/sql/wait_source.h"

#include <QPointer>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>
#include <vector>

namespace varnel {

/// Ends early the waits begun under it: the losing side of a race (the time limit of work that
/// finished, the deadline of a reply that came), so that no wait outlives what it was for. A wait
/// on the real clock ends on the next turn of the event loop; one on another clock (a test's)
/// ends when that clock reaches its time. Destroying the stop stops it.
class WaitStop
{
public:
    WaitStop() = default;
    WaitStop(const WaitStop&) = delete;
    WaitStop& operator=(const WaitStop&) = delete;
    ~WaitStop();

    void stop();
    bool isStopped() const { return m_stopped; }

private:
    friend QCoro::Task<bool> sleepUnlessStopped(std::shared_ptr<WaitSource> timers,
                                                std::chrono::milliseconds delay,
                                                std::weak_ptr<WaitStop> stop);
    bool m_stopped = false;
    std::vector<QPointer<QTimer>> m_timers;
};

/// Sleeps `delay` on `timers`: true when the time came, false when `stop` was stopped or
/// destroyed first. The wait does not keep the stop alive.
QCoro::Task<bool> sleepUnlessStopped(std::shared_ptr<WaitSource> timers,
                                     std::chrono::milliseconds delay,
                                     std::weak_ptr<WaitStop> stop);

} // namespace varnel
