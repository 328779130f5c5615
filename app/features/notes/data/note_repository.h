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
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <cstdint>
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
    bool operator==(const PendingFolderRecord&) const = default;
};

/// A pulled note: stored as synced with its server time (`note` given), or marked in conflict.
struct PulledNote {
    QString id;
    std::int64_t serverUpdatedAt = 0;
    std::optional<NoteEntity> note;
};

struct PulledFolder {
    QString id;
    std::int64_t serverUpdatedAt = 0;
    std::optional<FolderEntity> folder;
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
    QCoro::Task<std::optional<NoteEntity>> getNoteById(QString id);
    /// Pinned first, then newest first. With a folder id only the notes directly in it. Fails as
    /// a whole when one row does not decrypt.
    QCoro::Task<std::vector<NoteEntity>>
    getAllNotes(std::optional<QString> folderId = std::nullopt);
    /// All notes for a blank query; otherwise the hits in the search order.
    QCoro::Task<std::vector<NoteEntity>> searchNotes(QString query);
    /// Changes title, update time and sync status only; gives the caller's note retitled.
    QCoro::Task<NoteEntity> renameNote(NoteEntity note, QString title);
    QCoro::Task<void> moveNoteToFolder(QString noteId, std::optional<QString> folderId);
    QCoro::Task<NoteEntity> togglePinned(NoteEntity note);
    /// Deletes row, index entry and links, then the note's images that no remaining note
    /// shows, then (by default) records a tombstone.
    QCoro::Task<void> deleteNote(QString noteId, bool recordTombstone = true);

    // Folders.
    QCoro::Task<FolderEntity> createFolder(std::optional<QString> parentId = std::nullopt);
    QCoro::Task<std::vector<FolderEntity>> getAllFolders();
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
    /// Stores the server's version as "synced" with its server time; conflict state kept.
    QCoro::Task<void> importSyncNote(NoteEntity note, std::int64_t serverUpdatedAt);
    QCoro::Task<void> importSyncFolder(FolderEntity folder, std::int64_t serverUpdatedAt);
    /// A pull's notes in the order given, in batched transactions: each stored as
    /// `importSyncNote` stores it unless its row has turned pending since the pull read it (that
    /// edit is kept), or marked in conflict; the stored ones are then indexed and linked.
    QCoro::Task<void> applyPulledNotes(std::vector<PulledNote> changes);
    QCoro::Task<void> applyPulledFolders(std::vector<PulledFolder> changes);
    /// See `AppDatabase::applyPushOutcome`.
    QCoro::Task<QStringList> applyPushOutcome(PushOutcomeWrite outcome);
    QCoro::Task<void> markNoteSynced(QString noteId, std::int64_t serverUpdatedAt);
    QCoro::Task<void> markFolderSynced(QString folderId, std::int64_t serverUpdatedAt);
    QCoro::Task<void> setNoteConflictState(QString noteId, std::int64_t state);
    QCoro::Task<void> setFolderConflictState(QString folderId, std::int64_t state);
    QCoro::Task<QStringList> getConflictedNoteIds();
    QCoro::Task<QStringList> getConflictedFolderIds();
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
    FoldersCompanion folderCompanion(const FolderEntity& folder, const QString& syncStatus) const;

    QCoro::Task<void> _saveNote(NoteEntity note);
    QCoro::Task<void> _saveFolder(FolderEntity folder);
    QCoro::Task<void> indexAndLink(NoteEntity note);
    QCoro::Task<NoteEntity> _decryptNote(Note row);
    /// The same with the key read once for a whole list; the live key is still checked before
    /// each field, so a lock part-way through stops the list as it stops single reads.
    QCoro::Task<NoteEntity> _decryptNote(Note row, std::shared_ptr<const WipedBytes> keyBytes);
    FolderEntity _decryptFolder(const Folder& row, const WipedBytes& keyBytes) const;
    QCoro::Task<FolderEntity> findFolder(QString folderId);

    std::shared_ptr<AppDatabase> m_db;
    std::shared_ptr<SearchCacheDatabase> m_search;
    std::shared_ptr<CryptoService> m_crypto;
    std::shared_ptr<ImageRepository> m_images;
    MasterKeyGetter m_masterKey;
    UuidGenerator m_uuid;
};

/// The repository over the open databases; made anew whenever one of its four sources
/// changes, with a master-key getter that asks `masterKeyGetterProvider` at each call.
extern const ProviderKey<std::shared_ptr<NoteRepository>> noteRepositoryProvider;

} // namespace varnel
