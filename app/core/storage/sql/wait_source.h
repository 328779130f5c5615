#pragma once

#include <QFuture>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>

namespace varnel {

/// Where the storage code takes its waits from (close limits, delete retries), so that tests
/// can run them without sleeping.
class TimerSource
{
public:
    virtual ~TimerSource() = default;
    /// Completes after `delay`.
    virtual QCoro::Task<void> sleep(std::chrono::milliseconds delay) = 0;
};

/// Real waits on the caller's event loop.
class RealTimerSource final : public TimerSource
{
public:
    QCoro::Task<void> sleep(std::chrono::milliseconds delay) override;
};

std::shared_ptr<TimerSource> realTimerSource();

/// Waits for `future` at most `limit` (measured by `timers`); true when it finished in time.
/// The future is abandoned, not cancelled, on a time-out.
QCoro::Task<bool> awaitWithin(QFuture<void> future, std::shared_ptr<TimerSource> timers,
                              std::chrono::milliseconds limit);

} // namespace varnel
