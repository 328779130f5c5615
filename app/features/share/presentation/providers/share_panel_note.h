#pragma once

#include "core/providers/provider_container.h"
#include "features/notes/domain/note_entity.h"

#include <optional>

namespace varnel {

/// The note whose share panel is open, or none. Openers set it to a note; the panel's close
/// sets it back to none.
extern const ProviderKey<std::optional<NoteEntity>> sharePanelNoteProvider;

/// Opens the share panel on `note`.
void openSharePanel(ProviderContainer& container, const NoteEntity& note);
void closeSharePanel(ProviderContainer& container);

} // namespace varnel
