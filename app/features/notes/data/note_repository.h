#pragma once

#include "core/crypto/crypto_service.h"
#include "core/providers/provider_container.h"
#include "core/storage/app_database.h"
#include "core/storage/image_repository.h"
#include "core/storage/master_key_getter.h"
#include "core/storage/search_cache_database.h"
#include "core/storage/sql/watch_stream.h"
#include "features/notes/data/note_import_group.h"
#include "features/notes/domain/folder_entity.h"
#include "features/notes/domain/note_entity.h"

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace varnel {

/// A pending note for the sync push, with the server time of the version it was based on and
/// the two blobs of the row it was read from (the push marks the note synced only while the
/// row still holds them).
struct PendingNoteRecord {
    NoteEntity note;
    std::optional<std::int64_t> lastSyncedServerUpdatedAt;
    QByteArray encryptedTitle;
    QByteArray encryptedContent;
    bool operator==(const PendingNoteRecord&) const = default;
};

struct PendingFolderRecord {
    FolderEntity folder;
    std::optional<std::int64_t> lastSyncedServerUpdatedAt;
    /// The name blob of the row it was read from (every save of a folder seals it anew).
    QByteArray encryptedName;
    bool operator==(const PendingFolderRecord&) const = default;
};

/// The version a record was read at, as the push marks it once the server has accepted it.
inline PushOutcomeWrite::AcceptedNote acceptedVersion(const PendingNoteRecord& record,
                                                      std::int64_t serverUpdatedAt)
{
    return {record.note.id, serverUpdatedAt, record.note.updatedAt.value_or(QDateTime()),
            record.encryptedTitle, record.encryptedContent};
}

inline PushOutcomeWrite::AcceptedFolder acceptedVersion(const PendingFolderRecord& record,
                                                        std::int64_t serverUpdatedAt)
{
    return {record.folder.id, serverUpdatedAt, record.encryptedName};
}

/// A pulled note: stored as synced with its server time (`note` given), or marked in conflict.
struct PulledNote {
    QString id;
    std::int64_t serverUpdatedAt = 0;
    std::optional<NoteEntity> note;
    /// The document of `note` as UTF-8, when `note->contentJson` is left empty for it: a note
    /// pulled from its blob is sealed and indexed from the bytes it came as.
    QByteArray content;
};

struct PulledFolder {
    QString id;
    std::int64_t serverUpdatedAt = 0;
    std::optional<FolderEntity> folder;
};

/// Notes as a list shows them: every field but the document (`contentJson` stays empty). A
/// row whose title does not open is listed with an empty title and its id in `unreadable`.
struct NoteSummaries {
    std::vector<NoteEntity> notes;
    QSet<QString> unreadable;
};

/// Every note as the tree lists it, without its body or creation time, in the order of
/// `getAllNotes`; a note whose title does not open has an empty title and its id in
/// `unreadable`.
struct NoteListing {
    struct Item {
        QString id;
        QString title;
        std::optional<QString> folderId;
        bool isPinned = false;
        /// Milliseconds since the epoch, whole seconds as stored.
        qint64 updatedMs = 0;
    };
    std::vector<Item> notes;
    QSet<QString> unreadable;
};

/// Folders as a list shows them; a row whose name does not open is listed with an empty name
/// and its id in `unreadable`.
struct FolderSummaries {
    std::vector<FolderEntity> folders;
    QSet<QString> unreadable;
};

/// The image ids the vault's notes show, read from every note that opens. `complete` is false
/// when some note did not open: then no image counts as unused.
struct ImageReferences {
    QSet<QString> ids;
    bool complete = true;

    /// Those of `candidates` that no note shows, in their order; none unless `complete`.
    [[nodiscard]] QStringList unusedOf(const QStringList& candidates) const;
};

/// Whether a failure is that of a row that does not open (altered or misplaced ciphertext,
/// text that is not UTF-8), as opposed to a locked vault or a closed database.
[[nodiscard]] bool isUnopenableRow(const std::exception_ptr& failure);

/// What an editor's save stored: the note as stored, and whether it went into conflict because
/// another device's version had been stored under the editor meanwhile.
struct EditedNoteSave {
    NoteEntity note;
    bool conflicted = false;
    /// Another device deleted the note under the editor: the edit went into a note of its own,
    /// `note` (a new pending note titled as conflict copies are, or the one a pull already kept
    /// the note's unsynced text in), and this is the id of the deleted note.
    std::optional<QString> keptFor;
    /// Nothing was stored: the note was deleted on this device, or (a title alone) its row is
    /// gone; a save of the whole note keeps what was typed.
    bool dropped = false;
};

/// A note's plain title and document as UTF-8 text (checked strictly, a leading byte-order
/// mark dropped as decoding drops it), wiped when it goes.
class OpenedNoteText
{
public:
    OpenedNoteText(QByteArray title, QByteArray content);
    OpenedNoteText(const OpenedNoteText&) = delete;
    OpenedNoteText& operator=(const OpenedNoteText&) = delete;
    ~OpenedNoteText();

    QByteArrayView title() const { return textOf(m_title); }
    QByteArrayView content() const { return textOf(m_content); }

private:
    static QByteArrayView textOf(const QByteArray& plain);

    QByteArray m_title;
    QByteArray m_content;
};

/// The one gateway to notes and folders: encrypts each text field as its own blob bound to the
/// row id, writes the notes database first and the search index and links after, records
/// tombstones and removes a deleted note's images. Keeps no key and no cache.
class NoteRepository : public std::enable_shared_from_this<NoteRepository>
{
public:
    using UuidGenerator = std::function<QString()>;

    NoteRepository(std::shared_ptr<AppDatabase> db, std::shared_ptr<SearchCacheDatabase> search,
                   std::shared_ptr<CryptoService> crypto, std::shared_ptr<ImageRepository> images,
                   MasterKeyGetter masterKey, UuidGenerator uuid = {});

    // Notes.
    QCoro::Task<NoteEntity> createNote(QString title, QString contentJson,
                                       std::optional<QString> folderId = std::nullopt);
    /// Stores the whole note with a new update time; a note whose row is gone is written anew.
    QCoro::Task<NoteEntity> updateNote(NoteEntity note);
    /// `updateNote` for an editor whose editing began on the version stored at `readUpdatedAt`.
    /// When a pull has stored another device's version since, the edit does not silently win:
    /// it is stored in conflict, with the server's version left to the conflict view. When
    /// another device has deleted the note, the edit is never written under the deleted id: it
    /// goes into the note that keeps the deleted note's text (`keptCopyOf`), or into a new one
    /// titled `copyTitle(title)`. A note deleted on this device stores nothing.
    QCoro::Task<EditedNoteSave> saveEditedNote(NoteEntity note, QDateTime readUpdatedAt,
                                               std::function<QString(QString)> copyTitle);
    QCoro::Task<std::optional<NoteEntity>> getNoteById(QString id);
    /// Pinned first, then newest first. With a folder id only the notes directly in it. Fails as
    /// a whole when one row does not decrypt.
    QCoro::Task<std::vector<NoteEntity>>
    getAllNotes(std::optional<QString> folderId = std::nullopt);
    /// All notes for a blank query; otherwise the hits in the search order.
    QCoro::Task<std::vector<NoteEntity>> searchNotes(QString query);
    /// What the notes tree lists, in the order of `getAllNotes`: no note body is read or
    /// decrypted, and a row that does not open is listed as unreadable (logged with its id)
    /// instead of failing the list.
    QCoro::Task<NoteSummaries> getNoteSummaries();
    /// What `getNoteSummaries` gives the tree, without making a date-time per note.
    QCoro::Task<NoteListing> getNoteListing();
    /// The summary of one note (none when it has no row).
    QCoro::Task<NoteSummaries> getNoteSummaryById(QString id);
    /// `searchNotes` as summaries: the hits come from the search index, so no body is read.
    QCoro::Task<NoteSummaries> searchNoteSummaries(QString query);
    /// The image references of every note but those `leaving`; a note that does not open is
    /// skipped (logged) and makes the answer incomplete.
    QCoro::Task<ImageReferences> getImageReferences(QSet<QString> leaving = {});
    /// Changes title, update time and sync status only; gives the caller's note retitled.
    QCoro::Task<NoteEntity> renameNote(NoteEntity note, QString title);
    /// `renameNote` for an editor that read `note` as it was stored, with the rule of
    /// `saveEditedNote` for a version pulled since; a note whose row is gone is not renamed
    /// (`dropped`).
    QCoro::Task<EditedNoteSave> renameEditedNote(NoteEntity note, QString title);
    /// The note that keeps the text of a note another device deleted since the unlock (a pull's
    /// copy of unsynced text, or an editor's save after the deletion); none for any other id.
    [[nodiscard]] std::optional<QString> keptCopyOf(const QString& deletedId) const;
    QCoro::Task<void> moveNoteToFolder(QString noteId, std::optional<QString> folderId);
    QCoro::Task<NoteEntity> togglePinned(NoteEntity note);
    /// Deletes row, index entry and links, then the note's images that no remaining note
    /// shows, then (by default) records a tombstone.
    QCoro::Task<void> deleteNote(QString noteId, bool recordTombstone = true);

    // Folders.
    QCoro::Task<FolderEntity> createFolder(std::optional<QString> parentId = std::nullopt);
    QCoro::Task<std::vector<FolderEntity>> getAllFolders();
    /// `getAllFolders` for the tree: a row that does not open is listed as unreadable.
    QCoro::Task<FolderSummaries> getFolderSummaries();
    QCoro::Task<std::optional<FolderEntity>> getFolderById(QString id);
    /// StateError "No element" for an unknown id.
    QCoro::Task<FolderEntity> renameFolder(QString folderId, QString name);
    QCoro::Task<void> moveFolder(QString folderId, std::optional<QString> parentId);
    /// Moves the folder's notes to the root and its direct sub-folders to its parent (both as
    /// pending changes), deletes the row and (by default) records a tombstone.
    QCoro::Task<void> deleteFolder(QString folderId, bool recordTombstone = true);

    // Sync.
    /// Pending notes not in conflict, with their last server time.
    QCoro::Task<std::vector<PendingNoteRecord>> getPendingNotesForSync();
    QCoro::Task<std::vector<PendingFolderRecord>> getPendingFoldersForSync();
    QCoro::Task<std::vector<PendingNoteTombstone>> getPendingTombstones();
    QCoro::Task<std::vector<PendingFolderTombstone>> getPendingFolderTombstones();
    /// The encrypted JSON {"title","contentJson","folderId","isPinned","createdAt","updatedAt"}
    /// (times in milliseconds), bound to the note id.
    QCoro::Task<QByteArray> createSyncBlob(NoteEntity note);
    /// The encrypted JSON {"name","parentId","sortOrder","createdAt"}, bound to the folder id.
    QCoro::Task<QByteArray> createSyncBlobForFolder(FolderEntity folder);
    /// Opens a note blob; TypeError for a missing or mistyped member.
    QCoro::Task<NoteEntity> decryptSyncBlob(QString noteId, QByteArray blob);
    QCoro::Task<FolderEntity> decryptFolderSyncBlob(QString folderId, QByteArray blob);
    /// The key bytes for one batch of blobs, read once instead of once per blob (two page
    /// protection changes each); wiped when dropped. A state error while locked.
    [[nodiscard]] WipedBytes batchKey() const;
    // The blob calls above for a batch, with its key.
    [[nodiscard]] QByteArray sealNoteBlob(const NoteEntity& note, const WipedBytes& key) const;
    [[nodiscard]] QByteArray sealFolderBlob(const FolderEntity& folder,
                                            const WipedBytes& key) const;
    [[nodiscard]] NoteEntity openNoteBlob(const QString& noteId, QByteArray blob,
                                          const WipedBytes& key) const;
    /// The same for `applyPulledNotes`: the document is left as UTF-8 in `content`.
    [[nodiscard]] PulledNote openPulledNoteBlob(const QString& noteId, std::int64_t serverUpdatedAt,
                                                QByteArray blob, const WipedBytes& key) const;
    [[nodiscard]] FolderEntity openFolderBlob(const QString& folderId, const QByteArray& blob,
                                              const WipedBytes& key) const;
    /// Stores the server's version as "synced" with its server time; conflict state kept.
    QCoro::Task<void> importSyncNote(NoteEntity note, std::int64_t serverUpdatedAt);
    QCoro::Task<void> importSyncFolder(FolderEntity folder, std::int64_t serverUpdatedAt);
    /// A pull's notes in the order given, in batched transactions: each stored as
    /// `importSyncNote` stores it unless its row has turned pending since the pull read it (that
    /// edit is kept), or marked in conflict; the stored ones are then indexed and linked.
    QCoro::Task<void> applyPulledNotes(std::vector<PulledNote> changes);
    QCoro::Task<void> applyPulledFolders(std::vector<PulledFolder> changes);
    /// The server's note deletions of one pull, as one batch. A note that is pending or in
    /// conflict here is first kept as a new pending note titled `copyTitle(title)`: the deletion
    /// never takes an edit the server has not seen. Then the rows, index entries and links go,
    /// and the images that no remaining note shows, decided once for the whole batch. No
    /// tombstone is recorded. Gives the ids of the notes that were kept as copies.
    QCoro::Task<QStringList> applyPulledTombstones(QStringList noteIds,
                                                   std::function<QString(QString)> copyTitle);
    /// One note's or folder's record as the push reads it; none without a row.
    QCoro::Task<std::optional<PendingNoteRecord>> getNoteSyncRecord(QString noteId);
    QCoro::Task<std::optional<PendingFolderRecord>> getFolderSyncRecord(QString folderId);
    /// See `AppDatabase::applyPushOutcome`.
    QCoro::Task<QStringList> applyPushOutcome(PushOutcomeWrite outcome);
    QCoro::Task<void> markNoteSynced(QString noteId, std::int64_t serverUpdatedAt);
    QCoro::Task<void> markFolderSynced(QString folderId, std::int64_t serverUpdatedAt);
    QCoro::Task<void> setNoteConflictState(QString noteId, std::int64_t state);
    QCoro::Task<void> setFolderConflictState(QString folderId, std::int64_t state);
    QCoro::Task<QStringList> getConflictedNoteIds();
    QCoro::Task<QStringList> getConflictedFolderIds();
    /// Both lists above in one read.
    QCoro::Task<PendingConflicts> getConflictedIds();
    QCoro::Task<std::int64_t> getPendingConflictCount();
    /// The note's conflict state now and after every change of the notes table; none while
    /// the note has no row.
    WatchStream<std::optional<std::int64_t>> watchNoteConflictState(QString noteId) const;

    // Import.
    /// Stores the entity as it comes ("pending"), indexes and links it.
    QCoro::Task<void> importNote(NoteEntity note);
    /// Imports many notes as `importNote` stores one, in groups: see NoteImportGroup.
    [[nodiscard]] std::unique_ptr<NoteImportGroup> startImportGroup() const;
    /// The master key's bytes for sealing notes off the interface thread; raises as a key read
    /// does while locked.
    [[nodiscard]] std::shared_ptr<const WipedBytes> importKey() const;
    /// A note for an import group, `content` being its document JSON as UTF-8 (the note's own
    /// `contentJson` is not read): sealed as `importNote` seals it ("pending", a missing time
    /// becomes now), with its index row and links. Safe on any thread.
    [[nodiscard]] NoteImportGroup::Note sealImportedNote(const NoteEntity& note, QByteArray content,
                                                         const WipedBytes& key) const;
    QCoro::Task<void> importFolder(FolderEntity folder);
    /// A "pending" copy under a new id with the given title and a new update time.
    QCoro::Task<NoteEntity> duplicateNoteForConflict(NoteEntity note, QString title);

    /// Every note in the order of `getAllNotes`, without reading a note.
    QCoro::Task<NoteKeys> getNoteKeysInListingOrder();
    /// See `AppDatabase::getNoteGroup`: the rows as stored, to be opened with `openNoteRow`.
    QCoro::Task<NoteRowGroup> getNoteGroup(NoteKeys keys, qsizetype from, qsizetype byteBudget);
    /// See `AppDatabase::getStoredNoteGroup`: only the id and the sealed document of each row.
    QCoro::Task<StoredNoteGroup> getStoredNoteGroup(qint64 afterRowid, qsizetype byteBudget);
    /// The title and document of a row of `getNoteGroup`, decrypted with key bytes from
    /// `batchKey` and checked as `getAllNotes` checks them, left as UTF-8. Safe on any thread:
    /// the caller checks the vault is still unlocked between groups.
    [[nodiscard]] OpenedNoteText openNoteRow(const SealedNoteRow& row, const WipedBytes& key) const;

    /// Decrypts rows read from the notes database all at once (interleaved at their yields),
    /// keeping the row order; when one fails, the rest still run to their end before the first
    /// error is raised.
    QCoro::Task<std::vector<NoteEntity>> decryptNotes(std::vector<Note> rows);

private:
    const SecureKey& _key() const;
    QByteArray encryptText(const QString& text, const QString& id) const;
    QString decryptText(const QByteArray& blob, const QString& id) const;
    QString decryptText(const QByteArray& blob, const QString& id,
                        const WipedBytes& keyBytes) const;
    NotesCompanion noteCompanion(const NoteEntity& note, const QString& syncStatus) const;
    /// The row of `note` with `content`, its document as UTF-8, sealed under `keyBytes`.
    NotesCompanion noteCompanion(const NoteEntity& note, const QByteArray& content,
                                 const QString& syncStatus, const WipedBytes& keyBytes) const;
    FoldersCompanion folderCompanion(const FolderEntity& folder, const QString& syncStatus) const;

    QCoro::Task<void> _saveNote(NoteEntity note);
    QCoro::Task<void> _saveFolder(FolderEntity folder);
    QCoro::Task<void> indexAndLink(NoteEntity note);
    QCoro::Task<NoteEntity> _decryptNote(Note row);
    /// The same with the key read once for a whole list; the live key is still checked before
    /// each field, so a lock part-way through stops the list as it stops single reads.
    NoteEntity decryptedNote(Note row, const WipedBytes& keyBytes) const;
    FolderEntity _decryptFolder(const Folder& row, const WipedBytes& keyBytes) const;
    /// The rows' titles, a yield now and then; rows that do not open are listed unreadable.
    QCoro::Task<NoteSummaries> summarise(std::vector<Note> rows);
    QCoro::Task<FolderEntity> findFolder(QString folderId);
    /// Of `candidates`, the image ids that no note but `leaving` shows. A row that does not
    /// open cannot prove an image unused: then none is given.
    QCoro::Task<QStringList> unreferencedImages(QStringList candidates, QSet<QString> leaving);
    /// Deletes the image files (with their tombstones); a failure is logged and the rest go.
    QCoro::Task<void> deleteImages(QStringList imageIds);
    /// The edit of a note another device deleted, kept as `saveEditedNote` says.
    QCoro::Task<EditedNoteSave> keepEditOfDeletedNote(NoteEntity note,
                                                      std::function<QString(QString)> copyTitle);

    std::shared_ptr<AppDatabase> m_db;
    std::shared_ptr<SearchCacheDatabase> m_search;
    std::shared_ptr<CryptoService> m_crypto;
    std::shared_ptr<ImageRepository> m_images;
    MasterKeyGetter m_masterKey;
    UuidGenerator m_uuid;
    /// Deleted note id to the id of the note that keeps its text.
    QHash<QString, QString> m_keptCopies;
};

/// The repository over the open databases; made anew whenever one of its four sources
/// changes, with a master-key getter that asks `masterKeyGetterProvider` at each call.
extern const ProviderKey<std::shared_ptr<NoteRepository>> noteRepositoryProvider;

} // namespace varnel
