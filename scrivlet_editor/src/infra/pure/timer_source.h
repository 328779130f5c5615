#pragma once

#include <QtGlobal>
#include <functional>

namespace scrivlet {

// One-shot timers and a monotonic clock, injectable so that time rules are tested without
// sleeping. `system()` is the real one (QTimer on the current thread's event loop).
class TimerSource
{
public:
    using TimerId = quint64;

    virtual ~TimerSource() = default;
    // Runs `callback` once after `ms`; returns a non-zero id.
    virtual TimerId startTimer(int ms, std::function<void()> callback) = 0;
    // Unknown or finished ids are ignored.
    virtual void cancelTimer(TimerId id) = 0;
    [[nodiscard]] virtual qint64 nowMs() const = 0;

    static TimerSource& system();
};

} // namespace scrivlet
