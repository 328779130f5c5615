#pragma once

#include "core/providers/provider_container.h"
#include "infra/pure/timer_source.h"

#include <coroutine>

namespace varnel {

/// Where the note editor pane and its editor take their timers and clock from (the auto-save
/// debounce, the load wait, "after the frame", the scrollbar's hiding, the caret blink); tests
/// put a manual clock here.
extern const ProviderKey<scrivlet::TimerSource*> editorTimerSourceProvider;

/// `co_await waitOn(timers, ms);` resumes the coroutine from a timer of `timers` after `ms`.
struct TimerWait {
    scrivlet::TimerSource& timers;
    int ms;

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) const
    {
        timers.startTimer(ms, [handle] { handle.resume(); });
    }
    void await_resume() const noexcept {}
};

inline TimerWait waitOn(scrivlet::TimerSource& timers, int ms)
{
    return {timers, ms};
}

} // namespace varnel
