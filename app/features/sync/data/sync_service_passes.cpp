// The push and pull passes of SyncService.
#include "features/sync/data/sync_service.h"

#include "core/storage/image_repository.h"
#include "features/notes/data/note_repository.h"
#include "features/sync/data/push_answer.h"
#include "features/sync/data/sync_log.h"

#include <QHash>
#include <QSet>

#include <algorithm>

namespace varnel {

namespace {

void logIgnored(int ignored)
{
    if (ignored > 0) {
        syncDebugLine(
            QStringLiteral("[sync] push: ignored %1 answered ids that were not sent").arg(ignored));
    }
}

} // namespace

QCoro::Task<void> SyncService::push(bool notifySuccess)
{
    const Run run = begin();
    co_await ensureToken(run);

    auto readingNotes = m_notes->getPendingNotesForSync();
    const auto notes = co_await std::move(readingNotes);
    auto readingTombstones = m_notes->getPendingTombstones();
    const auto tombstones = co_await std::move(readingTombstones);
    auto readingFolders = m_notes->getPendingFoldersForSync();
    const auto folders = co_await std::move(readingFolders);
    auto readingFolderTombstones = m_notes->getPendingFolderTombstones();
    const auto folderTombstones = co_await std::move(readingFolderTombstones);
    auto readingImages = m_images->getPendingImages();
    const auto images = co_await std::move(readingImages);
    auto readingImageTombstones = m_images->getPendingImageTombstones();
    const auto imageTombstones = co_await std::move(readingImageTombstones);
    ensureLive(run);

    if (notes.empty() && tombstones.empty() && folders.empty() && folderTombstones.empty() &&
        images.empty() && imageTombstones.empty()) {
        syncDebugLine(QStringLiteral("[sync] push: nothing pending"));
        co_return;
    }
    syncDebugLine(QStringLiteral("[sync] push start: %1 notes, %2 note tombstones, %3 folders, "
                                 "%4 images")
                      .arg(notes.size())
                      .arg(tombstones.size())
                      .arg(folders.size())
                      .arg(images.size()));

    // The version each note was read at: only that version may be marked synced.
    QHash<QString, const PendingNoteRecord*> remembered;
    QHash<QString, QByteArray> sentNotes;
    std::vector<PushNote> pushNotes;
    pushNotes.reserve(notes.size());
    for (const auto& record : notes) {
        auto building = m_notes->createSyncBlob(record.note);
        QByteArray blob = co_await std::move(building);
        remembered.insert(record.note.id, &record);
        sentNotes.insert(record.note.id, blob);
        pushNotes.push_back({record.note.id, std::move(blob), record.lastSyncedServerUpdatedAt});
    }
    QHash<QString, QByteArray> sentFolders;
    std::vector<PushFolder> pushFolders;
    pushFolders.reserve(folders.size());
    for (const auto& record : folders) {
        auto building = m_notes->createSyncBlobForFolder(record.folder);
        QByteArray blob = co_await std::move(building);
        sentFolders.insert(record.folder.id, blob);
        pushFolders.push_back(
            {record.folder.id, std::move(blob), record.lastSyncedServerUpdatedAt});
    }
    ensureLive(run);

    for (const auto& image : images) {
        try {
            auto reading = m_images->getEncryptedBytes(image.imageId);
            const QByteArray bytes = co_await std::move(reading);
            ensureLive(run);
            auto uploading = m_client->uploadImage(image.imageId, bytes);
            const qint64 serverTime = co_await std::move(uploading);
            ensureLive(run);
            auto marking = m_images->markImageSynced(image.imageId, serverTime);
            co_await std::move(marking);
        } catch (const SyncStoppedError&) {
            throw;
        } catch (const std::exception& e) {
            // The image stays pending for the next push; the pass goes on without it.
            syncDebugLine(QStringLiteral("[sync] image upload failed: ") + errorText(e));
        }
        ensureLive(run);
    }

    std::vector<PushTombstone> sentTombstones;
    for (const auto& row : tombstones) {
        sentTombstones.push_back({row.noteId, row.deletedAt});
    }
    std::vector<PushFolderTombstone> sentFolderTombstones;
    for (const auto& row : folderTombstones) {
        sentFolderTombstones.push_back({row.folderId, row.deletedAt});
    }
    std::vector<PushImageTombstone> sentImageTombstones;
    for (const auto& row : imageTombstones) {
        sentImageTombstones.push_back({row.imageId, row.deletedAt});
    }
    auto pushing = m_client->push(std::move(pushNotes), sentTombstones, std::move(pushFolders),
                                  sentFolderTombstones, sentImageTombstones);
    const PushResult result = co_await std::move(pushing);
    ensureLive(run);

    const PushAnswer noteAnswer = readPushAnswer(sentNotes, result.accepted, result.conflicts,
                                                 &AcceptedNote::noteId, &ServerConflict::noteId);
    const PushAnswer folderAnswer =
        readPushAnswer(sentFolders, result.acceptedFolders, result.folderConflicts,
                       &AcceptedFolder::folderId, &ServerFolderConflict::folderId);
    logIgnored(noteAnswer.ignored + folderAnswer.ignored);

    PushOutcomeWrite outcome;
    for (const auto& [id, serverTime] : noteAnswer.accepted) {
        const PendingNoteRecord& record = *remembered.value(id);
        outcome.acceptedNotes.push_back({id, serverTime, record.note.updatedAt.value_or(QDateTime()),
                                         record.encryptedTitle, record.encryptedContent});
    }
    outcome.conflictedNotes = noteAnswer.conflicts;
    for (const auto& row : tombstones) {
        outcome.sentNoteTombstones << row.noteId;
    }
    outcome.acceptedFolders = folderAnswer.accepted;
    outcome.conflictedFolders = folderAnswer.conflicts;
    for (const auto& row : folderTombstones) {
        outcome.sentFolderTombstones << row.folderId;
    }
    for (const auto& row : imageTombstones) {
        outcome.sentImageTombstones << row.imageId;
    }
    auto storing = m_notes->applyPushOutcome(std::move(outcome));
    co_await std::move(storing);
    ensureLive(run);

    auto writingWallTime = m_secureStorage->setLastSyncWallTime(now());
    co_await std::move(writingWallTime);
    ensureLive(run);
    syncDebugLine(QStringLiteral("[sync] push done: %1 accepted, %2 note conflicts, %3 folders "
                                 "accepted, %4 folder conflicts")
                      .arg(noteAnswer.accepted.size())
                      .arg(noteAnswer.conflicts.size())
                      .arg(folderAnswer.accepted.size())
                      .arg(folderAnswer.conflicts.size()));
    if (notifySuccess) {
        notify(onSyncSuccess);
    }
    notify(onConflictStateChanged);
}

QCoro::Task<void> SyncService::pull(bool notifySuccess)
{
    const Run run = begin();
    co_await ensureToken(run);

    auto readingCursor = m_secureStorage->getLastSyncCursor();
    const qint64 cursor = co_await std::move(readingCursor);
    ensureLive(run);
    syncDebugLine(QStringLiteral("[sync] pull start (cursor=%1)").arg(cursor));
    auto pulling = m_client->pull(cursor);
    const PullResult result = co_await std::move(pulling);
    ensureLive(run);

    auto readingNotes = m_notes->getPendingNotesForSync();
    const auto pendingNotes = co_await std::move(readingNotes);
    auto readingFolders = m_notes->getPendingFoldersForSync();
    const auto pendingFolders = co_await std::move(readingFolders);
    auto readingConflictedNotes = m_notes->getConflictedNoteIds();
    const QStringList conflictedNoteList = co_await std::move(readingConflictedNotes);
    auto readingConflictedFolders = m_notes->getConflictedFolderIds();
    const QStringList conflictedFolderList = co_await std::move(readingConflictedFolders);
    ensureLive(run);

    QHash<QString, std::optional<std::int64_t>> pendingNoteTimes;
    for (const auto& record : pendingNotes) {
        pendingNoteTimes.insert(record.note.id, record.lastSyncedServerUpdatedAt);
    }
    QHash<QString, std::optional<std::int64_t>> pendingFolderTimes;
    for (const auto& record : pendingFolders) {
        pendingFolderTimes.insert(record.folder.id, record.lastSyncedServerUpdatedAt);
    }
    const QSet<QString> conflictedNotes(conflictedNoteList.begin(), conflictedNoteList.end());
    const QSet<QString> conflictedFolders(conflictedFolderList.begin(),
                                          conflictedFolderList.end());

    qint64 newCursor = cursor;
    bool conflict = false;
    // A pending item whose server version is newer than the one it was based on.
    const auto becomesConflict = [](const std::optional<std::int64_t>& lastSynced,
                                    qint64 serverTime) {
        return !lastSynced || *lastSynced < serverTime;
    };

    // Every blob is opened before anything is stored: a blob that does not open fails the
    // pass with nothing of it applied.
    std::vector<PulledNote> noteChanges;
    for (const auto& item : result.notes) {
        newCursor = std::max(newCursor, item.serverUpdatedAt);
        if (conflictedNotes.contains(item.noteId)) {
            continue;
        }
        const auto pending = pendingNoteTimes.constFind(item.noteId);
        if (pending == pendingNoteTimes.constEnd()) {
            auto opening = m_notes->decryptSyncBlob(item.noteId, item.blob);
            NoteEntity note = co_await std::move(opening);
            noteChanges.push_back({item.noteId, item.serverUpdatedAt, std::move(note)});
        } else if (becomesConflict(*pending, item.serverUpdatedAt)) {
            noteChanges.push_back({item.noteId, item.serverUpdatedAt, std::nullopt});
            conflict = true;
        }
    }
    ensureLive(run);
    auto storingNotes = m_notes->applyPulledNotes(std::move(noteChanges));
    co_await std::move(storingNotes);
    ensureLive(run);

    for (const auto& tombstone : result.tombstones) {
        auto deleting = m_notes->deleteNote(tombstone.noteId, false);
        co_await std::move(deleting);
        ensureLive(run);
        newCursor = std::max(newCursor, tombstone.deletedAt);
    }

    std::vector<PulledFolder> folderChanges;
    for (const auto& item : result.folders) {
        newCursor = std::max(newCursor, item.serverUpdatedAt);
        if (conflictedFolders.contains(item.folderId)) {
            continue;
        }
        const auto pending = pendingFolderTimes.constFind(item.folderId);
        if (pending == pendingFolderTimes.constEnd()) {
            auto opening = m_notes->decryptFolderSyncBlob(item.folderId, item.blob);
            FolderEntity folder = co_await std::move(opening);
            folderChanges.push_back({item.folderId, item.serverUpdatedAt, std::move(folder)});
        } else if (becomesConflict(*pending, item.serverUpdatedAt)) {
            folderChanges.push_back({item.folderId, item.serverUpdatedAt, std::nullopt});
            conflict = true;
        }
    }
    ensureLive(run);
    auto storingFolders = m_notes->applyPulledFolders(std::move(folderChanges));
    co_await std::move(storingFolders);
    ensureLive(run);

    for (const auto& tombstone : result.folderTombstones) {
        auto deleting = m_notes->deleteFolder(tombstone.folderId, false);
        co_await std::move(deleting);
        ensureLive(run);
        newCursor = std::max(newCursor, tombstone.deletedAt);
    }
    for (const auto& image : result.images) {
        newCursor = std::max(newCursor, image.serverUpdatedAt);
    }
    for (const auto& tombstone : result.imageTombstones) {
        // The store ignores an id that is not one of its own (a server id never becomes a
        // path outside the images folder).
        auto deleting = m_images->deleteImageFromServer(tombstone.imageId);
        co_await std::move(deleting);
        ensureLive(run);
        newCursor = std::max(newCursor, tombstone.deletedAt);
    }

    if (newCursor > cursor) {
        auto writingCursor = m_secureStorage->setLastSyncCursor(newCursor);
        co_await std::move(writingCursor);
    }
    auto writingWallTime = m_secureStorage->setLastSyncWallTime(now());
    co_await std::move(writingWallTime);
    ensureLive(run);

    QStringList parts;
    const auto count = [&parts](std::size_t n, const char* what) {
        if (n > 0) {
            parts << QString::number(n) + QString::fromUtf8(what);
        }
    };
    count(result.notes.size(), " notes");
    count(result.tombstones.size(), " note tombstones");
    count(result.folders.size(), " folders");
    count(result.folderTombstones.size(), " folder tombstones");
    count(result.images.size(), " images");
    if (conflict) {
        parts << QStringLiteral("CONFLICT");
    }
    syncDebugLine(QStringLiteral("[sync] pull done: ") +
                  (parts.isEmpty() ? QStringLiteral("nothing") : parts.join(QStringLiteral(", "))));
    if (notifySuccess) {
        notify(onSyncSuccess);
    }
    if (conflict) {
        notify(onConflictStateChanged);
    }
}

} // namespace varnel
