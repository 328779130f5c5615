#pragma once

#include "core/providers/provider_container.h"
#include "features/notes/domain/note_entity.h"

#include <QObject>

#include <memory>

namespace varnel {

/// Announces each note an editor's save stored, once per save, so that what lists the note (the
/// tree's row) follows from the note itself instead of reading it back from the store.
class NoteSaveEvents : public QObject
{
    Q_OBJECT
Q_SIGNALS:
    void noteSaved(const varnel::NoteEntity& note);
};

extern const ProviderKey<std::shared_ptr<NoteSaveEvents>> noteSaveEventsProvider;

} // namespace varnel
