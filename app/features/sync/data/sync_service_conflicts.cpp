// The conflict operations of SyncService: outside the queue, nothing while sync is off.
#include "features/sync/data/sync_service.h"

#include "features/notes/data/note_repository.h"
#include "features/sync/data/push_answer.h"
#include "features/sync/data/sync_item_opening.h"
#include "features/sync/data/sync_log.h"

#include <functional>

namespace varnel {

namespace {

// What differs between a note and a folder in conflict: the store and server calls, and where
// the push answer carries the item.

struct NoteConflicts {
    using Entity = NoteEntity;
    static constexpr auto fetch = &SyncApiClient::fetchNote;
    // `open` is awaited and its errors reach the caller, which suits a resolution that must stop
    // on them; `openWithKey` takes the key as an argument and returns directly, so fetchServerCopy
    // can run it inside openIfItOpens and turn a failure into a reason.
    static constexpr auto open = &NoteRepository::decryptSyncBlob;
    static constexpr auto openWithKey = &NoteRepository::openNoteBlob;
    static constexpr const char* name = "note";
    static constexpr auto store = &NoteRepository::importSyncNote;
    static constexpr auto read = &NoteRepository::getNoteSyncRecord;
    static constexpr auto item = &PendingNoteRecord::note;
    static constexpr auto seal = &NoteRepository::createSyncBlob;
    static constexpr auto outcomeList = &PushOutcomeWrite::acceptedNotes;
    static constexpr auto setConflictState = &NoteRepository::setNoteConflictState;
    static auto send(SyncApiClient& client, PushNote item) { return client.push({item}, {}); }
    // Where a PushResult lists this kind, and which member of a list entry names the item;
    // keepLocalCopy hands these four pointers to readPushAnswer.
    static constexpr auto accepted = &PushResult::accepted;
    static constexpr auto conflicts = &PushResult::conflicts;
    static constexpr auto acceptedId = &AcceptedNote::noteId;
    static constexpr auto conflictId = &ServerConflict::noteId;
};

// Must offer the same member names as NoteConflicts: the templates below reach both only through
// `Kind::`, so a step added to one needs its counterpart here.
struct FolderConflicts {
    using Entity = FolderEntity;
    static constexpr auto fetch = &SyncApiClient::fetchFolder;
    static constexpr auto open = &NoteRepository::decryptFolderSyncBlob;
    static constexpr auto openWithKey = &NoteRepository::openFolderBlob;
    static constexpr const char* name = "folder";
    static constexpr auto store = &NoteRepository::importSyncFolder;
    static constexpr auto read = &NoteRepository::getFolderSyncRecord;
    static constexpr auto item = &PendingFolderRecord::folder;
    static constexpr auto seal = &NoteRepository::createSyncBlobForFolder;
    static constexpr auto outcomeList = &PushOutcomeWrite::acceptedFolders;
    static constexpr auto setConflictState = &NoteRepository::setFolderConflictState;
    // Folders are the third argument of the request; the empty lists before it stand for notes and
    // note tombstones.
    static auto send(SyncApiClient& client, PushFolder item) { return client.push({}, {}, {item}); }
    static constexpr auto accepted = &PushResult::acceptedFolders;
    static constexpr auto conflicts = &PushResult::folderConflicts;
    static constexpr auto acceptedId = &AcceptedFolder::folderId;
    static constexpr auto conflictId = &ServerFolderConflict::folderId;
};

} // namespace

QCoro::Task<std::optional<SyncService::Run>> SyncService::beginConflictRun()
{
    // Taken before the first wait, so that a stop during the switch's read or the login is noticed
    // as well.
    const Run run = begin();
    const bool enabled = co_await syncEnabled(run);
    if (!enabled) {
        co_return std::nullopt;
    }
    // Comes after the switch, so that a device with sync off never logs in for a conflict.
    co_await ensureToken(run);
    co_return run;
}

// `run` is a reference that is used again after a wait: the caller must keep its Run alive until
// this task ends, as the callers here do by awaiting it at once. `id` is taken by value, so the
// task owns its own string.
template <typename Kind>
QCoro::Task<std::pair<typename Kind::Entity, qint64>> SyncService::openServerCopy(const Run& run,
                                                                                  QString id)
{
    auto fetching = std::invoke(Kind::fetch, *m_client, id);
    const auto server = co_await std::move(fetching);
    // A stop during the fetch throws here, before the answer is opened or handed to the store.
    ensureLive(run);
    auto opening = std::invoke(Kind::open, *m_notes, id, server.blob);
    typename Kind::Entity item = co_await std::move(opening);
    co_return std::pair{std::move(item), server.serverUpdatedAt};
}

template <typename Kind> QCoro::Task<void> SyncService::takeServerCopy(const Run& run, QString id)
{
    auto opening = openServerCopy<Kind>(run, id);
    const auto copy = co_await std::move(opening);
    auto storing = std::invoke(Kind::store, *m_notes, copy.first, copy.second);
    co_await std::move(storing);
    ensureLive(run);
}

// The callers pass 0 for a settled conflict and 1 for one that stays. The state is written before
// the callback runs, so a listener that reads the conflicts again finds the new state, and a stop
// during the write ends the task without a callback.
template <typename Kind>
QCoro::Task<void> SyncService::settleConflict(const Run& run, QString id, std::int64_t state)
{
    auto marking = std::invoke(Kind::setConflictState, *m_notes, id, state);
    co_await std::move(marking);
    ensureLive(run);
    notify(onConflictStateChanged);
}

// None has two meanings, sync is off or the copy does not open. A fetch that fails is not caught
// and raises its error instead. Nothing is written to the store and the conflict mark stays.
template <typename Kind>
QCoro::Task<std::optional<typename Kind::Entity>> SyncService::fetchServerCopy(QString id)
{
    auto beginning = beginConflictRun();
    const std::optional<Run> run = co_await std::move(beginning);
    if (!run) {
        co_return std::nullopt;
    }
    auto fetching = std::invoke(Kind::fetch, *m_client, id);
    const auto server = co_await std::move(fetching);
    ensureLive(*run);
    // A copy that does not open is shown as missing, as when it cannot be fetched: nothing of
    // it could be kept.
    QString reason;
    auto copy = openIfItOpens(
        [&] {
            return std::invoke(Kind::openWithKey, *m_notes, id, server.blob, m_notes->batchKey());
        },
        &reason);
    if (!copy) {
        syncDebugLine(QStringLiteral("[sync] the server's copy of %1 %2 does not open: %3")
                          .arg(QLatin1String(Kind::name), id, reason));
    }
    co_return copy;
}

template <typename Kind> QCoro::Task<void> SyncService::keepServerCopy(QString id)
{
    auto beginning = beginConflictRun();
    const std::optional<Run> run = co_await std::move(beginning);
    if (!run) {
        co_return;
    }
    // The copy is stored before the mark is cleared: if fetching, opening or storing fails, the
    // error leaves the item in conflict and the choice can be made again.
    auto taking = takeServerCopy<Kind>(*run, id);
    co_await std::move(taking);
    auto settling = settleConflict<Kind>(*run, id, 0);
    co_await std::move(settling);
}

// Sends the local item as a change to the server's current version. Say the local edit was based
// on time 500 and the server is now at 900: the item goes out with base 900. If the answer accepts
// it at 950, the row is marked synced at 950 and the state becomes 0; if it is refused, the row is
// left alone and the state is 1.
template <typename Kind> QCoro::Task<void> SyncService::keepLocalCopy(QString id)
{
    auto beginning = beginConflictRun();
    const std::optional<Run> run = co_await std::move(beginning);
    if (!run) {
        co_return;
    }
    // The row as read now: only this version may be marked synced once the server takes it.
    auto reading = std::invoke(Kind::read, *m_notes, id);
    const auto local = co_await std::move(reading);
    ensureLive(*run);
    // With no local row there is nothing to send: this ends before any item request, and neither
    // the mark nor the callback is touched.
    if (!local) {
        co_return;
    }
    // Only the server time of this answer is used. Its blob is not opened, so keeping the local
    // item works even when the server's copy does not open.
    auto fetching = std::invoke(Kind::fetch, *m_client, id);
    const auto server = co_await std::move(fetching);
    ensureLive(*run);
    auto building = std::invoke(Kind::seal, *m_notes, (*local).*Kind::item);
    const QByteArray blob = co_await std::move(building);
    // The blob is copied into the request because the same bytes are needed below to read the
    // answer.
    auto pushing = Kind::send(*m_client, {id, blob, server.serverUpdatedAt});
    const PushResult result = co_await std::move(pushing);
    ensureLive(*run);
    // The map of sent items holds this one id, so an answer about some other id does not count as
    // acceptance of this one.
    const PushAnswer answer =
        readPushAnswer({{id, blob}}, result.*Kind::accepted, result.*Kind::conflicts,
                       Kind::acceptedId, Kind::conflictId);
    // Refused: another device pushed again since the fetch, and the conflict stays.
    const bool accepted = !answer.accepted.empty();
    if (accepted) {
        // An edit made while the push ran stays pending, now against the accepted version.
        PushOutcomeWrite outcome;
        (outcome.*Kind::outcomeList)
            .push_back(acceptedVersion(*local, answer.accepted.front().second));
        auto marking = m_notes->applyPushOutcome(std::move(outcome));
        co_await std::move(marking);
        ensureLive(*run);
    }
    // Runs after a refusal too: the mark is written again as 1 and the listeners are told, so they
    // can show the conflict against the newer server version.
    auto settling = settleConflict<Kind>(*run, id, accepted ? 0 : 1);
    co_await std::move(settling);
}

// This and the four forwarders below are plain functions, not coroutines: they move the id into
// the template's task and return that task, so errors surface where the caller awaits it.
QCoro::Task<std::optional<NoteEntity>> SyncService::fetchServerNoteForConflict(QString noteId)
{
    return fetchServerCopy<NoteConflicts>(std::move(noteId));
}

QCoro::Task<std::optional<FolderEntity>> SyncService::fetchServerFolderForConflict(QString folderId)
{
    return fetchServerCopy<FolderConflicts>(std::move(folderId));
}

QCoro::Task<void> SyncService::resolveNoteConflictKeepServer(QString noteId)
{
    return keepServerCopy<NoteConflicts>(std::move(noteId));
}

QCoro::Task<void> SyncService::resolveFolderConflictKeepServer(QString folderId)
{
    return keepServerCopy<FolderConflicts>(std::move(folderId));
}

QCoro::Task<void> SyncService::resolveNoteConflictKeepLocal(QString noteId)
{
    return keepLocalCopy<NoteConflicts>(std::move(noteId));
}

QCoro::Task<void> SyncService::resolveFolderConflictKeepLocal(QString folderId)
{
    return keepLocalCopy<FolderConflicts>(std::move(folderId));
}

// Afterwards the original id holds the server's version and the local text lives under a note of
// its own. Only notes have this choice.
QCoro::Task<void> SyncService::resolveNoteConflictKeepBoth(QString noteId)
{
    auto beginning = beginConflictRun();
    const std::optional<Run> run = co_await std::move(beginning);
    if (!run) {
        co_return;
    }
    auto reading = m_notes->getNoteById(noteId);
    const auto local = co_await std::move(reading);
    ensureLive(*run);
    if (!local) {
        co_return;
    }
    // The local text is written as its copy before the server's version replaces it, so that a
    // lock or a failed write in between leaves it twice, never nowhere.
    auto opening = openServerCopy<NoteConflicts>(*run, noteId);
    const auto server = co_await std::move(opening);
    ensureLive(*run);
    const QString title = conflictCopyTitle(local->title, QDateTime::fromMSecsSinceEpoch(now()));
    auto copying = m_notes->duplicateNoteForConflict(*local, title);
    co_await std::move(copying);
    ensureLive(*run);
    // Stores the version opened above instead of calling takeServerCopy, which would fetch again
    // and might bring a different one.
    auto storing = m_notes->importSyncNote(server.first, server.second);
    co_await std::move(storing);
    ensureLive(*run);
    // Cleared last, so a failure in any earlier step leaves the note marked as in conflict.
    auto settling = settleConflict<NoteConflicts>(*run, noteId, 0);
    co_await std::move(settling);
}

} // namespace varnel
