/*
 * Keeps the save states in one provider value: `updateStatus` copies the current map, changes one
 * entry and sets the result as a whole.
 */
#include "features/notes/presentation/providers/save_status_provider.h"

namespace varnel {

SaveStatusNotifier::SaveStatusNotifier(ProviderContainer& container) : m_container(container) {}

const SaveStatusMap& SaveStatusNotifier::state() const
{
    return m_container.read(saveStatusProvider);
}

void SaveStatusNotifier::updateStatus(const QString& noteId, SaveStatus status)
{
    SaveStatusMap next = state();
    next.insert(noteId, NoteSaveState{status});
    m_container.get(saveStatusProvider).set(std::move(next));
}

// With `alwaysNotify`, setting a note to the status it already has still reaches the watchers.
const ProviderKey<SaveStatusMap> saveStatusProvider{QStringLiteral("saveStatusProvider"),
                                                    [](ProviderRef&) { return SaveStatusMap(); },
                                                    /*alwaysNotify=*/true};

} // namespace varnel
