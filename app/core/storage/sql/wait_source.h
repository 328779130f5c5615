#pragma once

#include <QFuture>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>

namespace varnel {

/// Where the storage code takes its waits from (close limits, delete retries), so that tests
/// can run them without sleeping.
class WaitSource
{
public:
    virtual ~WaitSource() = default;
    /// Completes after `delay`.
    virtual QCoro::Task<void> sleep(std::chrono::milliseconds delay) = 0;
};

/// Real waits on the caller's event loop.
class RealWaitSource final : public WaitSource
{
public:
    QCoro::Task<void> sleep(std::chrono::milliseconds delay) override;
};

std::shared_ptr<WaitSource> realWaitSource();

/// Waits for `future` at most `limit` (measured by `timers`); true when it finished in time.
/// The future is abandoned, not cancelled, on a time-out.
QCoro::Task<bool> awaitWithin(QFuture<void> future, std::shared_ptr<WaitSource> timers,
                              std::chrono::milliseconds limit);

} // namespace varnel
