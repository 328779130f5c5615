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

DebounceState& state()
{
    static DebounceState s;
    return s;
}
} // namespace

void Debounce::debounce(const QString& key, int durationMs, std::function<void()> action)
{
    if (durationMs <= 0) {
        action();
        cancel(key);
        return;
    }
    cancel(key);
    const auto id = state().source().startTimer(durationMs, [key, action = std::move(action)] {
        state().actions.remove(key);
        action();
    });
    state().actions.insert(key, id);
}

void Debounce::cancel(const QString& key)
{
    auto it = state().actions.find(key);
    if (it == state().actions.end())
        return;
    state().source().cancelTimer(*it);
    state().actions.erase(it);
}

void Debounce::setTimerSource(TimerSource* timers)
{
    for (auto id : std::as_const(state().actions))
        state().source().cancelTimer(id);
    state().actions.clear();
    state().timers = timers;
}

} // namespace scrivlet
