#pragma once

#include "core/storage/sql/wait_source.h"

#include <QObject>

#include <chrono>
#include <functional>
#include <vector>

namespace varnel::test {

/// A timer source on a clock that moves only when the test says: `advance` ends every wait
/// whose deadline has come. Every wait is recorded; `onSleep` runs when one begins.
class ManualTimerSource final : public QObject, public WaitSource
{
    Q_OBJECT
public:
    QCoro::Task<void> sleep(std::chrono::milliseconds delay) override;
    /// Moves the clock and wakes the waits that are due (they resume on the next loop turn).
    void advance(std::chrono::milliseconds step);
    std::chrono::milliseconds now() const { return m_now; }
    const std::vector<std::chrono::milliseconds>& delays() const { return m_delays; }
    int pending() const;
    /// Called with the delay whenever a wait begins.
    std::function<void(std::chrono::milliseconds)> onSleep;

Q_SIGNALS:
    void ticked();

private:
    std::chrono::milliseconds m_now{0};
    std::vector<std::chrono::milliseconds> m_delays;
    std::vector<std::chrono::milliseconds> m_deadlines;
};

} // namespace varnel::test
