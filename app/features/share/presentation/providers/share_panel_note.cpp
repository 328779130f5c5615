/*
 * Keeps the share panel's open or closed state as one optional note: opening sets it, closing
 * clears it, and watchers of the provider react to the change.
 */
#include "features/share/presentation/providers/share_panel_note.h"

namespace varnel {

const ProviderKey<std::optional<NoteEntity>> sharePanelNoteProvider{
    QStringLiteral("sharePanelNoteProvider"),
    [](ProviderRef&) { return std::optional<NoteEntity>(); }};

void openSharePanel(ProviderContainer& container, const NoteEntity& note)
{
    container.get(sharePanelNoteProvider).set(note);
}

void closeSharePanel(ProviderContainer& container)
{
    container.get(sharePanelNoteProvider).set(std::nullopt);
}

} // namespace varnel
