#include "core/storage/search_cache_database.h"

#include "core/storage/database_file.h"
#include "core/storage/sql/select_rows.h"
#include "core/storage/sql/transaction.h"

#include <QDateTime>
#include <QDir>
#include <QSet>

#include <algorithm>

namespace varnel {

namespace {

// SQL texts live at file scope: g++ 12 mishandles QStringLiteral inside coroutine lambdas.
const QString noteLinksName = QStringLiteral("note_links");
const QString shareTableName = QStringLiteral("share_metadata_cache");
const QString createNoteSearch = QStringLiteral(
    "CREATE VIRTUAL TABLE IF NOT EXISTS note_search USING fts5(title, content, doc_id UNINDEXED)");
const QString createSourceIndex = QStringLiteral(
    "CREATE INDEX IF NOT EXISTS idx_note_links_source ON note_links(source_note_id)");
const QString createTargetIndex = QStringLiteral(
    "CREATE INDEX IF NOT EXISTS idx_note_links_target ON note_links(target_note_id)");
const QString selectIndexed = QStringLiteral("SELECT 1 FROM note_search WHERE doc_id = ?");
const QString insertIndexed =
    QStringLiteral("INSERT INTO note_search (doc_id, title, content) VALUES (?, ?, ?)");
const QString updateIndexed =
    QStringLiteral("UPDATE note_search SET title = ?, content = ? WHERE doc_id = ?");
const QString updateIndexedTitle =
    QStringLiteral("UPDATE note_search SET title = ? WHERE doc_id = ?");
const QString deleteIndexed = QStringLiteral("DELETE FROM note_search WHERE doc_id = ?");
const QString countIndexed = QStringLiteral("SELECT COUNT(*) AS c FROM note_search");
const QString searchSql =
    QStringLiteral("SELECT doc_id FROM note_search WHERE title LIKE ? OR content LIKE ?");
const QString outgoingSql = QStringLiteral("SELECT * FROM note_links WHERE source_note_id = ?");
const QString backlinksSql = QStringLiteral("SELECT * FROM note_links WHERE target_note_id = ?");
const QString deleteOutgoingSql = QStringLiteral("DELETE FROM note_links WHERE source_note_id = ?");
const QString deleteAllLinksSql =
    QStringLiteral("DELETE FROM note_links WHERE source_note_id = ? OR target_note_id = ?");
const QString deleteShareSql = QStringLiteral("DELETE FROM share_metadata_cache WHERE note_id = ?");
const QString clearSharesSql = QStringLiteral("DELETE FROM share_metadata_cache");
const QString allSharesSql = QStringLiteral("SELECT * FROM share_metadata_cache");
const QString noteIdColumn = QStringLiteral("note_id");
const QString percent = QStringLiteral("%");

template <typename T> QCoro::Task<T> ready(T value)
{
    co_return value;
}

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

/// Inserts or updates the note's one index row; runs inside the caller's transaction.
void writeIndexRow(Database& db, const QString& docId, const QString& title,
                   const QString& content)
{
    bool exists = false;
    db.forEachRow(selectIndexed, {docId}, [&](Statement&) { exists = true; });
    if (exists) {
        db.execute(updateIndexed, {title, content, docId});
    } else {
        db.execute(insertIndexed, {docId, title, content});
    }
}

QSet<QString> outgoingTargets(Database& db, const QString& noteId)
{
    QSet<QString> ids;
    for (const auto& link : selectRows<NoteLinksTable>(db, outgoingSql, {noteId})) {
        ids.insert(link.targetNoteId);
    }
    return ids;
}

bool sameTargets(const QSet<QString>& current, const QStringList& targets)
{
    return current.size() == targets.size() &&
           std::all_of(targets.begin(), targets.end(),
                       [&](const QString& id) { return current.contains(id); });
}

/// Replaces the note's outgoing rows; runs inside the caller's transaction.
void writeLinks(Database& db, const QString& noteId, const QStringList& targets,
                const QDateTime& now)
{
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

/// Notes per transaction of a batch index.
constexpr std::size_t indexedNotesPerTransaction = 250;

} // namespace

SearchCacheDatabase::SearchCacheDatabase(std::shared_ptr<DatabaseConnection> connection)
    : SearchCacheDatabaseBase(std::move(connection))
{}

std::shared_ptr<SearchCacheDatabase>& SearchCacheDatabase::slot()
{
    static std::shared_ptr<SearchCacheDatabase> live;
    return live;
}

std::shared_ptr<SearchCacheDatabase> SearchCacheDatabase::instance()
{
    return slot();
}

bool SearchCacheDatabase::isInitialized()
{
    return slot() != nullptr;
}

QString SearchCacheDatabase::filePath(const DatabaseOptions& options)
{
    return QDir(options.resolvedDataRoot()).filePath(QStringLiteral("cache/search_cache.db"));
}

SchemaDefinition SearchCacheDatabase::migration()
{
    SchemaDefinition schema;
    schema.version = schemaVersion;
    // A cache: a file of a newer version is rebuilt rather than refused.
    schema.newerVersion = SchemaDefinition::NewerVersion::Recreate;
    schema.onCreate = [](Database& db) {
        db.execute(NoteLinksTable::info().createSql());
        db.execute(ShareMetadataCacheTable::info().createSql());
        db.execute(createNoteSearch);
        db.execute(createSourceIndex);
        db.execute(createTargetIndex);
    };
    schema.onUpgrade = [](Database& db, int from) {
        const TableInfo& shares = ShareMetadataCacheTable::info();
        if (from < 2) {
            db.execute(shares.createSql());
        } else if (from < 3) {
            db.execute(shares.addColumnSql(QStringLiteral("encrypted_password")));
            db.execute(shares.addColumnSql(QStringLiteral("max_view_count")));
            db.execute(shares.addColumnSql(QStringLiteral("view_count")));
        }
    };
    return schema;
}

QCoro::Task<std::shared_ptr<SearchCacheDatabase>>
SearchCacheDatabase::initialize(WipedBytes key, DatabaseOptions options)
{
    auto resolvePath = [options] {
        const QString cache = QDir(options.resolvedDataRoot()).filePath(QStringLiteral("cache"));
        ensureFolder(cache);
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
    auto connection = m_connection;
    auto pending8 = connection->run([=](Database& db) {
        // Check and write in one transaction: overlapping calls never leave two rows.
        Transaction transaction(db);
        writeIndexRow(db, docId, title, content);
        transaction.commit();
    });
    co_await std::move(pending8);
}

QCoro::Task<void> SearchCacheDatabase::indexNotes(std::vector<IndexedNote> notes)
{
    for (auto& note : notes) {
        note.linkTargets = orderedSet(note.linkTargets);
    }
    const QDateTime now = QDateTime::currentDateTime();
    auto connection = m_connection;
    auto job = connection->run(
        [notes = std::move(notes), now](Database& db) {
            for (std::size_t start = 0; start < notes.size();
                 start += indexedNotesPerTransaction) {
                const std::size_t end = std::min(notes.size(), start + indexedNotesPerTransaction);
                Transaction transaction(db);
                for (std::size_t i = start; i < end; ++i) {
                    const IndexedNote& note = notes[i];
                    writeIndexRow(db, note.id, note.title, note.content);
                    if (!sameTargets(outgoingTargets(db, note.id), note.linkTargets)) {
                        writeLinks(db, note.id, note.linkTargets, now);
                    }
                }
                transaction.commit();
            }
        },
        writesTo(noteLinksName));
    co_await std::move(job);
}

QCoro::Task<void> SearchCacheDatabase::indexNoteTitle(QString docId, QString title)
{
    auto connection = m_connection;
    auto pending9 = connection->run([=](Database& db) {
        db.execute(updateIndexedTitle, {title, docId});
    });
    co_await std::move(pending9);
}

QCoro::Task<void> SearchCacheDatabase::deindexNote(QString docId)
{
    auto connection = m_connection;
    auto pending10 = connection->run([=](Database& db) { db.execute(deleteIndexed, {docId}); });
    co_await std::move(pending10);
}

QCoro::Task<bool> SearchCacheDatabase::hasIndex()
{
    auto connection = m_connection;
    auto pending11 = connection->run([](Database& db) { return db.queryInt(countIndexed); });
    const auto count = co_await std::move(pending11);
    co_return count.value_or(0) > 0;
}

QCoro::Task<QStringList> SearchCacheDatabase::searchNoteIds(QString query)
{
    const QString trimmed = query.trimmed();
    if (trimmed.isEmpty()) {
        return ready(QStringList());
    }
    // Bound, not escaped: `%` and `_` in the query are LIKE wildcards by design.
    const QString pattern = percent + trimmed + percent;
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
    auto pending12 =
        connection->run([noteId](Database& db) { return outgoingTargets(db, noteId); });
    const auto current = co_await std::move(pending12);
    if (sameTargets(current, targets)) {
        co_return;
    }
    const QDateTime now = QDateTime::currentDateTime();
    auto pending13 = connection->run(
        [noteId, targets, now](Database& db) {
            Transaction transaction(db);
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
            db.execute(deleteAllLinksSql, {noteId, noteId});
        },
        writesTo(noteLinksName));
    co_await std::move(pending14);
}

WatchStream<std::vector<NoteLink>> SearchCacheDatabase::watchBacklinks(QString noteId) const
{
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
    ShareMetadataCacheTable::info().verify(values, true);
    return m_connection->run(
        [values](Database& db) {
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
        if (!database) {
            throw StateError(QStringLiteral(
                "Search cache not initialized. Call SearchCacheDatabase.initialize(password) "
                "first."));
        }
        return database;
    }};

} // namespace varnel
