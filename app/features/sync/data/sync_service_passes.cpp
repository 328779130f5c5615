// The push and pull passes of SyncService.
#include "features/sync/data/sync_service.h"

#include "core/storage/image_repository.h"
#include "core/utils/exceptions.h"
#include "features/notes/data/note_repository.h"
#include "features/sync/data/push_answer.h"
#include "features/sync/data/sync_item_opening.h"
#include "features/sync/data/sync_log.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <functional>
#include <type_traits>
#include <utility>

namespace varnel {

namespace {

void logIgnored(int ignored)
{
    if (ignored > 0) {
        syncDebugLine(
            QStringLiteral("[sync] push: ignored %1 answered ids that were not sent").arg(ignored));
    }
}

/// The ids of the notes and folders in conflict, as the conflict marks show them.
QCoro::Task<std::pair<QSet<QString>, QSet<QString>>>
readConflictMarks(std::shared_ptr<NoteRepository> notes)
{
    auto reading = notes->getConflictedIds();
    const PendingConflicts conflicts = co_await std::move(reading);
    co_return std::pair{QSet<QString>(conflicts.noteIds.begin(), conflicts.noteIds.end()),
                        QSet<QString>(conflicts.folderIds.begin(), conflicts.folderIds.end())};
}

// What differs between notes and folders in a pass: where the record holds the item, where the
// server's answer names it, the calls that seal and open its blob, when two versions are the same
// and how an accepted version is marked.

struct NoteItems {
    static constexpr auto item = &PendingNoteRecord::note;
    static constexpr auto serverId = &ServerNote::noteId;
    static constexpr auto seal = &NoteRepository::sealNoteBlob;
    static constexpr auto open = &NoteRepository::openNoteBlob;
    static constexpr auto openPulled = &NoteRepository::openPulledNoteBlob;
    static constexpr const char* name = "note";
    static bool same(const NoteEntity& a, const NoteEntity& b)
    {
        return a.title == b.title && a.contentJson == b.contentJson && a.folderId == b.folderId &&
               a.isPinned == b.isPinned;
    }
    static void accept(PushOutcomeWrite& outcome, const PendingNoteRecord& record,
                       qint64 serverTime)
    {
        outcome.acceptedNotes.push_back(acceptedVersion(record, serverTime));
    }
};

struct FolderItems {
    static constexpr auto item = &PendingFolderRecord::folder;
    static constexpr auto serverId = &ServerFolder::folderId;
    static constexpr auto seal = &NoteRepository::sealFolderBlob;
    static constexpr auto open = &NoteRepository::openFolderBlob;
    static PulledFolder openPulled(const NoteRepository& notes, const QString& id,
                                   qint64 serverTime, QByteArray blob, const WipedBytes& key)
    {
        return {id, serverTime, notes.openFolderBlob(id, blob, key)};
    }
    static constexpr const char* name = "folder";
    static bool same(const FolderEntity& a, const FolderEntity& b)
    {
        return a.name == b.name && a.parentId == b.parentId && a.sortOrder == b.sortOrder;
    }
    static void accept(PushOutcomeWrite& outcome, const PendingFolderRecord& record,
                       qint64 serverTime)
    {
        outcome.acceptedFolders.push_back(acceptedVersion(record, serverTime));
    }
};

/// What a push sends of one kind: the request's items and, by id, the blob each carries.
template <typename Push> struct Sealed {
    std::vector<Push> items;
    QHash<QString, QByteArray> sent;
};

/// Seals the pending items with one read of the key.
template <typename Kind, typename Push, typename Record>
Sealed<Push> sealPending(const NoteRepository& notes, const std::vector<Record>& records)
{
    Sealed<Push> sealed;
    if (records.empty()) {
        return sealed;
    }
    sealed.items.reserve(records.size());
    const WipedBytes key = notes.batchKey();
    for (const Record& record : records) {
        const auto& item = record.*Kind::item;
        QByteArray blob = std::invoke(Kind::seal, notes, item, key);
        sealed.sent.insert(item.id, blob);
        sealed.items.push_back({item.id, std::move(blob), record.lastSyncedServerUpdatedAt});
    }
    return sealed;
}

/// Opens a blob with the batch's key; none when it does not open (why, in `reason`).
template <typename Kind, typename Entity>
std::optional<Entity> tryOpen(const NoteRepository& notes, const QString& id, QByteArray blob,
                              const WipedBytes& key, QString* reason = nullptr)
{
    return openIfItOpens([&] { return std::invoke(Kind::open, notes, id, std::move(blob), key); },
                         reason);
}

/// What a pull takes of one kind, and the newest server time among what it read.
template <typename Pulled, typename Record> struct Sorted {
    std::vector<Pulled> changes;
    /// Pending items whose newer server copy is this device's own earlier upload (a push whose
    /// answer was lost), with the server time of that copy.
    std::vector<std::pair<const Record*, qint64>> ownUploads;
    /// Items whose blob does not open: set aside, with the reason.
    std::vector<std::pair<QString, QString>> unopened;
    std::size_t opened = 0;
    qint64 cursor = 0;
    bool conflict = false;
};

/// Sorts the pulled items of one kind against this device's: an item in conflict is passed
/// over, one not pending here is opened and taken, and a pending one whose server version is
/// newer than the one it was based on becomes a conflict, unless that version opens to the
/// very item pending here. A blob that does not open is set aside, pending here or not (a
/// conflict with a server copy nobody can open could never be settled); the cursor passes it
/// all the same, so that one bad item never stops every later pull. Each blob is dropped once
/// read.
template <typename Kind, typename Pulled, typename Server, typename Record>
Sorted<Pulled, Record> sortPulled(const NoteRepository& notes, std::vector<Server>& items,
                                  const QHash<QString, const Record*>& pendingById,
                                  const QSet<QString>& conflicted, qint64 cursor)
{
    using Entity = std::remove_cvref_t<decltype(std::declval<Record>().*Kind::item)>;
    Sorted<Pulled, Record> sorted;
    sorted.cursor = cursor;
    if (items.empty()) {
        return sorted;
    }
    const WipedBytes key = notes.batchKey();
    for (Server& item : items) {
        QByteArray blob = std::exchange(item.blob, QByteArray());
        const QString& id = item.*Kind::serverId;
        sorted.cursor = std::max(sorted.cursor, item.serverUpdatedAt);
        if (conflicted.contains(id)) {
            continue;
        }
        const auto found = pendingById.constFind(id);
        if (found == pendingById.constEnd()) {
            QString reason;
            auto change = openIfItOpens(
                [&] {
                    return std::invoke(Kind::openPulled, notes, id, item.serverUpdatedAt,
                                       std::move(blob), key);
                },
                &reason);
            if (!change) {
                sorted.unopened.emplace_back(id, reason);
                continue;
            }
            ++sorted.opened;
            sorted.changes.push_back(std::move(*change));
            continue;
        }
        const Record& record = **found;
        const auto& basedOn = record.lastSyncedServerUpdatedAt;
        if (basedOn && *basedOn >= item.serverUpdatedAt) {
            continue;
        }
        QString reason;
        const auto server = tryOpen<Kind, Entity>(notes, id, std::move(blob), key, &reason);
        if (!server) {
            // The local change waits for its push, whose answer settles it.
            sorted.unopened.emplace_back(id, reason);
            continue;
        }
        if (Kind::same(*server, record.*Kind::item)) {
            sorted.ownUploads.emplace_back(&record, item.serverUpdatedAt);
            continue;
        }
        sorted.changes.push_back({id, item.serverUpdatedAt, std::nullopt});
        sorted.conflict = true;
    }
    return sorted;
}

/// What the server copies of a push answer's conflicts say of one kind.
struct ConflictCopies {
    /// The copy opens to the very item sent: the server holds it from an earlier send whose
    /// answer was lost.
    QSet<QString> own;
    /// The copy does not open (an empty one among them): the item is gone from the server.
    std::vector<std::pair<QString, QString>> gone;
};

template <typename Kind, typename Conflict, typename Record>
ConflictCopies
readConflictCopies(const NoteRepository& notes, const std::vector<Conflict>& conflicts,
                   QString Conflict::*conflictId, const QHash<QString, const Record*>& sent)
{
    using Entity = std::remove_cvref_t<decltype(std::declval<Record>().*Kind::item)>;
    ConflictCopies copies;
    if (conflicts.empty()) {
        return copies;
    }
    const WipedBytes key = notes.batchKey();
    for (const Conflict& conflict : conflicts) {
        const QString& id = conflict.*conflictId;
        const Record* record = sent.value(id);
        if (record == nullptr) {
            continue;
        }
        QString reason;
        const auto server = tryOpen<Kind, Entity>(notes, id, conflict.blob, key, &reason);
        if (!server) {
            copies.gone.emplace_back(id, reason);
        } else if (Kind::same(*server, record->*Kind::item)) {
            copies.own.insert(id);
        }
    }
    return copies;
}

/// Drops from the answer's conflicts the items that are gone from the server, and logs them.
void takeOutGone(PushAnswer& answer, const ConflictCopies& copies, const char* what)
{
    for (const auto& [id, reason] : copies.gone) {
        answer.conflicts.removeAll(id);
        syncDebugLine(QStringLiteral("[sync] push: %1 %2 is gone from the server (its copy does "
                                     "not open: %3)")
                          .arg(QLatin1String(what), id, reason));
    }
}

template <typename Kind, typename Record>
QHash<QString, const Record*> recordsById(const std::vector<Record>& records)
{
    QHash<QString, const Record*> byId;
    for (const Record& record : records) {
        byId.insert((record.*Kind::item).id, &record);
    }
    return byId;
}

template <typename Kind, typename Pulled, typename Record>
void logUnopened(const Sorted<Pulled, Record>& sorted)
{
    for (const auto& [id, reason] : sorted.unopened) {
        syncDebugLine(QStringLiteral("[sync] pull: set aside %1 %2, which does not open: %3")
                          .arg(QLatin1String(Kind::name), id, reason));
    }
}

/// One group of a pull's answer, sorted against this device's items and ready to store.
struct SortedGroup {
    Sorted<PulledNote, PendingNoteRecord> notes;
    Sorted<PulledFolder, PendingFolderRecord> folders;
    std::vector<ServerImageMeta> images;
    std::vector<ServerImageTombstone> imageTombstones;
};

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

    // The version each item was read at: only that version may be marked synced.
    const auto remembered = recordsById<NoteItems>(notes);
    const auto rememberedFolders = recordsById<FolderItems>(folders);
    Sealed<PushNote> sentNotes = sealPending<NoteItems, PushNote>(*m_notes, notes);
    Sealed<PushFolder> sentFolders = sealPending<FolderItems, PushFolder>(*m_notes, folders);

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

    const ConflictCopies noteCopies = readConflictCopies<NoteItems>(
        *m_notes, result.conflicts, &ServerConflict::noteId, remembered);
    const ConflictCopies folderCopies = readConflictCopies<FolderItems>(
        *m_notes, result.folderConflicts, &ServerFolderConflict::folderId, rememberedFolders);
    ensureLive(run);
    PushAnswer noteAnswer =
        readPushAnswer(sentNotes.sent, result.accepted, result.conflicts, &AcceptedNote::noteId,
                       &ServerConflict::noteId, noteCopies.own);
    PushAnswer folderAnswer = readPushAnswer(sentFolders.sent, result.acceptedFolders,
                                             result.folderConflicts, &AcceptedFolder::folderId,
                                             &ServerFolderConflict::folderId, folderCopies.own);
    logIgnored(noteAnswer.ignored + folderAnswer.ignored);
    takeOutGone(noteAnswer, noteCopies, "note");
    takeOutGone(folderAnswer, folderCopies, "folder");

    PushOutcomeWrite outcome;
    for (const auto& [id, serverTime] : noteAnswer.accepted) {
        NoteItems::accept(outcome, *remembered.value(id), serverTime);
    }
    outcome.conflictedNotes = noteAnswer.conflicts;
    for (const auto& row : tombstones) {
        outcome.sentNoteTombstones << row.noteId;
    }
    for (const auto& [id, serverTime] : folderAnswer.accepted) {
        FolderItems::accept(outcome, *rememberedFolders.value(id), serverTime);
    }
    outcome.conflictedFolders = folderAnswer.conflicts;
    for (const auto& row : folderTombstones) {
        outcome.sentFolderTombstones << row.folderId;
    }
    for (const auto& row : imageTombstones) {
        outcome.sentImageTombstones << row.imageId;
    }
    // The views reload for the conflicts only when this push raised or settled one: a push of
    // plain edits leaves the tree as it is.
    auto readingConflicts = readConflictMarks(m_notes);
    const auto conflictsBefore = co_await std::move(readingConflicts);
    auto storing = m_notes->applyPushOutcome(std::move(outcome));
    co_await std::move(storing);
    ensureLive(run);
    // What the server no longer holds goes here too, as a pulled deletion would take it: the
    // local text of a note lives on as a new note, which the next push sends.
    auto takingGone = takeGoneFromServer(run, noteCopies.gone, folderCopies.gone);
    const bool tookGone = co_await std::move(takingGone);
    auto rereadingConflicts = readConflictMarks(m_notes);
    const auto conflictsAfter = co_await std::move(rereadingConflicts);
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
    if (conflictsAfter != conflictsBefore || tookGone) {
        notify(onConflictStateChanged);
    }
}

QCoro::Task<bool>
SyncService::takeGoneFromServer(const Run& run,
                                const std::vector<std::pair<QString, QString>>& notes,
                                const std::vector<std::pair<QString, QString>>& folders)
{
    if (notes.empty() && folders.empty()) {
        co_return false;
    }
    QStringList noteIds;
    for (const auto& [id, reason] : notes) {
        noteIds << id;
    }
    auto deleting = m_notes->applyPulledTombstones(noteIds, copyTitles());
    const QStringList kept = co_await std::move(deleting);
    ensureLive(run);
    m_keptDeletedNotes += kept.size();
    for (const auto& [id, reason] : folders) {
        auto deletingFolder = m_notes->deleteFolder(id, false);
        co_await std::move(deletingFolder);
        ensureLive(run);
    }
    co_return true;
}

std::function<QString(QString)> SyncService::copyTitles() const
{
    const qint64 copiedAt = now();
    return [copiedAt](QString title) {
        return conflictCopyTitle(title, QDateTime::fromMSecsSinceEpoch(copiedAt));
    };
}

QCoro::Task<void> SyncService::pull(bool notifySuccess, bool strictOpen)
{
    const Run run = begin();
    co_await ensureToken(run);

    auto readingCursor = m_secureStorage->getLastSyncCursor();
    const qint64 cursor = co_await std::move(readingCursor);
    ensureLive(run);
    syncDebugLine(QStringLiteral("[sync] pull start (cursor=%1)").arg(cursor));
    auto opening = m_client->openPull(cursor);
    const std::unique_ptr<PullAnswerStream> stream = co_await std::move(opening);
    ensureLive(run);
    stream->setGroupLimits(m_pullGroupEntries, m_pullGroupBlobBytes);

    auto readingNotes = m_notes->getPendingNotesForSync();
    const auto pendingNotes = co_await std::move(readingNotes);
    auto readingFolders = m_notes->getPendingFoldersForSync();
    const auto pendingFolders = co_await std::move(readingFolders);
    auto readingConflicts = m_notes->getConflictedIds();
    const PendingConflicts conflicted = co_await std::move(readingConflicts);
    const QStringList& conflictedNoteList = conflicted.noteIds;
    const QStringList& conflictedFolderList = conflicted.folderIds;
    ensureLive(run);
    const auto pendingNotesById = recordsById<NoteItems>(pendingNotes);
    const auto pendingFoldersById = recordsById<FolderItems>(pendingFolders);
    const QSet<QString> conflictedNotes(conflictedNoteList.begin(), conflictedNoteList.end());
    const QSet<QString> conflictedFolders(conflictedFolderList.begin(), conflictedFolderList.end());

    // Each group is stored as it arrives, and the cursor moves only once the whole answer is in:
    // a pass that breaks off (a cut connection, a malformed entry, a lock) is asked again from
    // the old cursor, and storing the same versions again changes nothing. The deletions wait
    // for the whole answer (they are ids only) and then go as one batch, the notes' before the
    // folders', as they always have: a folder's deletion moves its notes, and a note it moved
    // must already be gone if it was deleted too. A registration's pull stores nothing until an
    // item has opened (the key is the account's): the groups before it wait, without their
    // blobs.
    qint64 newCursor = cursor;
    bool conflict = false;
    bool keyProven = !strictOpen;
    std::size_t unopened = 0;
    std::size_t noteCount = 0;
    std::size_t folderCount = 0;
    std::size_t imageCount = 0;
    // The items set aside on this pass; the engine's count of them changes once it is done.
    QSet<QString> setAside;
    PulledRowIds touched;
    std::vector<SortedGroup> ready;
    std::vector<ServerTombstone> tombstones;
    std::vector<ServerFolderTombstone> folderTombstones;
    bool ended = false;
    while (!ended) {
        auto reading = stream->next();
        std::optional<PullResult> group = co_await std::move(reading);
        ensureLive(run);
        if (group) {
            noteCount += group->notes.size();
            folderCount += group->folders.size();
            imageCount += group->images.size();
            tombstones.insert(tombstones.end(), group->tombstones.begin(), group->tombstones.end());
            folderTombstones.insert(folderTombstones.end(), group->folderTombstones.begin(),
                                    group->folderTombstones.end());
            SortedGroup sorted{
                sortPulled<NoteItems, PulledNote>(*m_notes, group->notes, pendingNotesById,
                                                  conflictedNotes, newCursor),
                sortPulled<FolderItems, PulledFolder>(*m_notes, group->folders, pendingFoldersById,
                                                      conflictedFolders, newCursor),
                std::move(group->images), std::move(group->imageTombstones)};
            newCursor = std::max(sorted.notes.cursor, sorted.folders.cursor);
            unopened += sorted.notes.unopened.size() + sorted.folders.unopened.size();
            keyProven = keyProven || sorted.notes.opened + sorted.folders.opened > 0;
            ready.push_back(std::move(sorted));
        } else {
            ended = true;
            if (!keyProven && unopened > 0) {
                // Nothing of the account opens here: the server's items are under another key.
                throw DecryptionException();
            }
        }
        if (!keyProven && !ended) {
            continue;
        }
        for (SortedGroup& sorted : ready) {
            logUnopened<NoteItems>(sorted.notes);
            logUnopened<FolderItems>(sorted.folders);
            for (const auto& [id, reason] : sorted.notes.unopened) {
                setAside.insert(id);
            }
            for (const auto& [id, reason] : sorted.folders.unopened) {
                setAside.insert(id);
            }
            conflict = conflict || sorted.notes.conflict || sorted.folders.conflict;
            for (const auto& change : sorted.notes.changes) {
                touched.noteIds << change.id;
            }
            for (const auto& change : sorted.folders.changes) {
                touched.folderIds << change.id;
            }
            auto storingNotes = m_notes->applyPulledNotes(std::move(sorted.notes.changes));
            co_await std::move(storingNotes);
            ensureLive(run);

            // A push whose answer was lost: what the server holds is this device's own upload.
            PushOutcomeWrite ownUploads;
            for (const auto& [record, serverTime] : sorted.notes.ownUploads) {
                NoteItems::accept(ownUploads, *record, serverTime);
            }
            for (const auto& [record, serverTime] : sorted.folders.ownUploads) {
                FolderItems::accept(ownUploads, *record, serverTime);
            }
            const std::size_t ownCount =
                sorted.notes.ownUploads.size() + sorted.folders.ownUploads.size();
            if (ownCount > 0) {
                auto marking = m_notes->applyPushOutcome(std::move(ownUploads));
                co_await std::move(marking);
                ensureLive(run);
                syncDebugLine(QStringLiteral("[sync] pull: %1 pending items were already on the "
                                             "server as sent")
                                  .arg(ownCount));
            }

            auto storingFolders = m_notes->applyPulledFolders(std::move(sorted.folders.changes));
            co_await std::move(storingFolders);
            ensureLive(run);

            for (const auto& image : sorted.images) {
                newCursor = std::max(newCursor, image.serverUpdatedAt);
            }
            for (const auto& tombstone : sorted.imageTombstones) {
                // The store ignores an id that is not one of its own (a server id never becomes
                // a path outside the images folder).
                auto deleting = m_images->deleteImageFromServer(tombstone.imageId);
                co_await std::move(deleting);
                ensureLive(run);
                newCursor = std::max(newCursor, tombstone.deletedAt);
            }
        }
        ready.clear();
    }

    QStringList deletedIds;
    for (const auto& tombstone : tombstones) {
        deletedIds << tombstone.noteId;
        newCursor = std::max(newCursor, tombstone.deletedAt);
    }
    touched.noteIds << deletedIds;
    auto deleting = m_notes->applyPulledTombstones(deletedIds, copyTitles());
    const QStringList kept = co_await std::move(deleting);
    ensureLive(run);
    for (const QString& id : kept) {
        syncDebugLine(QStringLiteral("[sync] pull: note %1 was deleted on another device; its "
                                     "unsynced local text is kept as a new note")
                          .arg(id));
    }
    m_keptDeletedNotes += kept.size();
    // The kept texts became notes of their own under new ids.
    touched.wholeVault = !kept.isEmpty();
    for (const auto& tombstone : folderTombstones) {
        touched.folderIds << tombstone.folderId;
        auto deletingFolder = m_notes->deleteFolder(tombstone.folderId, false);
        co_await std::move(deletingFolder);
        ensureLive(run);
        newCursor = std::max(newCursor, tombstone.deletedAt);
    }

    if (cursor == 0) {
        // A pull from the start sees every item: what it sets aside is all there is.
        m_unopenedItems.clear();
    }
    m_unopenedItems.unite(setAside);
    // An item set aside earlier that opens now, or is deleted, is no longer set aside.
    for (const QString& id : std::as_const(touched.noteIds)) {
        m_unopenedItems.remove(id);
    }
    for (const QString& id : std::as_const(touched.folderIds)) {
        m_unopenedItems.remove(id);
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
    count(noteCount, " notes");
    count(tombstones.size(), " note tombstones");
    count(folderCount, " folders");
    count(folderTombstones.size(), " folder tombstones");
    count(imageCount, " images");
    if (unopened > 0) {
        parts << QString::number(unopened) + QStringLiteral(" set aside");
    }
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
