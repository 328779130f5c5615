#pragma once

#include <QString>
#include <functional>

namespace scrivlet {

class TimerSource;

// The process-wide keyed debouncer: one pending action per key.
class Debounce
{
public:
    // Zero runs the action at once and drops any pending one; otherwise the action runs once,
    // `durationMs` after the last call under the key.
    static void debounce(const QString& key, int durationMs, std::function<void()> action);
    static void cancel(const QString& key);
    // Tests inject a fake timer source; null restores the system one.
    static void setTimerSource(TimerSource* timers);
};

} // namespace scrivlet
