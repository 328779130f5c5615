// The conflict operations of SyncService: outside the queue, nothing while sync is off.
#include "features/sync/data/sync_service.h"

#include "features/notes/data/note_repository.h"
#include "features/sync/data/push_answer.h"

namespace varnel {

QCoro::Task<std::optional<NoteEntity>> SyncService::fetchServerNoteForConflict(QString noteId)
{
    const Run run = begin();
    const bool enabled = co_await syncEnabled(run);
    if (!enabled) {
        co_return std::nullopt;
    }
    co_await ensureToken(run);
    auto fetching = m_client->fetchNote(noteId);
    const ServerNote server = co_await std::move(fetching);
    ensureLive(run);
    auto opening = m_notes->decryptSyncBlob(noteId, server.blob);
    NoteEntity note = co_await std::move(opening);
    co_return note;
}

QCoro::Task<std::optional<FolderEntity>>
SyncService::fetchServerFolderForConflict(QString folderId)
{
    const Run run = begin();
    const bool enabled = co_await syncEnabled(run);
    if (!enabled) {
        co_return std::nullopt;
    }
    co_await ensureToken(run);
    auto fetching = m_client->fetchFolder(folderId);
    const ServerFolder server = co_await std::move(fetching);
    ensureLive(run);
    auto opening = m_notes->decryptFolderSyncBlob(folderId, server.blob);
    FolderEntity folder = co_await std::move(opening);
    co_return folder;
}

QCoro::Task<void> SyncService::resolveNoteConflictKeepServer(QString noteId)
{
    const Run run = begin();
    const bool enabled = co_await syncEnabled(run);
    if (!enabled) {
        co_return;
    }
    co_await ensureToken(run);
    auto fetching = m_client->fetchNote(noteId);
    const ServerNote server = co_await std::move(fetching);
    ensureLive(run);
    auto opening = m_notes->decryptSyncBlob(noteId, server.blob);
    const NoteEntity note = co_await std::move(opening);
    auto storing = m_notes->importSyncNote(note, server.serverUpdatedAt);
    co_await std::move(storing);
    ensureLive(run);
    auto clearing = m_notes->setNoteConflictState(noteId, 0);
    co_await std::move(clearing);
    ensureLive(run);
    notify(onConflictStateChanged);
}

QCoro::Task<void> SyncService::resolveNoteConflictKeepLocal(QString noteId)
{
    const Run run = begin();
    const bool enabled = co_await syncEnabled(run);
    if (!enabled) {
        co_return;
    }
    co_await ensureToken(run);
    auto reading = m_notes->getNoteById(noteId);
    const auto local = co_await std::move(reading);
    ensureLive(run);
    if (!local) {
        co_return;
    }
    auto fetching = m_client->fetchNote(noteId);
    const ServerNote server = co_await std::move(fetching);
    ensureLive(run);
    auto building = m_notes->createSyncBlob(*local);
    const QByteArray blob = co_await std::move(building);
    auto pushing = m_client->push({{noteId, blob, server.serverUpdatedAt}}, {});
    const PushResult result = co_await std::move(pushing);
    ensureLive(run);
    const PushAnswer answer = readPushAnswer({{noteId, blob}}, result.accepted, result.conflicts,
                                             &AcceptedNote::noteId, &ServerConflict::noteId);
    if (answer.accepted.empty()) {
        // Another device pushed again since the fetch: the conflict stays.
        auto marking = m_notes->setNoteConflictState(noteId, 1);
        co_await std::move(marking);
    } else {
        auto marking = m_notes->markNoteSynced(noteId, answer.accepted.front().second);
        co_await std::move(marking);
        auto clearing = m_notes->setNoteConflictState(noteId, 0);
        co_await std::move(clearing);
    }
    ensureLive(run);
    notify(onConflictStateChanged);
}

QCoro::Task<void> SyncService::resolveNoteConflictKeepBoth(QString noteId)
{
    const Run run = begin();
    const bool enabled = co_await syncEnabled(run);
    if (!enabled) {
        co_return;
    }
    co_await ensureToken(run);
    auto reading = m_notes->getNoteById(noteId);
    const auto local = co_await std::move(reading);
    ensureLive(run);
    if (!local) {
        co_return;
    }
    auto fetching = m_client->fetchNote(noteId);
    const ServerNote server = co_await std::move(fetching);
    ensureLive(run);
    auto opening = m_notes->decryptSyncBlob(noteId, server.blob);
    const NoteEntity serverNote = co_await std::move(opening);
    auto storing = m_notes->importSyncNote(serverNote, server.serverUpdatedAt);
    co_await std::move(storing);
    ensureLive(run);
    const QString title =
        conflictCopyTitle(local->title, QDateTime::fromMSecsSinceEpoch(now()));
    auto copying = m_notes->duplicateNoteForConflict(*local, title);
    co_await std::move(copying);
    ensureLive(run);
    auto clearing = m_notes->setNoteConflictState(noteId, 0);
    co_await std::move(clearing);
    ensureLive(run);
    notify(onConflictStateChanged);
}

QCoro::Task<void> SyncService::resolveFolderConflictKeepServer(QString folderId)
{
    const Run run = begin();
    const bool enabled = co_await syncEnabled(run);
    if (!enabled) {
        co_return;
    }
    co_await ensureToken(run);
    auto fetching = m_client->fetchFolder(folderId);
    const ServerFolder server = co_await std::move(fetching);
    ensureLive(run);
    auto opening = m_notes->decryptFolderSyncBlob(folderId, server.blob);
    const FolderEntity folder = co_await std::move(opening);
    auto storing = m_notes->importSyncFolder(folder, server.serverUpdatedAt);
    co_await std::move(storing);
    ensureLive(run);
    auto clearing = m_notes->setFolderConflictState(folderId, 0);
    co_await std::move(clearing);
    ensureLive(run);
    notify(onConflictStateChanged);
}

QCoro::Task<void> SyncService::resolveFolderConflictKeepLocal(QString folderId)
{
    const Run run = begin();
    const bool enabled = co_await syncEnabled(run);
    if (!enabled) {
        co_return;
    }
    co_await ensureToken(run);
    auto reading = m_notes->getFolderById(folderId);
    const auto local = co_await std::move(reading);
    ensureLive(run);
    if (!local) {
        co_return;
    }
    auto fetching = m_client->fetchFolder(folderId);
    const ServerFolder server = co_await std::move(fetching);
    ensureLive(run);
    auto building = m_notes->createSyncBlobForFolder(*local);
    const QByteArray blob = co_await std::move(building);
    auto pushing = m_client->push({}, {}, {{folderId, blob, server.serverUpdatedAt}});
    const PushResult result = co_await std::move(pushing);
    ensureLive(run);
    const PushAnswer answer =
        readPushAnswer({{folderId, blob}}, result.acceptedFolders, result.folderConflicts,
                       &AcceptedFolder::folderId, &ServerFolderConflict::folderId);
    if (answer.accepted.empty()) {
        auto marking = m_notes->setFolderConflictState(folderId, 1);
        co_await std::move(marking);
    } else {
        auto marking = m_notes->markFolderSynced(folderId, answer.accepted.front().second);
        co_await std::move(marking);
        auto clearing = m_notes->setFolderConflictState(folderId, 0);
        co_await std::move(clearing);
    }
    ensureLive(run);
    notify(onConflictStateChanged);
}

} // namespace varnel
