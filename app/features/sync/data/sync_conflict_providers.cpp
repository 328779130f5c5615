/*
 * Turns the conflict data of the notes database and the server's copy of a note into provider
 * values. Each provider watches its source, the note repository or the sync service, so a replaced
 * source leads to a new stream or reading. A single note's state is a live stream, while the id
 * sets and the server copy are read once per build.
 */
#include "features/sync/data/sync_conflict_providers.h"

#include "features/notes/data/note_repository.h"
#include "features/sync/data/sync_service.h"

namespace varnel {

NoteConflictStateStream::NoteConflictStateStream(
    const WatchStream<std::optional<std::int64_t>>& states)
{
    m_subscription = states.listen(this, [this](const std::optional<std::int64_t>& state) {
        // A missing row arrives as an empty optional and becomes 0. The value is stored before the
        // signal goes out, so a slot that calls latest() sees the new state.
        m_latest = state.value_or(0);
        Q_EMIT stateChanged(*m_latest);
    });
}

namespace {

QCoro::Task<QSet<QString>> idSet(QCoro::Task<QStringList> reading)
{
    // The list gets a name because begin() and end() must come from the same object; duplicate ids
    // collapse in the set.
    const QStringList ids = co_await std::move(reading);
    co_return QSet<QString>(ids.begin(), ids.end());
}

} // namespace

const ProviderFamily<std::shared_ptr<NoteConflictStateStream>, QString> noteConflictStateProvider{
    QStringLiteral("noteConflictStateProvider"), [](ProviderRef& ref, const QString& noteId) {
        const auto& notes = ref.watch(noteRepositoryProvider);
        return std::make_shared<NoteConflictStateStream>(notes->watchNoteConflictState(noteId));
    }};

const ProviderKey<ConflictIds> conflictedNoteIdsProvider{
    QStringLiteral("conflictedNoteIdsProvider"), [](ProviderRef& ref) {
        const auto& notes = ref.watch(noteRepositoryProvider);
        return FutureValue<QSet<QString>>::start(idSet(notes->getConflictedNoteIds()));
    }};

const ProviderKey<ConflictIds> conflictedFolderIdsProvider{
    QStringLiteral("conflictedFolderIdsProvider"), [](ProviderRef& ref) {
        const auto& notes = ref.watch(noteRepositoryProvider);
        return FutureValue<QSet<QString>>::start(idSet(notes->getConflictedFolderIds()));
    }};

const ProviderFamily<std::shared_ptr<FutureValue<std::optional<NoteEntity>>>, QString>
    serverConflictNoteProvider{QStringLiteral("serverConflictNoteProvider"),
                               [](ProviderRef& ref, const QString& noteId) {
                                   const auto& engine = ref.watch(syncServiceProvider);
                                   return FutureValue<std::optional<NoteEntity>>::start(
                                       engine->fetchServerNoteForConflict(noteId));
                               }};

} // namespace varnel
