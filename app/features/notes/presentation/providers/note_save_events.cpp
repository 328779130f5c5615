/*
 * Defines the provider that creates the NoteSaveEvents object through which savers reach
 * listeners.
 */
#include "features/notes/presentation/providers/note_save_events.h"

namespace varnel {

const ProviderKey<std::shared_ptr<NoteSaveEvents>> noteSaveEventsProvider{
    QStringLiteral("noteSaveEventsProvider"),
    [](ProviderRef&) { return std::make_shared<NoteSaveEvents>(); }};

} // namespace varnel
