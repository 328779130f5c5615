#pragma once

#include "infra/pure/timer_source.h"

#include <coroutine>

namespace varnel {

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
