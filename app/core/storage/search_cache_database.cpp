/*
 * Keeps a search index, the links between notes and the share records in one SQLite file. Public
 * methods pack their statements into a job that the connection runs with a Database, and the
 * file-local helpers do the SQL inside it. A note's text sits in note_search and its row number in
 * note_search_rowids, so a row added to or removed from one needs the same change in the other, in
 * one transaction. Jobs that write links or share records name the table with writesTo, which is
 * what the link watches depend on. The live instance sits in one static slot.
 */
#include "core/storage/search_cache_database.h"

#include "core/storage/database_file.h"
#include "core/storage/note_search_text.h"
#include "core/storage/private_files.h"
#include "core/storage/sql/id_groups.h"
#include "core/storage/sql/select_rows.h"
#include "core/storage/sql/sql_transaction.h"

#include <QDateTime>
#include <QDir>
#include <QHash>
#include <QSet>

namespace varnel {

namespace {

// SQL texts live at file scope: g++ 12 mishandles QStringLiteral inside coroutine lambdas.
const QString noteLinksName = QStringLiteral("note_links");
const QString shareTableName = QStringLiteral("share_metadata_cache");
// UNINDEXED leaves doc_id out of the full-text index: it is stored only so that a search can
// return it.
const QString createNoteSearch = QStringLiteral(
    "CREATE VIRTUAL TABLE IF NOT EXISTS note_search USING fts5(title, content, doc_id UNINDEXED)");
// The two link indexes serve opposite lookups: by source for a note's outgoing links and their
// replacement, by target for its backlinks.
const QString createSourceIndex = QStringLiteral(
    "CREATE INDEX IF NOT EXISTS idx_note_links_source ON note_links(source_note_id)");
const QString createTargetIndex = QStringLiteral(
    "CREATE INDEX IF NOT EXISTS idx_note_links_target ON note_links(target_note_id)");
// note_search keeps no key of its own: this table finds a note's row without a scan.
const QString createRowids =
    QStringLiteral("CREATE TABLE IF NOT EXISTS note_search_rowids (doc_id TEXT NOT NULL PRIMARY "
                   "KEY, search_rowid INTEGER NOT NULL) WITHOUT ROWID");
const QString dropNoteSearch = QStringLiteral("DROP TABLE IF EXISTS note_search");
const QString dropRowids = QStringLiteral("DROP TABLE IF EXISTS note_search_rowids");
const QString selectRowid =
    QStringLiteral("SELECT search_rowid FROM note_search_rowids WHERE doc_id = ?");
const QString insertRowid =
    QStringLiteral("INSERT INTO note_search_rowids (doc_id, search_rowid) VALUES (?, ?)");
const QString deleteRowid = QStringLiteral("DELETE FROM note_search_rowids WHERE doc_id = ?");
const QString selectIndexedIds = QStringLiteral("SELECT doc_id FROM note_search_rowids");
const QString insertIndexed =
    QStringLiteral("INSERT INTO note_search (doc_id, title, content) VALUES (?, ?, ?)");
const QString updateIndexed =
    QStringLiteral("UPDATE note_search SET title = ?, content = ? WHERE rowid = ?");
// For a note without an index row the subquery gives NULL, and a comparison with NULL matches
// nothing: no row changes and no error arises.
const QString updateIndexedTitle = QStringLiteral(
    "UPDATE note_search SET title = ? WHERE rowid = (SELECT search_rowid FROM note_search_rowids "
    "WHERE doc_id = ?)");
// Finds the text row through note_search_rowids, so it must run before deleteRowid. In the other
// order the subquery would find nothing, and the text would stay in the index with no mapping to
// reach it by.
const QString deleteIndexed = QStringLiteral(
    "DELETE FROM note_search WHERE rowid = (SELECT search_rowid FROM note_search_rowids WHERE "
    "doc_id = ?)");
// SQLite's own threshold, in pages of the log.
const QString autoCheckpoint = QStringLiteral("PRAGMA wal_autocheckpoint = 1000");
// SQLite does not store this setting in the file; it holds for the connection that ran it.
const QString noAutoCheckpoint = QStringLiteral("PRAGMA wal_autocheckpoint = 0");
const QString countIndexed = QStringLiteral("SELECT COUNT(*) AS c FROM note_search");
const QString searchSql =
    QStringLiteral("SELECT doc_id FROM note_search WHERE title LIKE ? OR content LIKE ?");
const QString outgoingSql = QStringLiteral("SELECT * FROM note_links WHERE source_note_id = ?");
const QString backlinksSql = QStringLiteral("SELECT * FROM note_links WHERE target_note_id = ?");
const QString deleteOutgoingSql = QStringLiteral("DELETE FROM note_links WHERE source_note_id = ?");
// Covers both directions, so the links other notes have to this one go as well.
const QString deleteAllLinksSql =
    QStringLiteral("DELETE FROM note_links WHERE source_note_id = ? OR target_note_id = ?");
const QString deleteShareSql = QStringLiteral("DELETE FROM share_metadata_cache WHERE note_id = ?");
const QString clearSharesSql = QStringLiteral("DELETE FROM share_metadata_cache");
const QString allSharesSql = QStringLiteral("SELECT * FROM share_metadata_cache");
const QString noteIdColumn = QStringLiteral("note_id");
const QString percent = QStringLiteral("%");

// Wraps a value that is known already in a task, for a function that returns a task without being
// a coroutine itself, as searchNoteIds does for a blank query.
template <typename T> QCoro::Task<T> ready(T value)
{
    co_return value;
}

// Keeps the first of repeated ids and their order: a, b, a gives a, b. sameTargets compares sizes
// and writeLinks inserts a row per entry, so both need a list without repeats.
QStringList orderedSet(const QStringList& ids)
{
    QStringList result;
    QSet<QString> seen;
    for (const auto& id : ids) {
        if (!seen.contains(id)) {
            seen.insert(id);
            result << id;
        }
    }
    return result;
}

/// Inserts the note's one row, or updates the row `rowid` when it has one (0: none; the index
/// numbers its rows from 1), the text bound as the UTF-8 it is; gives the row's id. The caller
/// holds the transaction.
std::int64_t writeIndexTextAt(Database& db, const QString& docId, const QString& title,
                              const QByteArray& text, std::int64_t rowid)
{
    Statement& stmt = db.statement(rowid ? updateIndexed : insertIndexed);
    // The two statements take their values in different orders: the update ends with the row
    // number, the insert starts with the note's id.
    if (rowid) {
        stmt.bind(1, title);
        stmt.bindText(2, text);
        stmt.bind(3, rowid);
    } else {
        stmt.bind(1, docId);
        stmt.bind(2, title);
        stmt.bindText(3, text);
    }
    // The statement is reset on both paths, so a failed run does not leave it active with this
    // note's values half processed.
    try {
        stmt.execute();
    } catch (...) {
        stmt.reset();
        throw;
    }
    stmt.reset();
    if (rowid) {
        return rowid;
    }
    // Only a new row needs a mapping. An update keeps its row number, so the mapping written at
    // the insert stays right.
    const std::int64_t inserted = db.lastInsertRowId();
    db.execute(insertRowid, {docId, inserted});
    return inserted;
}

/// The same, the row looked up by the note's id.
void writeIndexText(Database& db, const QString& docId, const QString& title,
                    const QByteArray& text)
{
    // No mapping gives 0, which selects the insert. The lookup and the write belong in one
    // transaction, or two writers could both find no row.
    writeIndexTextAt(db, docId, title, text, db.queryInt(selectRowid, {docId}).value_or(0));
}

/// The one way a note enters the index: with the visible text of its document JSON.
void writeIndexRow(Database& db, const QString& docId, const QString& title,
                   const QString& contentJson)
{
    writeIndexText(db, docId, title, noteSearchText(QByteArrayView(contentJson.toUtf8())));
}

QSet<QString> currentTargets(Database& db, const QString& noteId)
{
    QSet<QString> ids;
    for (const auto& link : selectRows<NoteLinksTable>(db, outgoingSql, {noteId})) {
        ids.insert(link.targetNoteId);
    }
    return ids;
}

// Equal sizes and every target present mean equal sets, whatever the order, as long as `targets`
// has no repeats: against {a, b} the list a, a has size 2 and would pass.
bool sameTargets(const QSet<QString>& current, const QStringList& targets)
{
    return current.size() == targets.size() &&
           std::all_of(targets.begin(), targets.end(),
                       [&](const QString& id) { return current.contains(id); });
}

/// Replaces the note's outgoing rows by one row per target; the caller holds the transaction.
void writeLinks(Database& db, const QString& noteId, const QStringList& targets,
                const QDateTime& now)
{
    // Links that stay are deleted and inserted again too, so their createdAt becomes `now`. An
    // empty list just deletes.
    db.execute(deleteOutgoingSql, {noteId});
    for (const auto& target : targets) {
        NoteLinksCompanion row;
        row.sourceNoteId = noteId;
        row.targetNoteId = target;
        row.createdAt = now;
        const auto values = row.toColumns();
        db.execute(NoteLinksTable::info().insertSql(values), TableInfo::bindings(values));
    }
}

/// What the index holds already of a batch of notes: their rows' ids and their link targets,
/// read a group of ids per statement rather than two statements per note.
struct IndexedState {
    QHash<QString, std::int64_t> rowids;
    QHash<QString, QSet<QString>> targets;
};

IndexedState indexedState(Database& db, const std::vector<SearchCacheDatabase::IndexedNote>& notes)
{
    static const QString rowidsSql =
        idLookupSql(QStringLiteral("SELECT doc_id, search_rowid FROM note_search_rowids"),
                    QStringLiteral("doc_id"));
    static const QString targetsSql =
        idLookupSql(QStringLiteral("SELECT source_note_id, target_note_id FROM note_links"),
                    QStringLiteral("source_note_id"));
    // A note missing from `rowids` has no index row yet, and one missing from `targets` has no
    // outgoing links; indexNotes reads both cases as the defaults 0 and the empty set.
    IndexedState state;
    forEachIdGroup(
        qsizetype(notes.size()), [&](qsizetype i) { return notes[std::size_t(i)].docId; },
        [&](const std::vector<SqlValue>& group) {
            db.forEachRow(rowidsSql, group, [&](Statement& stmt) {
                state.rowids.insert(stmt.text(0), stmt.int64(1));
            });
            db.forEachRow(targetsSql, group, [&](Statement& stmt) {
                // A note has one row per link, so its targets add up over several rows, whereas it
                // has a single row number.
                state.targets[stmt.text(0)].insert(stmt.text(1));
            });
        });
    return state;
}

} // namespace

void SearchCacheDatabase::writeIndexedUtf8(Database& db, const IndexedUtf8Note& note,
                                           const QDateTime& now)
{
    // Read from the UTF-8 the document came as: no wide copy of a large note is made.
    writeIndexText(db, note.docId, note.title, noteSearchText(note.content));
    const QStringList targets = orderedSet(note.linkTargets);
    // Comparing first lets an unchanged set keep its rows and their createdAt. This function names
    // no written table, so waking the link watches is left to whoever runs the job.
    if (!sameTargets(currentTargets(db, note.docId), targets)) {
        writeLinks(db, note.docId, targets, now);
    }
}

SearchCacheDatabase::SearchCacheDatabase(std::shared_ptr<DatabaseConnection> connection)
    : SearchCacheDatabaseBase(std::move(connection))
{}

// Returned by reference, so that a caller can replace or empty the instance and not just read it.
// The open, close and reset helpers get this function itself.
std::shared_ptr<SearchCacheDatabase>& SearchCacheDatabase::slot()
{
    static std::shared_ptr<SearchCacheDatabase> live;
    return live;
}

std::shared_ptr<SearchCacheDatabase> SearchCacheDatabase::instance()
{
    return slot();
}

// Gives up the slot's reference and leaves it empty in one step. isInitialized is false from then
// on, although the database stays open until the caller closes it.
std::shared_ptr<SearchCacheDatabase> SearchCacheDatabase::releaseLiveInstance()
{
    return std::exchange(slot(), nullptr);
}

bool SearchCacheDatabase::isInitialized()
{
    return slot() != nullptr;
}

QString SearchCacheDatabase::filePath(const DatabaseOptions& options)
{
    // Must name the same file as resolvePath in initialize: reset is given this function, while
    // opening uses the other.
    return QDir(options.resolvedDataRoot()).filePath(QStringLiteral("cache/search_cache.db"));
}

SchemaDefinition SearchCacheDatabase::migration()
{
    SchemaDefinition schema;
    schema.version = schemaVersion;
    // A cache: a file of a newer version, or one that does not open under the vault's key or is
    // damaged, is created afresh and the index rebuilt from the notes.
    schema.unusableFile = SchemaDefinition::UnusableFile::Recreate;
    // Every search reads the whole table (LIKE), and an index write rewrites pages all over it:
    // a vault of some thousand notes fits in this cache.
    schema.pageCacheKiB = 16 * 1024;
    // Each note save writes here twice; a commit lost to a power loss comes back with the note's
    // next save or the index rebuild.
    schema.writeAheadLog = true;
    // A new file gets the current schema at once, without passing through onUpgrade. A schema
    // change therefore has to go into both, together with a higher schemaVersion.
    schema.onCreate = [](Database& db) {
        db.execute(NoteLinksTable::info().createSql());
        db.execute(ShareMetadataCacheTable::info().createSql());
        db.execute(createNoteSearch);
        db.execute(createSourceIndex);
        db.execute(createTargetIndex);
        db.execute(createRowids);
    };
    schema.onUpgrade = [](Database& db, int from) {
        const TableInfo& shares = ShareMetadataCacheTable::info();
        // Below 2 the share table is created in its present shape, so the columns must not be
        // added again; hence the else. From 1: create the table, then empty the index. From 2: add
        // three columns, then empty the index. From 4: empty the index only.
        if (from < 2) {
            db.execute(shares.createSql());
        } else if (from < 3) {
            db.execute(shares.addColumnSql(QStringLiteral("encrypted_password")));
            db.execute(shares.addColumnSql(QStringLiteral("max_view_count")));
            db.execute(shares.addColumnSql(QStringLiteral("view_count")));
        }
        if (from < 5) {
            // Earlier versions indexed each note's document JSON, so that a search matched the
            // JSON's keys and attribute values. The index starts empty and the check after the
            // unlock rebuilds it from the notes, once; links and share records stay.
            db.execute(dropNoteSearch);
            db.execute(dropRowids);
            db.execute(createNoteSearch);
            db.execute(createRowids);
        }
    };
    return schema;
}

QCoro::Task<std::shared_ptr<SearchCacheDatabase>>
SearchCacheDatabase::initialize(WipedBytes key, DatabaseOptions options)
{
    // Passed on as a function, so the folder is created and narrowed where openLiveInstance calls
    // it, and a FileSystemException arises there. The options are captured by copy, so the
    // function does not depend on this frame.
    auto resolvePath = [options] {
        const QString cache = QDir(options.resolvedDataRoot()).filePath(QStringLiteral("cache"));
        ensurePrivateFolder(cache);
        return QDir(cache).filePath(QStringLiteral("search_cache.db"));
    };
    auto opening = openLiveInstance(&SearchCacheDatabase::slot, std::move(key), options,
                                    resolvePath, migration());
    auto database = co_await std::move(opening);
    co_return database;
}

QCoro::Task<void> SearchCacheDatabase::closeConnection(DatabaseOptions options)
{
    return closeLiveInstance(&SearchCacheDatabase::slot, std::move(options));
}

QCoro::Task<void> SearchCacheDatabase::reset(DatabaseOptions options)
{
    return resetLiveInstance(&SearchCacheDatabase::slot, std::move(options),
                             &SearchCacheDatabase::filePath);
}

// Search index: statements on note_search notify no watch.

QCoro::Task<void> SearchCacheDatabase::indexNote(QString docId, QString title, QString content)
{
    // This copy of the pointer, here and in the methods below, keeps the connection alive until
    // the awaited job has ended, even if this object is destroyed meanwhile. The job takes copies
    // of its arguments for the same reason.
    auto connection = m_connection;
    auto pending8 = connection->run([=](Database& db) {
        // Check and write in one transaction: overlapping calls never leave two rows.
        SqlTransaction transaction(db);
        writeIndexRow(db, docId, title, content);
        transaction.commit();
    });
    co_await std::move(pending8);
}

QCoro::Task<void> SearchCacheDatabase::indexNotes(std::vector<IndexedNote> notes)
{
    // With no notes there is no job, so no transaction is opened and no link watch woken.
    if (notes.empty()) {
        co_return;
    }
    // Done before the notes move into the job, as sameTargets and writeLinks there count on lists
    // without repeats.
    for (auto& note : notes) {
        note.linkTargets = orderedSet(note.linkTargets);
    }
    const QDateTime now = QDateTime::currentDateTime();
    auto connection = m_connection;
    auto pending = connection->run(
        [notes = std::move(notes), now](Database& db) {
            SqlTransaction transaction(db);
            // Read inside the transaction, so that nothing can change between this look and the
            // writes. The loop then keeps it in step with what it writes.
            IndexedState state = indexedState(db, notes);
            // Take a note that comes twice, linking to x and then to y. The first pass inserts,
            // say, row 7 and stores 7 and {x}; the second updates row 7, finds that {x} differs
            // from y, and replaces the link.
            for (const auto& note : notes) {
                // A given text is used even when it is empty; only an absent one is taken from the
                // JSON here.
                const QByteArray text = note.searchText
                                            ? *note.searchText
                                            : noteSearchText(QByteArrayView(note.content.toUtf8()));
                // A note twice in the batch finds its row, and its links, as written the first
                // time.
                state.rowids.insert(note.docId,
                                    writeIndexTextAt(db, note.docId, note.title, text,
                                                     state.rowids.value(note.docId, 0)));
                // For a note without links this makes an empty set, so an empty target list
                // compares equal (0 and 0) and writes nothing.
                QSet<QString>& current = state.targets[note.docId];
                if (!sameTargets(current, note.linkTargets)) {
                    writeLinks(db, note.docId, note.linkTargets, now);
                    current = QSet<QString>(note.linkTargets.begin(), note.linkTargets.end());
                }
            }
            transaction.commit();
        },
        writesTo(noteLinksName));
    co_await std::move(pending);
}

// Needs its endBulkIndex after a failed rebuild too: until then commits on this connection copy
// nothing back, and the log goes on growing.
QCoro::Task<void> SearchCacheDatabase::beginBulkIndex()
{
    auto connection = m_connection;
    auto job = connection->run([](Database& db) { db.execute(noAutoCheckpoint); });
    co_await std::move(job);
}

QCoro::Task<void> SearchCacheDatabase::endBulkIndex()
{
    auto connection = m_connection;
    // Copies nothing itself: a later commit does so once it finds at least 1000 pages in the log.
    auto job = connection->run([](Database& db) { db.execute(autoCheckpoint); });
    co_await std::move(job);
}

QCoro::Task<void> SearchCacheDatabase::indexNoteTitle(QString docId, QString title)
{
    auto connection = m_connection;
    auto pending9 = connection->run([=](Database& db) {
        // One statement is atomic by itself in SQLite, so no transaction is opened. The indexed
        // text stays as it is.
        db.execute(updateIndexedTitle, {title, docId});
    });
    co_await std::move(pending9);
}

QCoro::Task<void> SearchCacheDatabase::deindexNote(QString docId)
{
    auto connection = m_connection;
    auto pending10 = connection->run([=](Database& db) {
        // Both deletes go in together: a mapping left without its text row would make the next
        // indexNote update a row that is gone, and the note would stay out of the index. The
        // note's links are not touched here.
        SqlTransaction transaction(db);
        db.execute(deleteIndexed, {docId});
        db.execute(deleteRowid, {docId});
        transaction.commit();
    });
    co_await std::move(pending10);
}

QCoro::Task<void> SearchCacheDatabase::deindexNotes(QStringList docIds)
{
    auto connection = m_connection;
    auto job = connection->run(
        [docIds = std::move(docIds)](Database& db) {
            SqlTransaction transaction(db);
            // An id that is not indexed or has no links matches no rows, which is no error.
            for (const QString& id : docIds) {
                db.execute(deleteIndexed, {id});
                db.execute(deleteRowid, {id});
                db.execute(deleteAllLinksSql, {id, id});
            }
            transaction.commit();
        },
        writesTo(noteLinksName));
    co_await std::move(job);
}

QCoro::Task<QSet<QString>> SearchCacheDatabase::indexedNoteIds()
{
    return m_connection->run([](Database& db) {
        QSet<QString> ids;
        // Read from the mapping table, whose key is the note id, so the table that holds the
        // notes' text is not gone through.
        db.forEachRow(selectIndexedIds, {}, [&](Statement& stmt) { ids.insert(stmt.text(0)); });
        return ids;
    });
}

QCoro::Task<bool> SearchCacheDatabase::hasIndex()
{
    auto connection = m_connection;
    // Counts the text rows, so the answer is false for a fresh file and after an upgrade that
    // emptied the index, until a note is indexed.
    auto pending11 = connection->run([](Database& db) { return db.queryInt(countIndexed); });
    const auto count = co_await std::move(pending11);
    co_return count.value_or(0) > 0;
}

QCoro::Task<QStringList> SearchCacheDatabase::searchNoteIds(QString query)
{
    const QString trimmed = query.trimmed();
    // Must end here: an empty query would give the pattern %%, which matches every note.
    if (trimmed.isEmpty()) {
        return ready(QStringList());
    }
    // Bound, not escaped: `%` and `_` in the query are LIKE wildcards by design.
    const QString pattern = percent + trimmed + percent;
    // The pattern is bound once for the title and once for the text. The query " plan " becomes
    // %plan% and finds "floorplans" as well. The SQL asks for no order, so the ids come in none
    // that a caller may rely on.
    return m_connection->run([pattern](Database& db) {
        QStringList result;
        db.forEachRow(searchSql, {pattern, pattern},
                      [&](Statement& stmt) { result << stmt.text(0); });
        return result;
    });
}

// Note links.

QCoro::Task<void> SearchCacheDatabase::updateNoteLinks(QString noteId, QStringList targetIds)
{
    const QStringList targets = orderedSet(targetIds);
    auto connection = m_connection;
    // The comparison is a job of its own that names no table, so an unchanged set ends without
    // waking a watch. The second job replaces the set whole and uses nothing of what was read
    // here.
    auto pending12 = connection->run([noteId](Database& db) { return currentTargets(db, noteId); });
    const auto current = co_await std::move(pending12);
    if (sameTargets(current, targets)) {
        co_return;
    }
    const QDateTime now = QDateTime::currentDateTime();
    auto pending13 = connection->run(
        [noteId, targets, now](Database& db) {
            SqlTransaction transaction(db);
            writeLinks(db, noteId, targets, now);
            transaction.commit();
        },
        writesTo(noteLinksName));
    co_await std::move(pending13);
}

QCoro::Task<void> SearchCacheDatabase::deleteNoteLinks(QString noteId)
{
    auto connection = m_connection;
    auto pending14 = connection->run(
        [noteId](Database& db) {
            // The id is bound as source and as target, so the note also vanishes from the outgoing
            // links of others. A single statement needs no transaction.
            db.execute(deleteAllLinksSql, {noteId, noteId});
        },
        writesTo(noteLinksName));
    co_await std::move(pending14);
}

WatchStream<std::vector<NoteLink>> SearchCacheDatabase::watchBacklinks(QString noteId) const
{
    // The stream gets the connection and a copy of the id, not this object. Naming note_links ties
    // it to the jobs that pass the same name to writesTo; a link write that leaves the name out
    // would not wake it.
    return {m_connection, writesTo(noteLinksName), [noteId](Database& db) {
                return selectRows<NoteLinksTable>(db, backlinksSql, {noteId});
            }};
}

WatchStream<std::vector<NoteLink>> SearchCacheDatabase::watchOutgoingLinks(QString noteId) const
{
    return {m_connection, writesTo(noteLinksName), [noteId](Database& db) {
                return selectRows<NoteLinksTable>(db, outgoingSql, {noteId});
            }};
}

// Share records.

QCoro::Task<std::int64_t>
SearchCacheDatabase::upsertShareMetadata(ShareMetadataCacheCompanion record)
{
    const auto values = record.toColumns();
    // Checked before the job is handed over, so a record refused with an exception never gets
    // there. This is no coroutine: such an exception leaves at the call itself, not at the
    // co_await.
    ShareMetadataCacheTable::info().verify(values, true);
    return m_connection->run(
        [values](Database& db) {
            // note_id is the conflict column, so a second record for a note updates the one it has
            // instead of adding another.
            db.execute(ShareMetadataCacheTable::info().upsertSql(values, noteIdColumn),
                       TableInfo::bindings(values));
            return db.lastInsertRowId();
        },
        writesTo(shareTableName));
}

QCoro::Task<int> SearchCacheDatabase::deleteShareMetadata(QString noteId)
{
    return m_connection->run(
        [noteId](Database& db) {
            db.execute(deleteShareSql, {noteId});
            // Read in the same job as the delete, before another statement on the connection can
            // overwrite the count. It is 0 when the note had no record.
            return db.changes();
        },
        writesTo(shareTableName));
}

QCoro::Task<int> SearchCacheDatabase::clearShareMetadata()
{
    return m_connection->run(
        [](Database& db) {
            db.execute(clearSharesSql);
            return db.changes();
        },
        writesTo(shareTableName));
}

QCoro::Task<std::vector<ShareMetadataCacheData>> SearchCacheDatabase::getAllShareMetadata()
{
    return m_connection->run(
        [](Database& db) { return selectRows<ShareMetadataCacheTable>(db, allSharesSql); });
}

const ProviderKey<std::shared_ptr<SearchCacheDatabase>> searchCacheDatabaseProvider{
    QStringLiteral("searchCacheDatabaseProvider"), [](ProviderRef&) {
        auto database = SearchCacheDatabase::instance();
        // An empty slot becomes an exception, so the pointer handed out here is not null. The
        // provider can be read only after initialize has filled the slot.
        if (!database) {
            throw StateError(QStringLiteral(
                "Search cache not initialized. Call SearchCacheDatabase.initialize(password) "
                "first."));
        }
        return database;
    }};

} // namespace varnel
