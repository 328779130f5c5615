#pragma once

#include "core/providers/future_value.h"
#include "core/providers/provider_container.h"
#include "core/storage/sql/watch_stream.h"
#include "features/notes/domain/note_entity.h"

#include <QObject>
#include <QSet>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

namespace varnel {

/// One note's conflict state as the notes database reports it after each change: 0 none,
/// 1 in conflict, 2 deferred; a missing row reads as 0.
class NoteConflictStateStream : public QObject
{
    Q_OBJECT
public:
    explicit NoteConflictStateStream(const WatchStream<std::optional<std::int64_t>>& states);

    /// The last state the database gave; none before the first.
    const std::optional<std::int64_t>& latest() const { return m_latest; }

Q_SIGNALS:
    /// Every state the database gives, changed or not.
    void stateChanged(std::int64_t state);

private:
    std::optional<std::int64_t> m_latest;
    WatchSubscription m_subscription;
};

using ConflictIds = std::shared_ptr<FutureValue<QSet<QString>>>;

/// Per note id; rebuilt with the note repository at each unlock.
extern const ProviderFamily<std::shared_ptr<NoteConflictStateStream>, QString>
    noteConflictStateProvider;
/// The ids of the notes whose conflict state is above 0; read again after each invalidation
/// (the sync state invalidates it whenever conflicts change) and at each unlock.
extern const ProviderKey<ConflictIds> conflictedNoteIdsProvider;
extern const ProviderKey<ConflictIds> conflictedFolderIdsProvider;
/// Per note id: the server's copy of the note, or none while sync is off; fetched again when
/// the engine is replaced.
extern const ProviderFamily<std::shared_ptr<FutureValue<std::optional<NoteEntity>>>, QString>
    serverConflictNoteProvider;

} // namespace varnel
