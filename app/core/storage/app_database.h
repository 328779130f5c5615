#pragma once

#include "core/crypto/wiped_bytes.h"
#include "core/providers/provider_container.h"
#include "core/storage/database_options.h"
#include "core/storage/sql/watch_stream.h"
#include "core/storage/tables/app_database_base.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <optional>
#include <vector>

namespace varnel {

/// A pulled note or folder row: stored as synced with its server time (`row` given) unless the
/// local row has turned pending since it was read, or else marked in conflict (state 1).
template <typename Companion> struct PulledRowWrite {
    QString id;
    std::optional<Companion> row;
    std::int64_t serverUpdatedAt = 0;
};
using PulledNoteWrite = PulledRowWrite<NotesCompanion>;
using PulledFolderWrite = PulledRowWrite<FoldersCompanion>;

/// What a push stores once the server has answered.
struct PushOutcomeWrite {
    /// An accepted note with the version that was pushed, as the pending read gave it.
    struct AcceptedNote {
        QString id;
        std::int64_t serverUpdatedAt = 0;
        QDateTime updatedAt;
        QByteArray encryptedTitle;
        QByteArray encryptedContent;
    };
    /// An accepted folder with the name blob of the version that was pushed.
    struct AcceptedFolder {
        QString id;
        std::int64_t serverUpdatedAt = 0;
        QByteArray encryptedName;
    };
    std::vector<AcceptedNote> acceptedNotes;
    QStringList conflictedNotes;
    QStringList sentNoteTombstones;
    std::vector<AcceptedFolder> acceptedFolders;
    QStringList conflictedFolders;
    QStringList sentFolderTombstones;
    QStringList sentImageTombstones;
};

/// How far a batch of writes got: the rows stored, a prefix of those given, and why it stopped
/// early (null when every row was stored).
struct BatchWriteResult {
    std::size_t stored = 0;
    std::exception_ptr failure;
};

/// The statements of the reads every unlock makes, each served by an index of its own.
namespace unlock_reads {
/// Every note's summary column, in the listing order.
extern const QString noteSummaries;
/// What the tree lists of every note, in the listing order.
extern const QString noteListing;
/// The notes (0) and folders (1) in conflict, with their ids.
extern const QString pendingConflicts;
extern const QString pendingConflictCount;
} // namespace unlock_reads

/// The ids of the notes and of the folders in conflict (state above 0), read together.
struct PendingConflicts {
    QStringList noteIds;
    QStringList folderIds;

    bool operator==(const PendingConflicts&) const = default;
};

/// A note as the tree lists it: no body, and the update time as stored, in whole seconds
/// since the epoch (a local date-time costs a look at the time zone to make, per row).
struct NoteListingRow {
    QString id;
    QByteArray encryptedTitle;
    std::optional<QString> folderId;
    bool isPinned = false;
    std::int64_t updatedAtSecs = 0;
};

/// Every note as the tree lists it, in the listing order, held compactly: the ids (UTF-8) and
/// encrypted titles of all rows in a few large blocks, each folder id once. A listing of 50,000
/// notes so costs a few allocations instead of two per row on the database's worker, whose
/// memory is new after every unlock: every page it first touches there costs a fault. Iterating
/// gives each row as a `NoteListingRow`.
class NoteListingRows
{
public:
    /// Adds a row; `folderIdUtf8` is none for a note at the top level.
    void append(QByteArrayView idUtf8, QByteArrayView encryptedTitle,
                std::optional<QByteArrayView> folderIdUtf8, bool isPinned,
                std::int64_t updatedAtSecs);

    [[nodiscard]] qsizetype size() const { return qsizetype(m_rows.size()); }
    [[nodiscard]] bool empty() const { return m_rows.empty(); }
    [[nodiscard]] QByteArrayView idUtf8(qsizetype row) const;
    [[nodiscard]] QByteArrayView encryptedTitle(qsizetype row) const;
    /// One copy per folder, shared by its notes.
    [[nodiscard]] const std::optional<QString>& folderId(qsizetype row) const;
    [[nodiscard]] bool isPinned(qsizetype row) const { return m_rows[std::size_t(row)].isPinned; }
    [[nodiscard]] std::int64_t updatedAtSecs(qsizetype row) const
    {
        return m_rows[std::size_t(row)].updatedAtSecs;
    }
    [[nodiscard]] NoteListingRow row(qsizetype row) const;

    class const_iterator
    {
    public:
        using value_type = NoteListingRow;
        using difference_type = qsizetype;
        const_iterator(const NoteListingRows* rows, qsizetype at) : m_rows(rows), m_at(at) {}
        NoteListingRow operator*() const { return m_rows->row(m_at); }
        const_iterator& operator++()
        {
            ++m_at;
            return *this;
        }
        bool operator==(const const_iterator& other) const { return m_at == other.m_at; }

    private:
        const NoteListingRows* m_rows;
        qsizetype m_at;
    };
    [[nodiscard]] const_iterator begin() const { return {this, 0}; }
    [[nodiscard]] const_iterator end() const { return {this, size()}; }

private:
    struct Row {
        std::int64_t updatedAtSecs = 0;
        int block = 0;
        int at = 0;
        int idBytes = 0;
        int titleBytes = 0;
        /// Into `m_folders`; 0 is the top level.
        int folder = 0;
        bool isPinned = false;
    };
    /// Filled up to their capacity, never grown: the bytes of a row stay where they were put.
    std::vector<QByteArray> m_blocks;
    /// In small nodes: no copy of all rows as the list grows.
    std::deque<Row> m_rows;
    std::vector<std::optional<QString>> m_folders{std::nullopt};
    QHash<QByteArray, int> m_folderIndex;
};

/// Every note in the listing order: its id and the engine's row number, by which its row is
/// found without a look-up of the id.
struct NoteKeys {
    QStringList ids;
    QList<qint64> rowids;
};

/// A note row as work over every note reads it: its sealed title and document, and its times
/// in whole seconds since the epoch as stored (a local date-time costs a look at the time zone
/// to make, per row).
struct SealedNoteRow {
    QString id;
    QByteArray encryptedTitle;
    QByteArray encryptedContent;
    std::optional<QString> folderId;
    bool isPinned = false;
    std::int64_t createdAtSecs = 0;
    std::int64_t updatedAtSecs = 0;
};

/// A group of note rows read in a given order: the rows, and where the next group starts.
struct NoteRowGroup {
    std::vector<SealedNoteRow> rows;
    qsizetype next = 0;
};

/// A group of note rows in the order the file keeps them: the rows, the row number to go on
/// after, and whether the table ends with them.
struct StoredNoteGroup {
    std::vector<Note> rows;
    qint64 lastRowid = 0;
    bool atEnd = false;
};

struct PrefetchedNoteListing;

/// What an editor's write of a note found.
enum class EditedNoteWrite {
    stored,
    /// Stored, but in conflict: another device's version had been synced in since the read.
    conflicted,
    /// Not stored: the row is gone, deleted by another device.
    gone,
    /// Not stored: the note was deleted on this device (its tombstone waits for a push).
    deletedHere,
};

/// The encrypted store of the vault's notes, folders and sync bookkeeping ("notes.db"). At most
/// one instance is live at a time; the class-level slot is touched on the interface thread only.
class AppDatabase : public AppDatabaseBase
{
public:
    static constexpr int schemaVersion = 11;
    /// The message of the error that refuses a file written by a later schema.
    static QString newerVersionMessage();

    explicit AppDatabase(std::shared_ptr<DatabaseConnection> connection);

    /// Closes any live instance, opens and keys "notes.db" with the master key's 32 bytes,
    /// brings its schema to the current version and probes it; the result is the live instance.
    static QCoro::Task<std::shared_ptr<AppDatabase>> initialize(WipedBytes key,
                                                                DatabaseOptions options = {});
    /// Empties the slot and closes the instance that was in it (at most 3 s); never fails.
    static QCoro::Task<void> closeConnection(DatabaseOptions options = {});
    /// Closes like `closeConnection`, then deletes "notes.db"; never fails.
    static QCoro::Task<void> reset(DatabaseOptions options = {});
    /// The live instance, or null.
    static std::shared_ptr<AppDatabase> instance();
    /// Empties the slot without closing: the caller now owns the instance and closes it. Lets
    /// one process hold two open vaults (the two-device sync tests); the app never calls it.
    static std::shared_ptr<AppDatabase> releaseLiveInstance();
    static QString filePath(const DatabaseOptions& options);
    /// The schema steps handed to the SQL layer.
    static SchemaDefinition migration();

    // Notes.
    QCoro::Task<std::vector<Note>> getAllNotes(std::optional<QString> folderId = std::nullopt);
    QCoro::Task<std::int64_t> countNotes();
    /// One page of `getNotesPage`.
    struct NotesPage {
        std::vector<Note> rows;
        /// Where the next page starts.
        std::int64_t lastRowid = 0;
    };
    /// At most `limit` rows in the order the file keeps them, from after `afterRowid` (0: from
    /// the first): for work that reads each note once and needs no order, a page at a time,
    /// without sorting every row, bodies and all, first.
    QCoro::Task<NotesPage> getNotesPage(std::int64_t afterRowid, int limit);
    QCoro::Task<std::optional<Note>> getNoteById(QString id);
    /// Every note in the order of `getAllNotes`, read from the summaries' index alone.
    QCoro::Task<NoteKeys> getNoteKeysInListingOrder();
    /// The rows of `keys` from `from` on, in that order, until their blobs weigh `byteBudget`
    /// (one row at least, however large): for work that reads every note once in bounded
    /// memory. A key whose row is gone (or holds another note now) is passed over.
    QCoro::Task<NoteRowGroup> getNoteGroup(NoteKeys keys, qsizetype from, qsizetype byteBudget);
    /// The rows after row number `afterRowid` in the order the file keeps them, until their
    /// documents weigh `byteBudget` (one row at least): every note read once, page after page,
    /// for work whose order does not matter. Only `id` and `encryptedContent` are read.
    QCoro::Task<StoredNoteGroup> getStoredNoteGroup(qint64 afterRowid, qsizetype byteBudget);
    /// The rows as `getAllNotes` orders them (or the one with `id`), without their documents:
    /// `encryptedContent` stays empty, so a list for the tree reads no note body.
    QCoro::Task<std::vector<Note>> getNoteSummaries(std::optional<QString> id = std::nullopt);
    /// The rows of these notes, in the order of `ids` (an id without a row is left out), read in
    /// one pass on the worker: for the hits of a search.
    QCoro::Task<std::vector<Note>> getNotesByIds(QStringList ids);
    /// The same as summaries: `encryptedContent` stays empty.
    QCoro::Task<std::vector<Note>> getNoteSummariesByIds(QStringList ids);
    /// Every note as the tree lists it, in the order of `getAllNotes`, from the summaries'
    /// index alone.
    QCoro::Task<NoteListingRows> getNoteListing();
    /// Reads the rows of `getNoteListing` on the worker now and keeps them for the next
    /// `getNoteListing`, which takes them when no row has been written since (else it reads
    /// afresh): an unlock reads the tree's listing while the rest of the vault opens.
    void prefetchNoteListing();
    QCoro::Task<std::int64_t> upsertNote(NotesCompanion note);
    /// Upserts the rows (checked against the table) in the order given in one transaction, each
    /// in a savepoint of its own: a row that fails is undone alone, the rows before it are
    /// committed, and the failure is handed back with the number of rows stored. On the worker.
    static BatchWriteResult writeNotesInOrder(Database& db, const std::vector<ColumnValues>& rows);
    QCoro::Task<std::int64_t> upsertSyncedNote(NotesCompanion note, std::int64_t serverUpdatedAt);
    QCoro::Task<int> updateNoteTitle(QString id, QByteArray encryptedTitle, QDateTime updatedAt);
    QCoro::Task<int> deleteNote(QString id);
    /// Deletes the rows of these notes in one transaction.
    QCoro::Task<void> deleteNotes(QStringList ids);
    /// Stores an edit of a note the way `upsertNote` does, unless the row now holds a version
    /// that was synced from elsewhere since the editor read it (a stored `updated_at` other than
    /// `readUpdatedAt` on a synced row): then the edit is stored all the same, but in conflict
    /// (state 1), as a pull would have marked it had the edit been pending. A row that is gone
    /// is not written again (`gone`, or `deletedHere` while its tombstone waits for a push).
    QCoro::Task<EditedNoteWrite> upsertEditedNote(NotesCompanion note, QDateTime readUpdatedAt);
    /// Stores a title edit the way `updateNoteTitle` does, with the same rules as
    /// `upsertEditedNote`.
    QCoro::Task<EditedNoteWrite> updateEditedNoteTitle(QString id, QByteArray encryptedTitle,
                                                       QDateTime updatedAt,
                                                       QDateTime readUpdatedAt);
    /// Every pending note with its two blobs as stored: a push hands them back to
    /// `markNoteSyncedIfUnchanged`.
    QCoro::Task<std::vector<Note>> getPendingNotes();
    QCoro::Task<int> markNoteSynced(QString id, std::int64_t serverUpdatedAt);
    /// Marks the note synced only while it still holds the version that was pushed: the same
    /// stored `updated_at` and the same two blobs (every save draws fresh nonces).
    QCoro::Task<bool> markNoteSyncedIfUnchanged(QString id, std::int64_t serverUpdatedAt,
                                                QDateTime updatedAt, QByteArray encryptedTitle,
                                                QByteArray encryptedContent);
    QCoro::Task<int> markNotePendingAgainstServer(QString id, std::int64_t serverUpdatedAt);
    /// The push's marks in one transaction, in this order: each accepted note synced if
    /// unchanged, else pending against its server time, then out of conflict; the note
    /// conflicts; the sent note tombstones deleted; each accepted folder the same way (its name
    /// blob tells whether it changed) and out of conflict; the folder conflicts; the sent folder
    /// and image tombstones deleted. Gives the accepted notes that were saved again meanwhile.
    QCoro::Task<QStringList> applyPushOutcome(PushOutcomeWrite outcome);
    /// The pull's note writes in the order given, in transactions of a few hundred rows. Gives
    /// the ids that were stored.
    QCoro::Task<QStringList> applyPulledNotes(std::vector<PulledNoteWrite> writes);
    QCoro::Task<QStringList> applyPulledFolders(std::vector<PulledFolderWrite> writes);
    QCoro::Task<int> markNoteConflictState(QString id, std::int64_t state);
    /// Empty on a closed database.
    QCoro::Task<QStringList> getPendingNoteConflictIds();
    WatchStream<std::optional<QString>> watchNoteSyncStatus(QString id) const;
    WatchStream<std::optional<std::int64_t>> watchNoteLastSyncedAt(QString id) const;
    WatchStream<std::optional<std::int64_t>> watchNoteConflictState(QString id) const;

    // Folders.
    QCoro::Task<std::vector<Folder>> getAllFolders();
    QCoro::Task<std::optional<Folder>> getFolderById(QString id);
    QCoro::Task<std::int64_t> upsertFolder(FoldersCompanion folder);
    QCoro::Task<std::int64_t> upsertSyncedFolder(FoldersCompanion folder,
                                                 std::int64_t serverUpdatedAt);
    QCoro::Task<int> deleteFolderRow(QString id);
    QCoro::Task<std::vector<Folder>> getPendingFolders();
    QCoro::Task<int> markFolderSynced(QString id, std::int64_t serverUpdatedAt);
    QCoro::Task<int> markFolderConflictState(QString id, std::int64_t state);
    /// Empty on a closed database.
    QCoro::Task<QStringList> getPendingFolderConflictIds();

    // Conflicts, tombstones and images.
    /// Notes plus folders in conflict; a count that meets a closed database counts as 0.
    QCoro::Task<std::int64_t> getPendingConflictCount();
    /// Both lists of `getPendingNoteConflictIds` and `getPendingFolderConflictIds` in one
    /// statement; empty on a closed database.
    QCoro::Task<PendingConflicts> getPendingConflicts();
    QCoro::Task<std::int64_t> insertTombstone(QString noteId, std::int64_t deletedAt);
    QCoro::Task<std::vector<PendingNoteTombstone>> getPendingTombstones();
    QCoro::Task<int> deleteTombstone(QString noteId);
    QCoro::Task<std::int64_t> insertFolderTombstone(QString folderId, std::int64_t deletedAt);
    QCoro::Task<std::vector<PendingFolderTombstone>> getPendingFolderTombstones();
    QCoro::Task<int> deleteFolderTombstone(QString folderId);
    QCoro::Task<std::int64_t> insertImageTombstone(QString imageId, std::int64_t deletedAt);
    QCoro::Task<std::vector<PendingImageTombstone>> getPendingImageTombstones();
    QCoro::Task<int> deleteImageTombstone(QString imageId);
    /// Inserts the status, or updates `sync_status` only of an existing row.
    QCoro::Task<std::int64_t> upsertImageSyncStatus(QString imageId, QString status);
    QCoro::Task<std::vector<ImageSyncStatuse>> getPendingImages();
    QCoro::Task<int> markImageSynced(QString imageId, std::int64_t serverUpdatedAt);
    QCoro::Task<int> deleteImageSyncStatus(QString imageId);

private:
    static std::shared_ptr<AppDatabase>& slot();

    /// What `prefetchNoteListing` read; touched on the worker only.
    std::shared_ptr<PrefetchedNoteListing> m_prefetchedListing;
};

/// The live notes database; a state error while none is open. Kept alive and cached until
/// invalidated (the vault controller invalidates it after each opening).
extern const ProviderKey<std::shared_ptr<AppDatabase>> databaseProvider;

} // namespace varnel
