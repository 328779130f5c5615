#pragma once

#include "core/providers/provider_container.h"
#include "core/utils/timer_wait.h"
#include "infra/pure/timer_source.h"

namespace varnel {

/// Where the note editor pane and its editor take their timers and clock from (the auto-save
/// debounce, the load wait, "after the frame", the scrollbar's hiding, the caret blink); tests
/// put a manual clock here.
extern const ProviderKey<scrivlet::TimerSource*> editorTimerSourceProvider;

} // namespace varnel
