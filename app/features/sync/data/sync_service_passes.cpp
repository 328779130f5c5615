// The push and pull passes of SyncService.
#include "features/sync/data/sync_service.h"

#include "core/storage/image_repository.h"
#include "features/notes/data/note_repository.h"
#include "features/sync/data/push_answer.h"
#include "features/sync/data/sync_log.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <functional>

namespace varnel {

namespace {

void logIgnored(int ignored)
{
    if (ignored > 0) {
        syncDebugLine(
            QStringLiteral("[sync] push: ignored %1 answered ids that were not sent").arg(ignored));
    }
}

// What differs between notes and folders in a pass: where the record holds the item, where the
// server's answer names it, and the calls that seal and open its blob.

struct NoteItems {
    static constexpr auto item = &PendingNoteRecord::note;
    static constexpr auto serverId = &ServerNote::noteId;
    static constexpr auto seal = &NoteRepository::createSyncBlob;
    static constexpr auto open = &NoteRepository::decryptSyncBlob;
};

struct FolderItems {
    static constexpr auto item = &PendingFolderRecord::folder;
    static constexpr auto serverId = &ServerFolder::folderId;
    static constexpr auto seal = &NoteRepository::createSyncBlobForFolder;
    static constexpr auto open = &NoteRepository::decryptFolderSyncBlob;
};

/// What a push sends of one kind: the request's items and, by id, the blob each carries.
template <typename Push> struct Sealed {
    std::vector<Push> items;
    QHash<QString, QByteArray> sent;
};

template <typename Kind, typename Push, typename Record>
QCoro::Task<Sealed<Push>> sealPending(NoteRepository& notes, const std::vector<Record>& records)
{
    Sealed<Push> sealed;
    sealed.items.reserve(records.size());
    for (const Record& record : records) {
        const auto& item = record.*Kind::item;
        auto building = std::invoke(Kind::seal, notes, item);
        QByteArray blob = co_await std::move(building);
        sealed.sent.insert(item.id, blob);
        sealed.items.push_back({item.id, std::move(blob), record.lastSyncedServerUpdatedAt});
    }
    co_return sealed;
}

/// What a pull takes of one kind, and the newest server time among what it read.
template <typename Pulled> struct Sorted {
    std::vector<Pulled> changes;
    qint64 cursor = 0;
    bool conflict = false;
};

/// Sorts the pulled items of one kind against this device's: an item in conflict is passed
/// over, one not pending here is opened and taken, and a pending one whose server version is
/// newer than the one it was based on becomes a conflict. Every blob is opened before anything
/// is stored: a blob that does not open fails the pass with nothing of it applied.
template <typename Kind, typename Pulled, typename Server, typename Record>
QCoro::Task<Sorted<Pulled>> sortPulled(NoteRepository& notes, const std::vector<Server>& items,
                                       const std::vector<Record>& pending,
                                       const QStringList& conflictedIds, qint64 cursor)
{
    QHash<QString, std::optional<std::int64_t>> pendingTimes;
    for (const Record& record : pending) {
        pendingTimes.insert((record.*Kind::item).id, record.lastSyncedServerUpdatedAt);
    }
    const QSet<QString> conflicted(conflictedIds.begin(), conflictedIds.end());
    Sorted<Pulled> sorted;
    sorted.cursor = cursor;
    for (const Server& item : items) {
        const QString& id = item.*Kind::serverId;
        sorted.cursor = std::max(sorted.cursor, item.serverUpdatedAt);
        if (conflicted.contains(id)) {
            continue;
        }
        const auto basedOn = pendingTimes.constFind(id);
        if (basedOn == pendingTimes.constEnd()) {
            auto opening = std::invoke(Kind::open, notes, id, item.blob);
            auto entity = co_await std::move(opening);
            sorted.changes.push_back({id, item.serverUpdatedAt, std::move(entity)});
        } else if (!*basedOn || **basedOn < item.serverUpdatedAt) {
            sorted.changes.push_back({id, item.serverUpdatedAt, std::nullopt});
            sorted.conflict = true;
        }
    }
    co_return sorted;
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
    for (const auto& record : notes) {
        remembered.insert(record.note.id, &record);
    }
    auto sealingNotes = sealPending<NoteItems, PushNote>(*m_notes, notes);
    Sealed<PushNote> sentNotes = co_await std::move(sealingNotes);
    auto sealingFolders = sealPending<FolderItems, PushFolder>(*m_notes, folders);
    Sealed<PushFolder> sentFolders = co_await std::move(sealingFolders);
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
    auto pushing =
        m_client->push(std::move(sentNotes.items), sentTombstones, std::move(sentFolders.items),
                       sentFolderTombstones, sentImageTombstones);
    const PushResult result = co_await std::move(pushing);
    ensureLive(run);

    const PushAnswer noteAnswer = readPushAnswer(sentNotes.sent, result.accepted, result.conflicts,
                                                 &AcceptedNote::noteId, &ServerConflict::noteId);
    const PushAnswer folderAnswer =
        readPushAnswer(sentFolders.sent, result.acceptedFolders, result.folderConflicts,
                       &AcceptedFolder::folderId, &ServerFolderConflict::folderId);
    logIgnored(noteAnswer.ignored + folderAnswer.ignored);

    PushOutcomeWrite outcome;
    for (const auto& [id, serverTime] : noteAnswer.accepted) {
        const PendingNoteRecord& record = *remembered.value(id);
        outcome.acceptedNotes.push_back({id, serverTime,
                                         record.note.updatedAt.value_or(QDateTime()),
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

    auto sortingNotes = sortPulled<NoteItems, PulledNote>(*m_notes, result.notes, pendingNotes,
                                                          conflictedNoteList, cursor);
    Sorted<PulledNote> notes = co_await std::move(sortingNotes);
    ensureLive(run);
    qint64 newCursor = notes.cursor;
    PulledRowIds touched;
    for (const auto& change : notes.changes) {
        touched.noteIds << change.id;
    }
    for (const auto& tombstone : result.tombstones) {
        touched.noteIds << tombstone.noteId;
    }
    auto storingNotes = m_notes->applyPulledNotes(std::move(notes.changes));
    co_await std::move(storingNotes);
    ensureLive(run);

    for (const auto& tombstone : result.tombstones) {
        auto deleting = m_notes->deleteNote(tombstone.noteId, false);
        co_await std::move(deleting);
        ensureLive(run);
        newCursor = std::max(newCursor, tombstone.deletedAt);
    }

    auto sortingFolders = sortPulled<FolderItems, PulledFolder>(
        *m_notes, result.folders, pendingFolders, conflictedFolderList, newCursor);
    Sorted<PulledFolder> folders = co_await std::move(sortingFolders);
    ensureLive(run);
    newCursor = folders.cursor;
    for (const auto& change : folders.changes) {
        touched.folderIds << change.id;
    }
    for (const auto& tombstone : result.folderTombstones) {
        touched.folderIds << tombstone.folderId;
    }
    const bool conflict = notes.conflict || folders.conflict;
    auto storingFolders = m_notes->applyPulledFolders(std::move(folders.changes));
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

    m_lastPulledRows = std::move(touched);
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
