/*
 * Defines the provider that yields the system timer source unless it is overridden.
 */
#include "core/widgets/editor_timers.h"

namespace varnel {

const ProviderKey<scrivlet::TimerSource*> editorTimerSourceProvider{
    QStringLiteral("editorTimerSourceProvider"),
    [](ProviderRef&) { return &scrivlet::TimerSource::system(); }};

} // namespace varnel
