/*
 * Keeps one running timer per key in a static map. A new call under a key replaces its timer, and
 * the entry leaves the map when the timer fires or is cancelled.
 */
#include "infra/pure/debounce.h"

#include "infra/pure/timer_source.h"

#include <QHash>

namespace scrivlet {

namespace {
struct DebounceState {
    TimerSource* timers = nullptr;
    QHash<QString, TimerSource::TimerId> actions;
    TimerSource& source() { return timers ? *timers : TimerSource::system(); }
};

DebounceState& debounceState()
{
    static DebounceState s;
    return s;
}
} // namespace

void Debounce::debounce(const QString& key, int durationMs, std::function<void()> action)
{
    if (durationMs <= 0) {
        action();
        // Cancelling after the action also drops anything the action itself scheduled under this
        // key.
        cancel(key);
        return;
    }
    cancel(key);
    const auto id =
        debounceState().source().startTimer(durationMs, [key, action = std::move(action)] {
            // Removed before the action runs, so an action that debounces its own key again keeps
            // the new entry.
            debounceState().actions.remove(key);
            action();
        });
    debounceState().actions.insert(key, id);
}

void Debounce::cancel(const QString& key)
{
    auto it = debounceState().actions.find(key);
    if (it == debounceState().actions.end())
        return;
    debounceState().source().cancelTimer(*it);
    debounceState().actions.erase(it);
}

void Debounce::setTimerSource(TimerSource* timers)
{
    // Ids mean something only to the source that started them, so they are cancelled before the
    // switch.
    for (auto id : std::as_const(debounceState().actions))
        debounceState().source().cancelTimer(id);
    debounceState().actions.clear();
    debounceState().timers = timers;
}

} // namespace scrivlet
