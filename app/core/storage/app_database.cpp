/*
 * Stores notes, folders, deletion tombstones and image sync statuses in one SQLite file, and keeps
 * the sync state of each row beside its encrypted data. Operations pass a closure to the shared
 * connection, which runs it on the database's worker; a step that must not be split, such as a
 * check followed by a write, sits in one closure. Local edits leave rows pending, a push's outcome
 * marks them synced or in conflict, and a pull writes server rows without replacing pending ones
 * or bringing back items deleted here. One live instance sits in a process-wide slot: it has to be
 * initialized before `databaseProvider` is read.
 */
#include "core/storage/app_database.h"

#include "core/storage/database_file.h"
#include "core/storage/private_files.h"
#include "core/storage/sql/id_groups.h"
#include "core/storage/sql/select_rows.h"
#include "core/storage/sql/sql_transaction.h"
#include "core/utils/detached_task.h"

#include <QDir>
#include <QHash>

#include <algorithm>
#include <functional>

namespace varnel {

namespace {

// These names go to `writesTo` and to the watch streams as table names, so they have to match the
// names in the SQL texts and in the table definitions.
const QString notesTable = QString::fromUtf8("notes");
const QString foldersTable = QString::fromUtf8("folders");
const QString noteTombstonesTable = QString::fromUtf8("note_tombstones");
const QString folderTombstonesTable = QString::fromUtf8("pending_folder_tombstones");
const QString imageStatusesTable = QString::fromUtf8("image_sync_statuses");
const QString imageTombstonesTable = QString::fromUtf8("pending_image_tombstones");
// Written into rows that come from the server and compared with the stored status in `writeEdit`;
// the SQL texts below spell the same word out.
const QString synced = QString::fromUtf8("synced");

// Shared by the single marks and the push's batch.
const QString markNoteSyncedIfUnchangedSql = QString::fromUtf8(
    "UPDATE notes SET sync_status = 'synced', last_synced_server_updated_at = ? WHERE id = ? AND "
    "updated_at = ? AND encrypted_title = ? AND encrypted_content = ?");
// Records the server version the local row now stands against, but leaves the row pending, so that
// the next push still picks it up.
const QString markNotePendingAgainstServerSql = QString::fromUtf8(
    "UPDATE notes SET sync_status = 'pending', last_synced_server_updated_at = ? WHERE id = ?");
// State 0 clears the mark. The reads of conflicts take any state above 0 as a conflict; the writes
// in this code that set one use 1.
const QString markNoteConflictSql =
    QString::fromUtf8("UPDATE notes SET conflict_state = ? WHERE id = ?");
const QString markFolderSyncedSql = QString::fromUtf8(
    "UPDATE folders SET sync_status = 'synced', last_synced_server_updated_at = ? WHERE id = ?");
// A folder is compared by its name blob alone, while a note is compared by its stamp, title and
// document.
const QString markFolderSyncedIfUnchangedSql = QString::fromUtf8(
    "UPDATE folders SET sync_status = 'synced', last_synced_server_updated_at = ? WHERE id = ? AND "
    "encrypted_name = ?");
const QString markFolderPendingAgainstServerSql = QString::fromUtf8(
    "UPDATE folders SET sync_status = 'pending', last_synced_server_updated_at = ? WHERE id = ?");
const QString markFolderConflictSql =
    QString::fromUtf8("UPDATE folders SET conflict_state = ? WHERE id = ?");
const QString deleteNoteTombstoneSql =
    QString::fromUtf8("DELETE FROM note_tombstones WHERE note_id = ?");
const QString deleteFolderTombstoneSql =
    QString::fromUtf8("DELETE FROM pending_folder_tombstones WHERE folder_id = ?");
const QString deleteImageTombstoneSql =
    QString::fromUtf8("DELETE FROM pending_image_tombstones WHERE image_id = ?");

/// The indexes of the reads every unlock makes. The summaries' index holds every column the
/// tree's listing reads, in its order, so that the listing never reads a row's body pages; the
/// conflict indexes hold only the rows in conflict, almost always none. An earlier version that
/// opens the file leaves them as they are, and keeps them up to date as SQLite keeps any index.
void createReadIndexes(Database& db)
{
    // The first two columns are the listing's sort keys, so walking the index backwards gives
    // `is_pinned DESC, updated_at DESC` without a sort. A column added to `summaryColumns` has to
    // be added here too, or each row is fetched after all. With `IF NOT EXISTS` a changed
    // definition under the same name does nothing to a file that already has the index: it needs a
    // new name or a drop first.
    db.execute(QString::fromUtf8(
        "CREATE INDEX IF NOT EXISTS idx_notes_summaries ON notes (is_pinned, updated_at, id, "
        "encrypted_title, folder_id, created_at, sync_status, last_synced_server_updated_at, "
        "conflict_state)"));
    // SQLite uses a partial index only for a query whose condition implies the index's own. The
    // conflict reads therefore repeat `conflict_state > 0` literally; with a bound parameter in
    // place of the 0 they could fall back to scanning the table.
    db.execute(QString::fromUtf8("CREATE INDEX IF NOT EXISTS idx_notes_conflicts ON notes "
                                 "(conflict_state, id) WHERE conflict_state > 0"));
    db.execute(QString::fromUtf8("CREATE INDEX IF NOT EXISTS idx_folders_conflicts ON folders "
                                 "(conflict_state, id) WHERE conflict_state > 0"));
}

/// How much of a pull one transaction writes: enough rows to spare the commits (each writes
/// again the index pages the rows before it touched), few enough bytes that a save of the editor
/// waits little behind one. Small notes fill a transaction by rows, large ones by bytes.
constexpr std::size_t pulledRowsPerTransaction = 2048;
// The two limits meet at 2 KiB a row (4 MiB / 2048). Rows of 1 KiB stop at 2048 rows with 2 MiB
// written; rows of 10 KiB stop after 410, the row that passes 4 MiB.
constexpr qsizetype pulledBytesPerTransaction = 4 * 1024 * 1024;

/// The bytes of a row's texts and blobs: what writing it costs, near enough.
qsizetype rowBytes(const ColumnValues& values)
{
    // A text counts its UTF-16 units, so 36 ASCII letters add 36. Numbers and nulls add nothing.
    qsizetype bytes = 0;
    for (const auto& [name, value] : values) {
        if (const auto* blob = std::get_if<QByteArray>(&value)) {
            bytes += blob->size();
        } else if (const auto* text = std::get_if<QString>(&value)) {
            bytes += text->size();
        }
    }
    return bytes;
}

// Collects the first column of each row as text, in the order the query gives. `sql` takes no
// parameters.
QStringList selectIds(Database& db, const QString& sql)
{
    QStringList ids;
    db.forEachRow(sql, {}, [&](Statement& stmt) { ids << stmt.text(0); });
    return ids;
}

// Inserts the row, or updates the one that has the same value in `conflictColumn`. The rowid is
// read in the same job as the write, so no other job's insert can come between the two.
std::int64_t upsertRow(Database& db, const TableInfo& table, const ColumnValues& values,
                       const QString& conflictColumn)
{
    db.execute(table.upsertSql(values, conflictColumn), TableInfo::bindings(values));
    return db.lastInsertRowId();
}

// Runs an UPDATE, a DELETE or a guarded upsert and returns how many rows it touched. SQLite counts
// a matched row even when the new values equal the old ones, so 0 means that no row met the
// condition; callers rely on this to tell "changed meanwhile" from "marked". The count belongs to
// the latest statement and has to be read before another one runs.
int update(Database& db, const QString& sql, const std::vector<SqlValue>& params)
{
    db.execute(sql, params);
    return db.changes();
}

/// Reads through a closed database raise DatabaseConnectionClosedException with `label`.
template <typename T> QCoro::Task<T> runOrThrowClosed(QString label, QCoro::Task<T> query)
{
    // The job's failure comes out where its task is awaited, so the `co_await` has to stay inside
    // the `try`. `label` is taken by value because it must live in the coroutine until then.
    try {
        T result = co_await std::move(query);
        co_return result;
    } catch (const StateError& e) {
        // Only the closed connection is translated; another StateError goes on to the caller as it
        // is.
        if (isConnectionClosedError(e)) {
            throw DatabaseConnectionClosedException(label);
        }
        throw;
    }
}

/// Reads through a closed database give `fallback`.
template <typename T> QCoro::Task<T> runClosedSafe(QCoro::Task<T> query, T fallback)
{
    try {
        T result = co_await std::move(query);
        co_return result;
    } catch (const StateError& e) {
        // The fallback stands for a closed connection only. Other errors still reach the caller,
        // so an empty answer is not given for a query that failed.
        if (!isConnectionClosedError(e)) {
            throw;
        }
    }
    co_return fallback;
}

} // namespace

/// The rows `AppDatabase::prefetchNoteListing` read, and the engine's count of changed rows
/// when it read them.
struct PrefetchedNoteListing {
    // Empty before the read ahead has run, and again once `getNoteListing` has taken the rows.
    std::optional<NoteListingRows> rows;
    std::int64_t totalChanges = 0;
};

namespace {

/// The rows of the tree's listing.
NoteListingRows readNoteListing(Database& db)
{
    // The column numbers follow the SELECT list of `unlock_reads::noteListing`: id, title, folder,
    // pinned, updated. The two must change together.
    NoteListingRows rows;
    db.forEachRow(unlock_reads::noteListing, {}, [&](Statement& stmt) {
        const std::optional<QByteArrayView> folder =
            stmt.isNull(2) ? std::nullopt : std::optional(stmt.utf8View(2));
        // The views point into SQLite's own buffers and end with the next step, so `append` has to
        // copy what it keeps.
        rows.append(stmt.utf8View(0), stmt.blobView(1), folder, stmt.int64(3) != 0,
                    stmt.int64(4));
    });
    return rows;
}

} // namespace

namespace {

// Takes the two shared pointers and not the database object: the detached read can then outlast
// the `AppDatabase` that started it.
QCoro::Task<void> prefetchListing(std::shared_ptr<DatabaseConnection> connection,
                                  std::shared_ptr<PrefetchedNoteListing> prefetched)
{
    // The rows and the change count are taken in one job, so no write through this connection
    // falls between them. The `true` carries no meaning: `runClosedSafe` needs a value to return.
    auto reading = connection->run([prefetched](Database& db) {
        prefetched->rows = readNoteListing(db);
        prefetched->totalChanges = db.totalChanges();
        return true;
    });
    // A lock that closes the file first leaves nothing to read ahead for.
    auto closedSafe = runClosedSafe(std::move(reading), false);
    co_await std::move(closedSafe);
}

// Builds the query of a watch stream: it reads the note's whole row and lets `pick` choose the
// field. The result is empty when the note has no row. `id` and `pick` are captured by value
// because the function runs after this call has returned.
template <typename T>
std::function<std::optional<T>(Database&)> noteColumn(QString id, QString column,
                                                      std::function<T(const Note&)> pick)
{
    Q_UNUSED(column);
    return [id, pick](Database& db) -> std::optional<T> {
        const auto rows =
            selectRows<NotesTable>(db, QString::fromUtf8("SELECT * FROM notes WHERE id = ?"), {id});
        if (rows.empty()) {
            return std::nullopt;
        }
        return pick(rows.front());
    };
}

} // namespace

namespace {

/// A note's columns but its document, in the order `summaryRow` reads them.
const QString summaryColumns = QString::fromUtf8(
    "id, encrypted_title, folder_id, is_pinned, created_at, updated_at, sync_status, "
    "last_synced_server_updated_at, conflict_state");

/// A row of `summaryColumns`: the note without its document (`encryptedContent` stays empty).
Note summaryRow(const Statement& stmt)
{
    // The numbers are positions in `summaryColumns`; a column inserted there shifts the ones after
    // it. The two nullable columns, 2 and 7, are tested first so that an SQL null leaves the field
    // unset and does not turn into an empty text or a 0.
    Note row;
    row.id = stmt.text(0);
    row.encryptedTitle = stmt.blob(1);
    if (!stmt.isNull(2)) {
        row.folderId = stmt.text(2);
    }
    row.isPinned = stmt.int64(3) != 0;
    row.createdAt = dateTimeFromSql(stmt.int64(4));
    row.updatedAt = dateTimeFromSql(stmt.int64(5));
    row.syncStatus = stmt.text(6);
    if (!stmt.isNull(7)) {
        row.lastSyncedServerUpdatedAt = stmt.int64(7);
    }
    row.conflictState = stmt.int64(8);
    return row;
}

} // namespace

namespace unlock_reads {
// Built during static initialization, which follows the order of definition within a file:
// `summaryColumns` has to stay defined above this line.
const QString noteSummaries = QString::fromUtf8("SELECT ") + summaryColumns +
                              QString::fromUtf8(" FROM notes ORDER BY is_pinned DESC, "
                                                "updated_at DESC");
// Each column is in `idx_notes_summaries`, so the index alone can answer the query.
// `readNoteListing` reads the columns by position.
const QString noteListing =
    QString::fromUtf8("SELECT id, encrypted_title, folder_id, is_pinned, updated_at FROM notes "
                      "ORDER BY is_pinned DESC, updated_at DESC");
// The leading 0 or 1 tells a note's id from a folder's, since both kinds come back in one list of
// rows.
const QString pendingConflicts =
    QString::fromUtf8("SELECT 0, id FROM notes WHERE conflict_state > 0 UNION ALL SELECT 1, id "
                      "FROM folders WHERE conflict_state > 0");
// Adds two scalar subqueries, so one row with one number comes back: 2 notes and 1 folder in
// conflict give 3.
const QString pendingConflictCount =
    QString::fromUtf8("SELECT (SELECT COUNT(id) FROM notes WHERE conflict_state > 0) + "
                      "(SELECT COUNT(id) FROM folders WHERE conflict_state > 0)");
} // namespace unlock_reads

namespace {
/// A block of a listing's bytes: large enough that a listing takes few, small enough that
/// the last one's unused part stays small.
constexpr qsizetype listingBlockBytes = 256 * 1024;
} // namespace

// Packs a row's id and title one after the other into a shared block and keeps only offsets and
// lengths, which spares two allocations a row. With a 36-byte id and a 64-byte title, the first
// row of a block starts at 0 with its title at 36, and the second row starts at 100.
void NoteListingRows::append(QByteArrayView idUtf8, QByteArrayView encryptedTitle,
                             std::optional<QByteArrayView> folderIdUtf8, bool isPinned,
                             std::int64_t updatedAtSecs)
{
    const qsizetype bytes = idUtf8.size() + encryptedTitle.size();
    // A row is never split over two blocks: when the rest of the last block is too short, a new
    // one is begun and that rest stays unused.
    if (m_blocks.empty() || m_blocks.back().capacity() - m_blocks.back().size() < bytes) {
        m_blocks.emplace_back();
        // Reserving the room up front keeps the appends below from moving the block's bytes. A row
        // larger than 256 KiB gets a block of its own size.
        m_blocks.back().reserve(std::max(listingBlockBytes, bytes));
    }
    QByteArray& block = m_blocks.back();
    Row row;
    row.block = int(m_blocks.size()) - 1;
    // Has to be taken before the bytes are appended: the block's present size is where this row
    // begins.
    row.at = int(block.size());
    row.idBytes = int(idUtf8.size());
    row.titleBytes = int(encryptedTitle.size());
    row.isPinned = isPinned;
    row.updatedAtSecs = updatedAtSecs;
    block.append(idUtf8);
    block.append(encryptedTitle);
    if (folderIdUtf8) {
        // Wraps the caller's bytes without copying them, so looking up a folder already seen
        // allocates no key. Many notes share few folders, and each folder id is stored once.
        const QByteArray key = QByteArray::fromRawData(folderIdUtf8->data(), folderIdUtf8->size());
        auto known = m_folderIndex.constFind(key);
        if (known == m_folderIndex.cend()) {
            m_folders.emplace_back(QString::fromUtf8(*folderIdUtf8));
            // The stored key has to be a deep copy: `key` only borrows bytes that are gone after
            // the statement's next step.
            known = m_folderIndex.insert(QByteArray(key.constData(), key.size()),
                                         int(m_folders.size()) - 1);
        }
        // A row without a folder skips this and keeps the index that `Row` starts with; `folderId`
        // looks that index up in `m_folders` like any other, so it has to name an entry without a
        // value.
        row.folder = *known;
    }
    m_rows.push_back(row);
}

// The view borrows from the row's block and holds only as long as this object keeps it. `row` is
// not checked against the number of rows.
QByteArrayView NoteListingRows::idUtf8(qsizetype row) const
{
    const Row& r = m_rows[std::size_t(row)];
    return QByteArrayView(m_blocks[std::size_t(r.block)].constData() + r.at, r.idBytes);
}

QByteArrayView NoteListingRows::encryptedTitle(qsizetype row) const
{
    const Row& r = m_rows[std::size_t(row)];
    // The title begins where the id ends.
    return QByteArrayView(m_blocks[std::size_t(r.block)].constData() + r.at + r.idBytes,
                          r.titleBytes);
}

// The reference is to the entry shared by the rows of the same folder, not to a copy for this row.
const std::optional<QString>& NoteListingRows::folderId(qsizetype row) const
{
    return m_folders[std::size_t(m_rows[std::size_t(row)].folder)];
}

// Builds a row that owns its data, unlike the views above, so it can be kept after the listing is
// gone.
NoteListingRow NoteListingRows::row(qsizetype row) const
{
    NoteListingRow out;
    out.id = QString::fromUtf8(idUtf8(row));
    // A stored blob is never null, an empty one neither.
    const QByteArrayView title = encryptedTitle(row);
    out.encryptedTitle = QByteArray(title.data(), title.size());
    if (out.encryptedTitle.isNull()) {
        out.encryptedTitle = QByteArray("");
    }
    out.folderId = folderId(row);
    out.isPinned = isPinned(row);
    out.updatedAtSecs = updatedAtSecs(row);
    return out;
}

QString AppDatabase::newerVersionMessage()
{
    return QString::fromUtf8("This vault was written by a newer version of Varnel");
}

// The holder is shared because the detached read ahead and the listing's job each keep a reference
// to it on the worker.
AppDatabase::AppDatabase(std::shared_ptr<DatabaseConnection> connection)
    : AppDatabaseBase(std::move(connection)),
      m_prefetchedListing(std::make_shared<PrefetchedNoteListing>())
{}

// The one place that holds the live database. It is returned by reference so that opening, closing
// and resetting can replace its content; the local static is built at the first call, whatever the
// order of static initialization.
std::shared_ptr<AppDatabase>& AppDatabase::slot()
{
    static std::shared_ptr<AppDatabase> live;
    return live;
}

std::shared_ptr<AppDatabase> AppDatabase::instance()
{
    return slot();
}

// Empties the slot and hands its reference to the caller: `instance()` gives null from here until
// the slot is filled again. The connection is not closed here.
std::shared_ptr<AppDatabase> AppDatabase::releaseLiveInstance()
{
    return std::exchange(slot(), nullptr);
}

// Names the same file as the path built in `initialize`, but does not create the folder. `reset`
// uses it to find the file, so both have to change together.
QString AppDatabase::filePath(const DatabaseOptions& options)
{
    return QDir(options.resolvedDataRoot()).filePath(QString::fromUtf8("notes.db"));
}

SchemaDefinition AppDatabase::migration()
{
    SchemaDefinition schema;
    schema.version = schemaVersion;
    schema.unusableFile = SchemaDefinition::UnusableFile::Refuse;
    schema.newerVersionMessage = newerVersionMessage();
    // The tree reads every note's summary at each unlock: a file of some ten thousand notes of
    // 1 KB is ten times the engine's default cache, and the summaries alone fill a few MiB.
    schema.pageCacheKiB = 16 * 1024;
    // A new file gets its tables in their present form and needs none of the upgrade steps. The
    // indexes are made after the tables they cover.
    schema.onCreate = [](Database& db) {
        for (const TableInfo* table : allTables()) {
            db.execute(table->createSql());
        }
        createReadIndexes(db);
    };
    // Each step tests the version the file had at the start, so an old file passes through several
    // in turn. A file at version 6 gets the image tables, the tombstone table's new name, the
    // conflict columns and the indexes. The order matters: later steps count on columns and tables
    // that earlier ones added.
    schema.onUpgrade = [](Database& db, int from) {
        const TableInfo& notes = NotesTable::info();
        const TableInfo& folders = FoldersTable::info();
        if (from < 4) {
            // The search index and the link table moved to the search database.
            db.execute(QString::fromUtf8("DROP TABLE IF EXISTS note_search"));
            db.execute(QString::fromUtf8("DROP TABLE IF EXISTS note_links"));
            db.execute(QString::fromUtf8("DROP INDEX IF EXISTS idx_note_links_source"));
            db.execute(QString::fromUtf8("DROP INDEX IF EXISTS idx_note_links_target"));
        }
        if (from < 5) {
            db.execute(notes.addColumnSql(QString::fromUtf8("sync_status")));
            db.execute(notes.addColumnSql(QString::fromUtf8("last_synced_server_updated_at")));
            db.execute(PendingNoteTombstonesTable::info().createSql());
        }
        if (from < 6) {
            db.execute(folders.addColumnSql(QString::fromUtf8("sync_status")));
            db.execute(folders.addColumnSql(QString::fromUtf8("last_synced_server_updated_at")));
            db.execute(PendingFolderTombstonesTable::info().createSql());
            // Folders stored before they had a sync status have not been pushed: marked pending,
            // they are found by `getPendingFolders`.
            db.execute(QString::fromUtf8("UPDATE folders SET sync_status = 'pending'"));
        }
        if (from < 7) {
            db.execute(ImageSyncStatusesTable::info().createSql());
            db.execute(PendingImageTombstonesTable::info().createSql());
        }
        // Only files at versions 5 to 7 hold the table under its old name. An older file has just
        // had it created by the step for version 5, which uses the present definition and so the
        // present name; a rename there would fail.
        if (from >= 5 && from < 8) {
            db.execute(
                QString::fromUtf8("ALTER TABLE pending_tombstones RENAME TO note_tombstones"));
        }
        if (from < 10) {
            db.execute(notes.addColumnSql(QString::fromUtf8("conflict_state")));
            db.execute(folders.addColumnSql(QString::fromUtf8("conflict_state")));
        }
        // Has to be the last step: the indexes name `sync_status`, `last_synced_server_updated_at`
        // and `conflict_state`, which a file below version 10 gains only in the steps above.
        if (from < 11) {
            createReadIndexes(db);
        }
    };
    return schema;
}

QCoro::Task<std::shared_ptr<AppDatabase>> AppDatabase::initialize(WipedBytes key,
                                                                  DatabaseOptions options)
{
    // Creates the private data folder as part of giving the path, so the folder exists by the time
    // the file is opened. The options are captured by value.
    auto resolvePath = [options] {
        const QString root = options.resolvedDataRoot();
        ensurePrivateFolder(root);
        return QDir(root).filePath(QString::fromUtf8("notes.db"));
    };
    // The key is moved on, not copied: this coroutine's `key` holds nothing usable afterwards.
    auto opening =
        openLiveInstance(&AppDatabase::slot, std::move(key), options, resolvePath, migration());
    auto database = co_await std::move(opening);
    co_return database;
}

QCoro::Task<void> AppDatabase::closeConnection(DatabaseOptions options)
{
    return closeLiveInstance(&AppDatabase::slot, std::move(options));
}

QCoro::Task<void> AppDatabase::reset(DatabaseOptions options)
{
    return resetLiveInstance(&AppDatabase::slot, std::move(options), &AppDatabase::filePath);
}

// Notes.

QCoro::Task<std::vector<Note>> AppDatabase::getAllNotes(std::optional<QString> folderId)
{
    // The coroutine keeps its own reference to the connection and does not touch `this` after it
    // suspends, so a database released while the query runs does not pull the connection away. The
    // other coroutines here do the same.
    auto connection = m_connection;
    auto query = connection->run([folderId](Database& db) {
        // No folder given means every note, not the notes that lie outside any folder.
        if (folderId) {
            return selectRows<NotesTable>(
                db,
                QString::fromUtf8("SELECT * FROM notes WHERE folder_id = ? "
                                  "ORDER BY is_pinned DESC, updated_at DESC"),
                {*folderId});
        }
        return selectRows<NotesTable>(
            db, QString::fromUtf8("SELECT * FROM notes ORDER BY is_pinned DESC, updated_at DESC"));
    });
    auto pending8 = runOrThrowClosed(QString::fromUtf8("getAllNotes"), std::move(query));
    auto notes = co_await std::move(pending8);
    co_return notes;
}

QCoro::Task<std::int64_t> AppDatabase::countNotes()
{
    auto connection = m_connection;
    auto query = connection->run([](Database& db) {
        return db.queryInt(QString::fromUtf8("SELECT COUNT(*) FROM notes")).value_or(0);
    });
    auto counting = runOrThrowClosed(QString::fromUtf8("countNotes"), std::move(query));
    const std::int64_t count = co_await std::move(counting);
    co_return count;
}

// Pages by rowid and not by offset, so rows deleted between two calls do not shift the next page.
// With rowids 1, 4 and 7 and a limit of 2, a call after 0 gives 1 and 4 with `lastRowid` 4, and a
// call after 4 gives 7.
QCoro::Task<AppDatabase::NotesPage> AppDatabase::getNotesPage(std::int64_t afterRowid, int limit)
{
    auto connection = m_connection;
    auto query = connection->run([afterRowid, limit](Database& db) {
        static const QString sql = QString::fromUtf8(
            "SELECT rowid AS page_rowid, * FROM notes WHERE rowid > ? ORDER BY rowid LIMIT ?");
        NotesPage page;
        // An empty page hands back the position it was given, so a caller past the end stays
        // there.
        page.lastRowid = afterRowid;
        std::vector<int> indexes;
        db.forEachRow(sql, {afterRowid, std::int64_t(limit)}, [&](Statement& stmt) {
            // The extra rowid in front of `*` moves the table's columns by one, so their positions
            // are taken from the statement itself, once, at the first row.
            if (indexes.empty()) {
                indexes = NotesTable::indexes(stmt);
            }
            page.rows.push_back(NotesTable::map(stmt, indexes));
            page.lastRowid = stmt.int64(0);
        });
        return page;
    });
    auto reading = runOrThrowClosed(QString::fromUtf8("getNotesPage"), std::move(query));
    auto page = co_await std::move(reading);
    co_return page;
}

QCoro::Task<std::optional<Note>> AppDatabase::getNoteById(QString id)
{
    auto connection = m_connection;
    auto query = connection->run([id](Database& db) -> std::optional<Note> {
        auto rows =
            selectRows<NotesTable>(db, QString::fromUtf8("SELECT * FROM notes WHERE id = ?"), {id});
        if (rows.empty()) {
            return std::nullopt;
        }
        return std::move(rows.front());
    });
    auto pending9 = runOrThrowClosed(QString::fromUtf8("getNoteById"), std::move(query));
    auto note = co_await std::move(pending9);
    co_return note;
}

namespace {

/// The rows in the order of `ids`, an id without a row left out.
std::vector<Note> inIdOrder(const QStringList& ids, std::vector<Note> rows)
{
    // The database returns the rows in its own order, so they are put into a hash first and then
    // picked by walking `ids`.
    QHash<QString, Note> byId;
    byId.reserve(qsizetype(rows.size()));
    for (Note& row : rows) {
        // Copied before the row is handed over, so the key does not depend on a row being moved in
        // the same call.
        const QString id = row.id;
        byId.insert(id, std::move(row));
    }
    std::vector<Note> ordered;
    ordered.reserve(rows.size());
    for (const QString& id : ids) {
        const auto found = byId.constFind(id);
        if (found != byId.cend()) {
            // Copied and not moved out, because an id may be asked for twice: ids b, x, b with a
            // row for b alone give b, b.
            ordered.push_back(*found);
        }
    }
    return ordered;
}

} // namespace

QCoro::Task<std::vector<Note>> AppDatabase::getNotesByIds(QStringList ids)
{
    // Answered without going to the worker, so an empty request gives an empty result even when
    // the database is closed.
    if (ids.isEmpty()) {
        co_return std::vector<Note>();
    }
    auto connection = m_connection;
    auto query = connection->run([ids](Database& db) {
        // One text serves each group of ids; only the bound parameters differ. The groups' rows
        // are gathered first and ordered once at the end.
        static const QString sql =
            idLookupSql(QString::fromUtf8("SELECT * FROM notes"), QString::fromUtf8("id"));
        std::vector<Note> rows;
        forEachIdGroup(ids, [&](const std::vector<SqlValue>& params) {
            for (Note& row : selectRows<NotesTable>(db, sql, params)) {
                rows.push_back(std::move(row));
            }
        });
        return inIdOrder(ids, std::move(rows));
    });
    auto reading = runOrThrowClosed(QString::fromUtf8("getNotesByIds"), std::move(query));
    auto rows = co_await std::move(reading);
    co_return rows;
}

QCoro::Task<std::vector<Note>> AppDatabase::getNoteSummariesByIds(QStringList ids)
{
    if (ids.isEmpty()) {
        co_return std::vector<Note>();
    }
    auto connection = m_connection;
    auto query = connection->run([ids](Database& db) {
        // The columns are read by position in `summaryRow`, so this SELECT has to use
        // `summaryColumns` as it stands. The documents are not read, and `encryptedContent` stays
        // empty in the result.
        static const QString sql = idLookupSql(QString::fromUtf8("SELECT ") + summaryColumns +
                                                   QString::fromUtf8(" FROM notes"),
                                               QString::fromUtf8("id"));
        std::vector<Note> rows;
        forEachIdGroup(ids, [&](const std::vector<SqlValue>& params) {
            db.forEachRow(sql, params, [&](Statement& stmt) { rows.push_back(summaryRow(stmt)); });
        });
        return inIdOrder(ids, std::move(rows));
    });
    auto reading = runOrThrowClosed(QString::fromUtf8("getNoteSummariesByIds"), std::move(query));
    auto rows = co_await std::move(reading);
    co_return rows;
}

// Gives only the keys, as two lists that run in parallel: `rowids[n]` and `ids[n]` belong to the
// same note. `getNoteGroup` then fetches the rows in this order, a group at a time, so the notes
// need not all be in memory together. A closed database is reported under the name `getAllNotes`.
QCoro::Task<NoteKeys> AppDatabase::getNoteKeysInListingOrder()
{
    auto connection = m_connection;
    auto query = connection->run([](Database& db) {
        NoteKeys keys;
        db.forEachRow(QString::fromUtf8("SELECT rowid, id FROM notes ORDER BY is_pinned DESC, "
                                        "updated_at DESC"),
                      {}, [&](Statement& stmt) {
                          keys.rowids << stmt.int64(0);
                          keys.ids << stmt.text(1);
                      });
        return keys;
    });
    auto reading = runOrThrowClosed(QString::fromUtf8("getAllNotes"), std::move(query));
    auto keys = co_await std::move(reading);
    co_return keys;
}

// Reads rows from position `from` of `keys` until their titles and documents reach `byteBudget`.
// With a budget of 100 and rows of 60 bytes each, a group holds two rows (60 is below 100, 120 is
// not) and `next` is `from` + 2. The caller passes `next` as the following `from`, and is done
// when it equals the number of keys.
QCoro::Task<NoteRowGroup> AppDatabase::getNoteGroup(NoteKeys keys, qsizetype from,
                                                    qsizetype byteBudget)
{
    auto connection = m_connection;
    auto query = connection->run([keys = std::move(keys), from, byteBudget](Database& db) {
        NoteRowGroup group;
        group.next = from;
        qsizetype weight = 0;
        // One read transaction for the group: the file is locked and checked once, not per row.
        SqlTransaction reading(db);
        Statement& stmt = db.statement(QString::fromUtf8(
            "SELECT id, encrypted_title, encrypted_content, folder_id, is_pinned, created_at, "
            "updated_at FROM notes WHERE rowid = ?"));
        try {
            // An empty group always tries another key, so a single row larger than the budget
            // still gets through and the caller moves forward.
            while (group.next < keys.ids.size() && (group.rows.empty() || weight < byteBudget)) {
                stmt.bindAll({keys.rowids[group.next]});
                const QString& id = keys.ids[group.next];
                // Moved on before the row is looked at: a key whose note is gone is passed over
                // and not tried again by the next group.
                ++group.next;
                // The keys may be older than the table. A note deleted since then gives no row,
                // and SQLite may have given its rowid to a new note, so the id is compared as
                // well.
                if (stmt.step() && QAnyStringView::equal(QUtf8StringView(stmt.utf8View(0)), id)) {
                    SealedNoteRow row;
                    row.id = id;
                    row.encryptedTitle = stmt.blob(1);
                    row.encryptedContent = stmt.blob(2);
                    if (!stmt.isNull(3)) {
                        row.folderId = stmt.text(3);
                    }
                    row.isPinned = stmt.int64(4) != 0;
                    row.createdAtSecs = stmt.int64(5);
                    row.updatedAtSecs = stmt.int64(6);
                    weight += row.encryptedTitle.size() + row.encryptedContent.size();
                    group.rows.push_back(std::move(row));
                }
                // The statement has to be reset before it can be bound to the next rowid, and a
                // statement left in mid-read would keep its read of the file open. The `catch`
                // below resets it for the same reason.
                stmt.reset();
            }
        } catch (...) {
            stmt.reset();
            throw;
        }
        reading.commit();
        return group;
    });
    auto reading = runOrThrowClosed(QString::fromUtf8("getAllNotes"), std::move(query));
    auto group = co_await std::move(reading);
    co_return group;
}

// Walks the notes in rowid order and returns those after `afterRowid`, with only the id and the
// document filled in. The caller continues from `lastRowid` until `atEnd` is true.
QCoro::Task<StoredNoteGroup> AppDatabase::getStoredNoteGroup(qint64 afterRowid,
                                                             qsizetype byteBudget)
{
    auto connection = m_connection;
    auto query = connection->run([afterRowid, byteBudget](Database& db) {
        StoredNoteGroup group;
        group.lastRowid = afterRowid;
        // Holds unless the budget stops the loop, because running out of rows is then the only way
        // to leave it.
        group.atEnd = true;
        qsizetype weight = 0;
        Statement& stmt = db.statement(QString::fromUtf8(
            "SELECT rowid, id, encrypted_content FROM notes WHERE rowid > ? ORDER BY rowid"));
        stmt.bindAll({afterRowid});
        try {
            while (stmt.step()) {
                Note row;
                group.lastRowid = stmt.int64(0);
                row.id = stmt.text(1);
                row.encryptedContent = stmt.blob(2);
                weight += row.encryptedContent.size();
                group.rows.push_back(std::move(row));
                // Tested after the row is added, so a group has at least one row if any is left.
                // When the last row of the table is the one that reaches the budget, `atEnd` is
                // false, and the next call gives an empty group with `atEnd` true.
                if (weight >= byteBudget) {
                    group.atEnd = false;
                    break;
                }
            }
        } catch (...) {
            stmt.reset();
            throw;
        }
        stmt.reset();
        return group;
    });
    auto reading = runOrThrowClosed(QString::fromUtf8("getAllNotes"), std::move(query));
    auto group = co_await std::move(reading);
    co_return group;
}

// With an id, the list has one summary or none; without one, it has every note's summary in
// listing order.
QCoro::Task<std::vector<Note>> AppDatabase::getNoteSummaries(std::optional<QString> id)
{
    auto connection = m_connection;
    auto query = connection->run([id](Database& db) {
        static const QString one = QString::fromUtf8("SELECT ") + summaryColumns +
                                   QString::fromUtf8(" FROM notes WHERE id = ?");
        const QString& sql = id ? one : unlock_reads::noteSummaries;
        std::vector<Note> rows;
        std::vector<SqlValue> params;
        if (id) {
            params.push_back(*id);
        }
        db.forEachRow(sql, params, [&](Statement& stmt) { rows.push_back(summaryRow(stmt)); });
        return rows;
    });
    auto reading = runOrThrowClosed(QString::fromUtf8("getNoteSummaries"), std::move(query));
    auto rows = co_await std::move(reading);
    co_return rows;
}

QCoro::Task<NoteListingRows> AppDatabase::getNoteListing()
{
    auto connection = m_connection;
    auto query = connection->run([prefetched = m_prefetchedListing](Database& db) {
        // Taken out of the holder whether they can be used or not: the rows read ahead serve one
        // call at most, and their memory does not stay behind.
        auto rows = std::exchange(prefetched->rows, std::nullopt);
        // A changed count means that something was written through this connection since the read
        // ahead. If it was 120 then and a save has made it 121, the rows may be out of date and
        // the listing is read again.
        if (rows && prefetched->totalChanges == db.totalChanges()) {
            return std::move(*rows);
        }
        return readNoteListing(db);
    });
    auto reading = runOrThrowClosed(QString::fromUtf8("getNoteListing"), std::move(query));
    auto rows = co_await std::move(reading);
    co_return rows;
}

// Returns at once and leaves the rows for the next `getNoteListing`. Calling it is optional:
// without it the listing is simply read when asked for.
void AppDatabase::prefetchNoteListing()
{
    runDetached(prefetchListing(m_connection, m_prefetchedListing),
                QStringLiteral("Reading the notes listing ahead"));
}

// Not a coroutine: the columns are built and verified during the call itself, before a job is
// queued. The upsert is unconditional and replaces a pending row as readily as a synced one.
QCoro::Task<std::int64_t> AppDatabase::upsertNote(NotesCompanion note)
{
    const auto values = note.toColumns();
    NotesTable::info().verify(values, true);
    return m_connection->run(
        [values](Database& db) {
            return upsertRow(db, NotesTable::info(), values, QString::fromUtf8("id"));
        },
        writesTo(notesTable));
}

// Writes rows in order and stops at the first that fails, keeping those before it. When the second
// of three rows fails, the first is committed, `stored` is 1, `failure` holds the exception and
// the third is not tried. It runs directly on `db`, so it belongs inside a job of the worker.
BatchWriteResult AppDatabase::writeNotesInOrder(Database& db, const std::vector<ColumnValues>& rows)
{
    BatchWriteResult result;
    SqlTransaction transaction(db);
    // The rows of one import have the same columns: the statement's text is made once for them.
    const ColumnValues* shape = nullptr;
    QString upsert;
    const auto sameColumns = [](const ColumnValues& a, const ColumnValues& b) {
        // Compares the column names and their order, not the values: only those shape the
        // statement's text.
        return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                          [](const auto& x, const auto& y) { return x.first == y.first; });
    };
    for (const ColumnValues& values : rows) {
        if (!shape || !sameColumns(*shape, values)) {
            upsert = NotesTable::info().upsertSql(values, QString::fromUtf8("id"));
            // Points into `rows`, which the caller keeps alive for the whole loop.
            shape = &values;
        }
        // The savepoint lets one failed row be undone without losing the rows already written in
        // the same transaction.
        db.execute(QStringLiteral("SAVEPOINT import_row"));
        try {
            db.execute(upsert, TableInfo::bindings(values));
            db.execute(QStringLiteral("RELEASE import_row"));
        } catch (...) {
            result.failure = std::current_exception();
            db.execute(QStringLiteral("ROLLBACK TO import_row"));
            // Rolling back to a savepoint leaves it open; the release is what ends it, so that the
            // commit finds no savepoint left over.
            db.execute(QStringLiteral("RELEASE import_row"));
            break;
        }
        ++result.stored;
    }
    // Reached after a failure too, which is how the rows before the failed one are kept.
    transaction.commit();
    return result;
}

// Overrides the sync fields that `note` came with, then stores it without looking at the present
// row. Where a pending local edit must survive, `applyPulledNotes` is the way.
QCoro::Task<std::int64_t> AppDatabase::upsertSyncedNote(NotesCompanion note,
                                                        std::int64_t serverUpdatedAt)
{
    note.syncStatus = synced;
    note.lastSyncedServerUpdatedAt = std::optional<std::int64_t>(serverUpdatedAt);
    auto pending10 = upsertNote(std::move(note));
    auto rowId = co_await std::move(pending10);
    co_return rowId;
}

// Makes the note pending but leaves the last synced server stamp, so the push still knows which
// version the edit was based on. Gives 0 when the note has no row.
QCoro::Task<int> AppDatabase::updateNoteTitle(QString id, QByteArray encryptedTitle,
                                              QDateTime updatedAt)
{
    return m_connection->run(
        [=](Database& db) {
            return update(db,
                          QString::fromUtf8("UPDATE notes SET encrypted_title = ?, updated_at = ?, "
                                            "sync_status = 'pending' WHERE id = ?"),
                          {encryptedTitle, dateTimeToSql(updatedAt), id});
        },
        writesTo(notesTable));
}

// Removes the row alone. The tombstone that carries the deletion to the server is written
// separately, with `insertTombstone`.
QCoro::Task<int> AppDatabase::deleteNote(QString id)
{
    return m_connection->run(
        [id](Database& db) {
            return update(db, QString::fromUtf8("DELETE FROM notes WHERE id = ?"), {id});
        },
        writesTo(notesTable));
}

QCoro::Task<void> AppDatabase::deleteNotes(QStringList ids)
{
    auto connection = m_connection;
    auto job = connection->run(
        [ids = std::move(ids)](Database& db) {
            // One transaction, so a failure leaves every note in place. An id without a row is
            // passed over.
            SqlTransaction transaction(db);
            for (const QString& id : ids) {
                update(db, QString::fromUtf8("DELETE FROM notes WHERE id = ?"), {id});
            }
            transaction.commit();
        },
        writesTo(notesTable));
    co_await std::move(job);
}

namespace {

/// An editor's write of one note, in one transaction with the check that the row holds no
/// version synced from elsewhere since the editor read it at `readStamp` (a stored `updated_at`
/// other than that on a synced row). When it does, the write is stored all the same, but in
/// conflict (state 1). A row that is gone is not written again: the editor's note was deleted
/// (here, when its tombstone waits, or by another device).
EditedNoteWrite writeEdit(Database& db, const QString& id, std::int64_t readStamp,
                          const std::function<void(Database&)>& write)
{
    // Opened before the read: the check and the write see the same row, and a failing write undoes
    // the conflict mark with it.
    SqlTransaction transaction(db);
    const auto rows =
        selectRows<NotesTable>(db, QString::fromUtf8("SELECT * FROM notes WHERE id = ?"), {id});
    // Leaving without a commit loses nothing here, as nothing has been written.
    if (rows.empty()) {
        bool deletedHere = false;
        db.forEachRow(QString::fromUtf8("SELECT 1 FROM note_tombstones WHERE note_id = ?"), {id},
                      [&](Statement&) { deletedHere = true; });
        return deletedHere ? EditedNoteWrite::deletedHere : EditedNoteWrite::gone;
    }
    // Only a synced row can hold someone else's version; a pending one was saved here. Suppose the
    // editor read stamp 1000 and the row now has 1200: if the row is synced, a pull replaced it
    // and the edit is in conflict; if it is pending, the edit is stored as usual.
    const bool overwritten =
        rows.front().syncStatus == synced && dateTimeToSql(rows.front().updatedAt) != readStamp;
    write(db);
    // Marked after the write, so that a conflict state among the written columns cannot cover the
    // mark.
    if (overwritten) {
        update(db, markNoteConflictSql, {std::int64_t(1), id});
    }
    transaction.commit();
    return overwritten ? EditedNoteWrite::conflicted : EditedNoteWrite::stored;
}

} // namespace

QCoro::Task<EditedNoteWrite> AppDatabase::upsertEditedNote(NotesCompanion note,
                                                           QDateTime readUpdatedAt)
{
    const QString id = note.id.value_or(QString());
    auto values = note.toColumns();
    NotesTable::info().verify(values, true);
    // Converted to the stored form, since `writeEdit` compares it with the row's stamp in that
    // form.
    const std::int64_t readStamp = dateTimeToSql(readUpdatedAt);
    auto connection = m_connection;
    auto job = connection->run(
        [id, values, readStamp](Database& db) {
            return writeEdit(db, id, readStamp, [&](Database& target) {
                upsertRow(target, NotesTable::info(), values, QString::fromUtf8("id"));
            });
        },
        writesTo(notesTable));
    const EditedNoteWrite written = co_await std::move(job);
    co_return written;
}

// Goes through the same check as a full save but changes only title, stamp and status, so the
// stored document stays as it is even when it came from a pull the editor has not seen.
QCoro::Task<EditedNoteWrite> AppDatabase::updateEditedNoteTitle(QString id,
                                                                QByteArray encryptedTitle,
                                                                QDateTime updatedAt,
                                                                QDateTime readUpdatedAt)
{
    const std::int64_t readStamp = dateTimeToSql(readUpdatedAt);
    const std::int64_t stamp = dateTimeToSql(updatedAt);
    auto connection = m_connection;
    auto job = connection->run(
        [id, encryptedTitle, stamp, readStamp](Database& db) {
            return writeEdit(db, id, readStamp, [&](Database& target) {
                update(target,
                       QString::fromUtf8("UPDATE notes SET encrypted_title = ?, updated_at = ?, "
                                         "sync_status = 'pending' WHERE id = ?"),
                       {encryptedTitle, stamp, id});
            });
        },
        writesTo(notesTable));
    const EditedNoteWrite written = co_await std::move(job);
    co_return written;
}

// Returns whole rows, with the stamp and blobs that `markNoteSyncedIfUnchanged` later compares.
// The query is not wrapped, so a closed database shows as the connection's own error.
QCoro::Task<std::vector<Note>> AppDatabase::getPendingNotes()
{
    return m_connection->run([](Database& db) {
        return selectRows<NotesTable>(
            db, QString::fromUtf8("SELECT * FROM notes WHERE sync_status = 'pending'"));
    });
}

// Marks the note whatever it holds now. After a push that may have overlapped with a save,
// `markNoteSyncedIfUnchanged` is the one that checks.
QCoro::Task<int> AppDatabase::markNoteSynced(QString id, std::int64_t serverUpdatedAt)
{
    return m_connection->run(
        [=](Database& db) {
            return update(db,
                          QString::fromUtf8("UPDATE notes SET sync_status = 'synced', "
                                            "last_synced_server_updated_at = ? WHERE id = ?"),
                          {serverUpdatedAt, id});
        },
        writesTo(notesTable));
}

// Marks the note synced only if it still has the stamp, title and document that were sent. A save
// made while the push ran changes one of them, the UPDATE matches no row and the result is false,
// which keeps the newer text pending.
QCoro::Task<bool> AppDatabase::markNoteSyncedIfUnchanged(QString id, std::int64_t serverUpdatedAt,
                                                         QDateTime updatedAt,
                                                         QByteArray encryptedTitle,
                                                         QByteArray encryptedContent)
{
    auto connection = m_connection;
    auto pending11 = connection->run(
        [=](Database& db) {
            return update(
                db, markNoteSyncedIfUnchangedSql,
                {serverUpdatedAt, id, dateTimeToSql(updatedAt), encryptedTitle, encryptedContent});
        },
        writesTo(notesTable));
    auto changed = co_await std::move(pending11);
    co_return changed > 0;
}

QCoro::Task<int> AppDatabase::markNotePendingAgainstServer(QString id, std::int64_t serverUpdatedAt)
{
    return m_connection->run(
        [=](Database& db) {
            return update(db, markNotePendingAgainstServerSql, {serverUpdatedAt, id});
        },
        writesTo(notesTable));
}

// Stores everything a push has settled in one transaction, so marks and tombstones cannot end up
// half updated. Returns the ids of accepted notes that no longer matched what was sent.
QCoro::Task<QStringList> AppDatabase::applyPushOutcome(PushOutcomeWrite outcome)
{
    auto connection = m_connection;
    auto job = connection->run(
        [outcome = std::move(outcome)](Database& db) {
            QStringList savedAgain;
            SqlTransaction transaction(db);
            // Example: a note sent with stamp 1000 is accepted by the server as 1010, but was
            // saved again at 1005 meanwhile. The first UPDATE matches nothing, so the note stays
            // pending with 1010 as its server version, and its id is returned.
            for (const auto& note : outcome.acceptedNotes) {
                const int marked =
                    update(db, markNoteSyncedIfUnchangedSql,
                           {note.serverUpdatedAt, note.id, dateTimeToSql(note.updatedAt),
                            note.encryptedTitle, note.encryptedContent});
                if (marked == 0) {
                    update(db, markNotePendingAgainstServerSql, {note.serverUpdatedAt, note.id});
                    savedAgain << note.id;
                }
                // The server accepted the note, so an earlier conflict is settled even when a
                // newer edit is still waiting.
                update(db, markNoteConflictSql, {std::int64_t(0), note.id});
            }
            for (const QString& id : outcome.conflictedNotes) {
                update(db, markNoteConflictSql, {std::int64_t(1), id});
            }
            // Only the tombstones that were sent are removed; one added while the push ran stays
            // for the next.
            for (const QString& id : outcome.sentNoteTombstones) {
                update(db, deleteNoteTombstoneSql, {id});
            }
            // A folder renamed or moved while the push ran was saved with a fresh name blob: it
            // stays pending, now against the accepted version.
            for (const auto& folder : outcome.acceptedFolders) {
                const int marked =
                    update(db, markFolderSyncedIfUnchangedSql,
                           {folder.serverUpdatedAt, folder.id, folder.encryptedName});
                if (marked == 0) {
                    update(db, markFolderPendingAgainstServerSql,
                           {folder.serverUpdatedAt, folder.id});
                }
                update(db, markFolderConflictSql, {std::int64_t(0), folder.id});
            }
            for (const QString& id : outcome.conflictedFolders) {
                update(db, markFolderConflictSql, {std::int64_t(1), id});
            }
            for (const QString& id : outcome.sentFolderTombstones) {
                update(db, deleteFolderTombstoneSql, {id});
            }
            for (const QString& id : outcome.sentImageTombstones) {
                update(db, deleteImageTombstoneSql, {id});
            }
            transaction.commit();
            return savedAgain;
        },
        QSet<QString>{notesTable, foldersTable, noteTombstonesTable, folderTombstonesTable,
                      imageTombstonesTable});
    auto savedAgain = co_await std::move(job);
    co_return savedAgain;
}

namespace {

// Sets the sync fields and verifies the columns before the worker is involved. A write without a
// row only reports a conflict and has nothing to prepare.
template <typename Companion>
void prepareSyncedRows(std::vector<PulledRowWrite<Companion>>& writes, const TableInfo& table)
{
    for (auto& write : writes) {
        if (write.row) {
            write.row->syncStatus = synced;
            write.row->lastSyncedServerUpdatedAt =
                std::optional<std::int64_t>(write.serverUpdatedAt);
            table.verify(write.row->toColumns(), true);
        }
    }
}

/// Stores pulled rows as synced, skipping a row that is pending here now: that local edit
/// stays, and its push meets the server's version as a conflict. An item deleted here whose
/// tombstone waits for a push (`deletedHereSql` lists their ids) is not brought back either:
/// the push takes the deletion to the server.
template <typename Companion>
QStringList applyPulledRows(Database& db, const TableInfo& table,
                            const std::vector<PulledRowWrite<Companion>>& writes,
                            const QString& conflictSql, const QString& deletedHereSql)
{
    // Holds the ids really written: rows skipped as pending or deleted here, and conflict marks,
    // are left out.
    QStringList stored;
    // Read once: a deletion here is a job of this same worker, and cannot come in between.
    const QStringList deletedIds = selectIds(db, deletedHereSql);
    const QSet<QString> deletedHere(deletedIds.begin(), deletedIds.end());
    // The rows of a pull set the same columns: their statement is written once, and again only
    // for a row that sets others.
    QStringList columns;
    QString sql;
    std::size_t i = 0;
    // Each pass is one transaction and `i` carries on between them: 5000 small rows are committed
    // as 2048, 2048 and 904. If a later pass fails, the earlier ones stay stored.
    while (i < writes.size()) {
        SqlTransaction transaction(db);
        std::size_t rows = 0;
        qsizetype bytes = 0;
        // The limits are tested before a row is written, so the last row may go past the byte
        // limit, and a row larger than 4 MiB still gets through alone. Skipped rows count as rows
        // but not as bytes.
        for (; i < writes.size() && rows < pulledRowsPerTransaction &&
               bytes < pulledBytesPerTransaction;
             ++i, ++rows) {
            const auto& write = writes[i];
            if (deletedHere.contains(write.id)) {
                continue;
            }
            // No row means that the server's version clashes with the local one: the local data
            // stays and is only marked.
            if (!write.row) {
                update(db, conflictSql, {std::int64_t(1), write.id});
                continue;
            }
            const auto values = write.row->toColumns();
            const bool sameColumns = !sql.isEmpty() && qsizetype(values.size()) == columns.size() &&
                                     std::equal(values.begin(), values.end(), columns.begin(),
                                                [](const auto& value, const QString& name) {
                                                    return value.first == name;
                                                });
            // The condition added to the upsert applies only when the id already exists; new rows
            // are inserted regardless. `IS NOT` also holds for a null status, where `!=` would
            // yield null and leave the row untouched.
            if (!sameColumns) {
                columns.clear();
                for (const auto& value : values) {
                    columns << value.first;
                }
                // Table names are our own constants.
                sql =
                    table.upsertSql(values, QString::fromUtf8("id")) +
                    QString::fromUtf8(" WHERE \"%1\".sync_status IS NOT 'pending'").arg(table.name);
            }
            bytes += rowBytes(values);
            // A pending row fails the upsert's condition and counts as 0 changes, so its id is not
            // reported as stored.
            if (update(db, sql, TableInfo::bindings(values)) > 0) {
                stored << write.id;
            }
        }
        transaction.commit();
    }
    return stored;
}

} // namespace

QCoro::Task<QStringList> AppDatabase::applyPulledNotes(std::vector<PulledNoteWrite> writes)
{
    // Runs ahead of the job, so the worker receives rows that are already stamped and verified.
    prepareSyncedRows(writes, NotesTable::info());
    auto connection = m_connection;
    auto job = connection->run(
        [writes = std::move(writes)](Database& db) {
            return applyPulledRows(db, NotesTable::info(), writes, markNoteConflictSql,
                                   QString::fromUtf8("SELECT note_id FROM note_tombstones"));
        },
        writesTo(notesTable));
    auto stored = co_await std::move(job);
    co_return stored;
}

// Follows the same path as pulled notes, with the folders' own conflict statement and tombstone
// table.
QCoro::Task<QStringList> AppDatabase::applyPulledFolders(std::vector<PulledFolderWrite> writes)
{
    prepareSyncedRows(writes, FoldersTable::info());
    auto connection = m_connection;
    auto job = connection->run(
        [writes = std::move(writes)](Database& db) {
            return applyPulledRows(
                db, FoldersTable::info(), writes, markFolderConflictSql,
                QString::fromUtf8("SELECT folder_id FROM pending_folder_tombstones"));
        },
        writesTo(foldersTable));
    auto stored = co_await std::move(job);
    co_return stored;
}

QCoro::Task<int> AppDatabase::markNoteConflictState(QString id, std::int64_t state)
{
    return m_connection->run(
        [=](Database& db) {
            return update(db, markNoteConflictSql, {state, id});
        },
        writesTo(notesTable));
}

QCoro::Task<QStringList> AppDatabase::getPendingNoteConflictIds()
{
    auto connection = m_connection;
    auto query = connection->run([](Database& db) {
        return selectIds(db, QString::fromUtf8("SELECT id FROM notes WHERE conflict_state > 0"));
    });
    // A database locked in the meantime gives an empty list and no exception, so the caller cannot
    // tell it from a vault without conflicts.
    auto pending12 = runClosedSafe(std::move(query), QStringList());
    auto ids = co_await std::move(pending12);
    co_return ids;
}

// Gives the note's sync status, or nothing when the note has no row. The table named here has to
// be the one that writers pass to `writesTo`.
WatchStream<std::optional<QString>> AppDatabase::watchNoteSyncStatus(QString id) const
{
    return {m_connection,
            {notesTable},
            noteColumn<QString>(id, QString::fromUtf8("sync_status"),
                                [](const Note& n) { return n.syncStatus; })};
}

WatchStream<std::optional<std::int64_t>> AppDatabase::watchNoteLastSyncedAt(QString id) const
{
    // Written out and not built with `noteColumn`, because the field is itself optional and would
    // be wrapped twice. A missing note and a note that was never synced both give an empty value.
    auto query = [id](Database& db) -> std::optional<std::int64_t> {
        const auto rows =
            selectRows<NotesTable>(db, QString::fromUtf8("SELECT * FROM notes WHERE id = ?"), {id});
        if (rows.empty()) {
            return std::nullopt;
        }
        return rows.front().lastSyncedServerUpdatedAt;
    };
    return {m_connection, {notesTable}, query};
}

WatchStream<std::optional<std::int64_t>> AppDatabase::watchNoteConflictState(QString id) const
{
    return {m_connection,
            {notesTable},
            noteColumn<std::int64_t>(id, QString::fromUtf8("conflict_state"),
                                     [](const Note& n) { return n.conflictState; })};
}

// Folders.

QCoro::Task<std::vector<Folder>> AppDatabase::getAllFolders()
{
    auto connection = m_connection;
    auto query = connection->run([](Database& db) {
        return selectRows<FoldersTable>(
            db, QString::fromUtf8("SELECT * FROM folders ORDER BY sort_order ASC"));
    });
    auto pending13 = runOrThrowClosed(QString::fromUtf8("getAllFolders"), std::move(query));
    auto folders = co_await std::move(pending13);
    co_return folders;
}

// Empty when there is no such folder. Unlike `getAllFolders`, it does not translate the error of a
// closed database.
QCoro::Task<std::optional<Folder>> AppDatabase::getFolderById(QString id)
{
    return m_connection->run([id](Database& db) -> std::optional<Folder> {
        auto rows = selectRows<FoldersTable>(
            db, QString::fromUtf8("SELECT * FROM folders WHERE id = ?"), {id});
        if (rows.empty()) {
            return std::nullopt;
        }
        return std::move(rows.front());
    });
}

// Verified before the job is queued, as for notes, and equally unconditional: a pending folder is
// replaced too.
QCoro::Task<std::int64_t> AppDatabase::upsertFolder(FoldersCompanion folder)
{
    const auto values = folder.toColumns();
    FoldersTable::info().verify(values, true);
    return m_connection->run(
        [values](Database& db) {
            return upsertRow(db, FoldersTable::info(), values, QString::fromUtf8("id"));
        },
        writesTo(foldersTable));
}

QCoro::Task<std::int64_t> AppDatabase::upsertSyncedFolder(FoldersCompanion folder,
                                                          std::int64_t serverUpdatedAt)
{
    folder.syncStatus = synced;
    folder.lastSyncedServerUpdatedAt = std::optional<std::int64_t>(serverUpdatedAt);
    auto pending14 = upsertFolder(std::move(folder));
    auto rowId = co_await std::move(pending14);
    co_return rowId;
}

// The statement names the folder's row alone; the folder's tombstone is a separate write.
QCoro::Task<int> AppDatabase::deleteFolderRow(QString id)
{
    return m_connection->run(
        [id](Database& db) {
            return update(db, QString::fromUtf8("DELETE FROM folders WHERE id = ?"), {id});
        },
        writesTo(foldersTable));
}

QCoro::Task<std::vector<Folder>> AppDatabase::getPendingFolders()
{
    return m_connection->run([](Database& db) {
        return selectRows<FoldersTable>(
            db, QString::fromUtf8("SELECT * FROM folders WHERE sync_status = 'pending'"));
    });
}

// Unconditional: a rename made since the push would be marked synced as well. `applyPushOutcome`
// uses the statement that compares the name.
QCoro::Task<int> AppDatabase::markFolderSynced(QString id, std::int64_t serverUpdatedAt)
{
    return m_connection->run(
        [=](Database& db) {
            return update(db, markFolderSyncedSql, {serverUpdatedAt, id});
        },
        writesTo(foldersTable));
}

QCoro::Task<int> AppDatabase::markFolderConflictState(QString id, std::int64_t state)
{
    return m_connection->run(
        [=](Database& db) {
            return update(db, markFolderConflictSql, {state, id});
        },
        writesTo(foldersTable));
}

QCoro::Task<QStringList> AppDatabase::getPendingFolderConflictIds()
{
    auto connection = m_connection;
    auto query = connection->run([](Database& db) {
        return selectIds(db, QString::fromUtf8("SELECT id FROM folders WHERE conflict_state > 0"));
    });
    auto pending15 = runClosedSafe(std::move(query), QStringList());
    auto ids = co_await std::move(pending15);
    co_return ids;
}

// Conflicts, tombstones and images.

QCoro::Task<std::int64_t> AppDatabase::getPendingConflictCount()
{
    // Both counts in one statement: one trip to the worker, each count through its table's
    // index of the rows in conflict.
    auto connection = m_connection;
    auto counting = connection->run(
        [](Database& db) { return db.queryInt(unlock_reads::pendingConflictCount); });
    // The fallback is an empty optional because it has to be of the query's own type; the last
    // line turns it into 0.
    auto reading = runClosedSafe(std::move(counting), std::optional<std::int64_t>());
    const auto count = co_await std::move(reading);
    co_return count.value_or(0);
}

// Fills both lists from one statement, sorted by its first column. A closed database gives two
// empty lists.
QCoro::Task<PendingConflicts> AppDatabase::getPendingConflicts()
{
    auto connection = m_connection;
    auto query = connection->run([](Database& db) {
        PendingConflicts conflicts;
        db.forEachRow(unlock_reads::pendingConflicts, {}, [&](Statement& stmt) {
            (stmt.int64(0) == 0 ? conflicts.noteIds : conflicts.folderIds) << stmt.text(1);
        });
        return conflicts;
    });
    auto reading = runClosedSafe(std::move(query), PendingConflicts());
    auto conflicts = co_await std::move(reading);
    co_return conflicts;
}

namespace {

// An upsert on the item's id, so deleting the same item twice leaves one tombstone with the later
// call's time. `table` is kept as a pointer by the queued job and has to outlive it; the callers
// pass a table's `info()`.
QCoro::Task<std::int64_t> insertTombstoneRow(std::shared_ptr<DatabaseConnection> connection,
                                             const TableInfo* table, QString keyColumn, QString id,
                                             std::int64_t deletedAt)
{
    const ColumnValues values{{keyColumn, id}, {QString::fromUtf8("deleted_at"), deletedAt}};
    table->verify(values, true);
    return connection->run([table, values, keyColumn](
                               Database& db) { return upsertRow(db, *table, values, keyColumn); },
                           writesTo(table->name));
}

// Shared by the tombstones and the image statuses. Gives the number of rows removed, 0 when the id
// was not there. Values are bound, but names cannot be, so they are put into the text.
QCoro::Task<int> deleteByKey(std::shared_ptr<DatabaseConnection> connection, QString table,
                             QString keyColumn, QString id)
{
    // Table and column names are our own constants, never outside input.
    const QString sql =
        QString::fromUtf8("DELETE FROM \"%1\" WHERE \"%2\" = ?").arg(table, keyColumn);
    return connection->run([sql, id](Database& db) { return update(db, sql, {id}); },
                           writesTo(table));
}

} // namespace

// While it waits, the tombstone does more than feed the push: `applyPulledNotes` will not store
// the note again, and an editor's late save is answered with `deletedHere`.
QCoro::Task<std::int64_t> AppDatabase::insertTombstone(QString noteId, std::int64_t deletedAt)
{
    auto pending18 = insertTombstoneRow(m_connection, &PendingNoteTombstonesTable::info(),
                                        QString::fromUtf8("note_id"), noteId, deletedAt);
    auto rowId = co_await std::move(pending18);
    co_return rowId;
}

QCoro::Task<std::vector<PendingNoteTombstone>> AppDatabase::getPendingTombstones()
{
    return m_connection->run([](Database& db) {
        return selectRows<PendingNoteTombstonesTable>(
            db, QString::fromUtf8("SELECT * FROM note_tombstones"));
    });
}

// Once the tombstone is gone, a pull may store the note again, so it should be removed only when
// the deletion has been sent or withdrawn.
QCoro::Task<int> AppDatabase::deleteTombstone(QString noteId)
{
    auto pending19 =
        deleteByKey(m_connection, noteTombstonesTable, QString::fromUtf8("note_id"), noteId);
    auto changed = co_await std::move(pending19);
    co_return changed;
}

// Keeps `applyPulledFolders` from bringing the folder back until the tombstone is removed.
QCoro::Task<std::int64_t> AppDatabase::insertFolderTombstone(QString folderId,
                                                             std::int64_t deletedAt)
{
    auto pending20 = insertTombstoneRow(m_connection, &PendingFolderTombstonesTable::info(),
                                        QString::fromUtf8("folder_id"), folderId, deletedAt);
    auto rowId = co_await std::move(pending20);
    co_return rowId;
}

QCoro::Task<std::vector<PendingFolderTombstone>> AppDatabase::getPendingFolderTombstones()
{
    return m_connection->run([](Database& db) {
        return selectRows<PendingFolderTombstonesTable>(
            db, QString::fromUtf8("SELECT * FROM pending_folder_tombstones"));
    });
}

QCoro::Task<int> AppDatabase::deleteFolderTombstone(QString folderId)
{
    auto pending21 =
        deleteByKey(m_connection, folderTombstonesTable, QString::fromUtf8("folder_id"), folderId);
    auto changed = co_await std::move(pending21);
    co_return changed;
}

// Image tombstones only wait for the push; neither of the pull writes here reads them.
QCoro::Task<std::int64_t> AppDatabase::insertImageTombstone(QString imageId, std::int64_t deletedAt)
{
    auto pending22 = insertTombstoneRow(m_connection, &PendingImageTombstonesTable::info(),
                                        QString::fromUtf8("image_id"), imageId, deletedAt);
    auto rowId = co_await std::move(pending22);
    co_return rowId;
}

QCoro::Task<std::vector<PendingImageTombstone>> AppDatabase::getPendingImageTombstones()
{
    return m_connection->run([](Database& db) {
        return selectRows<PendingImageTombstonesTable>(
            db, QString::fromUtf8("SELECT * FROM pending_image_tombstones"));
    });
}

QCoro::Task<int> AppDatabase::deleteImageTombstone(QString imageId)
{
    auto pending23 =
        deleteByKey(m_connection, imageTombstonesTable, QString::fromUtf8("image_id"), imageId);
    auto changed = co_await std::move(pending23);
    co_return changed;
}

// Creates the image's row or updates it, so it serves for new and known images alike.
// `getPendingImages` looks for exactly `pending`, so a status spelled otherwise is not picked up.
QCoro::Task<std::int64_t> AppDatabase::upsertImageSyncStatus(QString imageId, QString status)
{
    ImageSyncStatusesCompanion row;
    row.imageId = imageId;
    row.syncStatus = status;
    const auto values = row.toColumns();
    ImageSyncStatusesTable::info().verify(values, true);
    return m_connection->run(
        [values](Database& db) {
            return upsertRow(db, ImageSyncStatusesTable::info(), values,
                             QString::fromUtf8("image_id"));
        },
        writesTo(imageStatusesTable));
}

QCoro::Task<std::vector<ImageSyncStatuse>> AppDatabase::getPendingImages()
{
    return m_connection->run([](Database& db) {
        return selectRows<ImageSyncStatusesTable>(
            db,
            QString::fromUtf8("SELECT * FROM image_sync_statuses WHERE sync_status = 'pending'"));
    });
}

// Only updates: an image without a status row gives 0, and none is created.
QCoro::Task<int> AppDatabase::markImageSynced(QString imageId, std::int64_t serverUpdatedAt)
{
    return m_connection->run(
        [=](Database& db) {
            return update(
                db,
                QString::fromUtf8("UPDATE image_sync_statuses SET sync_status = 'synced', "
                                  "last_synced_server_updated_at = ? WHERE image_id = ?"),
                {serverUpdatedAt, imageId});
        },
        writesTo(imageStatusesTable));
}

QCoro::Task<int> AppDatabase::deleteImageSyncStatus(QString imageId)
{
    auto pending24 =
        deleteByKey(m_connection, imageStatusesTable, QString::fromUtf8("image_id"), imageId);
    auto changed = co_await std::move(pending24);
    co_return changed;
}

const ProviderKey<std::shared_ptr<AppDatabase>> databaseProvider{
    QString::fromUtf8("databaseProvider"), [](ProviderRef&) {
        // Looks at the slot when the provider is evaluated, and throws if nothing has been opened
        // or the instance was released. The caller shares ownership of the database it gets.
        auto database = AppDatabase::instance();
        if (!database) {
            throw StateError(QString::fromUtf8(
                "Database not initialized. Call AppDatabase.initialize(password) first."));
        }
        return database;
    }};

} // namespace varnel
