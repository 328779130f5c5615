#pragma once

#include "core/crypto/wiped_bytes.h"
#include "core/providers/provider_container.h"
#include "core/storage/database_options.h"
#include "core/storage/search_cache_tables/search_cache_database_base.h"
#include "core/storage/sql/watch_stream.h"

#include <QByteArray>
#include <QDateTime>
#include <QSet>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace varnel {

/// The vault's second encrypted database ("cache/search_cache.db"): the full-text search
/// index, the note links and the share records. Everything but the share records can be
/// rebuilt from the notes. At most one live instance; the slot is touched on the interface
/// thread only.
class SearchCacheDatabase : public SearchCacheDatabaseBase
{
public:
    static constexpr int schemaVersion = 5;

    /// One note for `indexNotes`: its id, title, document JSON and the note ids it links to. The
    /// index keeps the document's visible text (`noteSearchText`), not the JSON.
    struct IndexedNote {
        QString docId;
        QString title;
        QString content;
        QStringList linkTargets;
        /// `noteSearchText(content)` when the caller has taken it already, off the worker that
        /// writes the index; taken there otherwise.
        std::optional<QByteArray> searchText;
    };

    /// The same with the document JSON as UTF-8 bytes.
    struct IndexedUtf8Note {
        QString docId;
        QString title;
        QByteArray content;
        QStringList linkTargets;
    };

    explicit SearchCacheDatabase(std::shared_ptr<DatabaseConnection> connection);

    /// Writes one note's index row and links on the worker; the caller holds the transaction.
    static void writeIndexedUtf8(Database& db, const IndexedUtf8Note& note, const QDateTime& now);

    /// Closes any live instance, opens and keys the file, brings it to the current version,
    /// probes it and makes it the live instance. A file of a newer version, or one that does
    /// not open under the key or is damaged, is deleted and created afresh.
    static QCoro::Task<std::shared_ptr<SearchCacheDatabase>>
    initialize(WipedBytes key, DatabaseOptions options = {});
    static QCoro::Task<void> closeConnection(DatabaseOptions options = {});
    static QCoro::Task<void> reset(DatabaseOptions options = {});
    static bool isInitialized();
    static std::shared_ptr<SearchCacheDatabase> instance();
    /// See `AppDatabase::releaseLiveInstance`.
    static std::shared_ptr<SearchCacheDatabase> releaseLiveInstance();
    static QString filePath(const DatabaseOptions& options);
    static SchemaDefinition migration();

    // Search index.
    /// Inserts or updates the note's one row: its title and the visible text of `content`, the
    /// document JSON.
    QCoro::Task<void> indexNote(QString docId, QString title, QString content);
    /// `indexNote` and `updateNoteLinks` for every note, in one transaction that wakes the link
    /// watches once (the index rebuild).
    QCoro::Task<void> indexNotes(std::vector<IndexedNote> notes);
    /// For the index rebuild, which writes the whole index in many transactions: until
    /// `endBulkIndex`, the write-ahead log is not copied into the file after a transaction (each
    /// copy waits for the disk). After it, the next transaction or the close copies it, once.
    QCoro::Task<void> beginBulkIndex();
    QCoro::Task<void> endBulkIndex();
    QCoro::Task<void> indexNoteTitle(QString docId, QString title);
    QCoro::Task<void> deindexNote(QString docId);
    /// Removes the index entries and the links of these notes in one transaction.
    QCoro::Task<void> deindexNotes(QStringList docIds);
    QCoro::Task<bool> hasIndex();
    /// The ids of every indexed note.
    QCoro::Task<QSet<QString>> indexedNoteIds();
    /// Ids of the notes whose title or visible text contains the query (LIKE: `%` and `_` in
    /// the query act as wildcards; ASCII letters match in any case).
    QCoro::Task<QStringList> searchNoteIds(QString query);

    // Note links.
    /// Makes the note's outgoing rows equal to `targetIds` (an ordered set: repeats are
    /// ignored). An unchanged set writes nothing and wakes no watch.
    QCoro::Task<void> updateNoteLinks(QString noteId, QStringList targetIds);
    QCoro::Task<void> deleteNoteLinks(QString noteId);
    WatchStream<std::vector<NoteLink>> watchBacklinks(QString noteId) const;
    WatchStream<std::vector<NoteLink>> watchOutgoingLinks(QString noteId) const;

    // Share records.
    QCoro::Task<std::int64_t> upsertShareMetadata(ShareMetadataCacheCompanion record);
    QCoro::Task<int> deleteShareMetadata(QString noteId);
    QCoro::Task<int> clearShareMetadata();
    QCoro::Task<std::vector<ShareMetadataCacheData>> getAllShareMetadata();

private:
    static std::shared_ptr<SearchCacheDatabase>& slot();
};

/// The live search database; a state error while none is open.
extern const ProviderKey<std::shared_ptr<SearchCacheDatabase>> searchCacheDatabaseProvider;

} // namespace varnel
