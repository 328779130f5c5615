/*
 * Carries notes through decryption, either into the search index or into a set of the image ids
 * they mention. The rebuild is a pipeline whose state is two optional tasks, one read and one
 * write, shared by its lambdas and by the failure path that drains them. The image jobs finish the
 * whole set of references before they call the image repository. The completeness check compares
 * ids alone and decrypts nothing.
 */
#include "features/notes/data/vault_maintenance.h"

#include "core/storage/note_search_text.h"
#include "core/utils/attempt.h"
#include "core/utils/exceptions.h"
#include "features/notes/domain/note_references.h"

#include <QLoggingCategory>
#include <QSet>

#include <algorithm>
#include <optional>

namespace varnel {

namespace {
Q_LOGGING_CATEGORY(lcMaintenance, "varnel.maintenance")
} // namespace

// A batch size of 0 or below becomes 1, so a page always asks for at least one note.
VaultMaintenance::VaultMaintenance(std::shared_ptr<NoteRepository> notes,
                                   std::shared_ptr<AppDatabase> db,
                                   std::shared_ptr<SearchCacheDatabase> search,
                                   std::shared_ptr<ImageRepository> images, int rebuildBatchSize)
    : m_notes(std::move(notes)), m_db(std::move(db)), m_search(std::move(search)),
      m_images(std::move(images)), m_rebuildBatchSize(std::max(1, rebuildBatchSize))
{}

QCoro::Task<void> VaultMaintenance::rebuildSearchCache(ProgressCallback onProgress)
{
    // The copies live in the coroutine frame and keep these objects alive across the suspensions
    // below.
    auto notes = m_notes;
    auto db = m_db;
    auto search = m_search;
    auto counting = db->countNotes();
    const std::int64_t count = co_await std::move(counting);
    const int total = int(count);
    // With no notes, bulk mode is not entered and no progress is reported.
    if (total == 0) {
        co_return;
    }
    const int batchSize = m_rebuildBatchSize;
    // Three stages overlap, a batch each: the notes database reads the next batch while this
    // thread decrypts one and the search database writes the one before, one transaction and one
    // wake of the link watches per batch. Each note is indexed once and the order is nobody's:
    // the rows are read as stored.
    std::optional<QCoro::Task<AppDatabase::NotesPage>> reading = db->getNotesPage(0, batchSize);
    // A QCoro task starts running when it is created, so holding one here without awaiting it is
    // what lets the stages overlap.
    std::optional<QCoro::Task<void>> writing;
    int written = 0;
    int inWrite = 0;
    auto finishWriting = [&]() -> QCoro::Task<void> {
        if (!writing) {
            co_return;
        }
        // The slot is emptied before the await. If the write fails, the failure path then finds
        // nothing here and does not await the same task twice.
        auto pending = std::move(*writing);
        writing.reset();
        co_await std::move(pending);
        // Notes saved since the count are indexed too, but the count is the total reported.
        const int done = std::min(total, written + inWrite);
        // With a count of 2500 and 2600 rows read in batches of 1000, the third batch has 600
        // rows: written is 2000, done is 2500, and 2001 to 2500 are reported.
        for (int i = written; i < done && onProgress; ++i) {
            onProgress(i + 1, total);
        }
        written += inWrite;
        inWrite = 0;
    };
    const auto rebuild = [&]() -> QCoro::Task<void> {
        // Bulk mode is left in two places: at the end of this lambda, or in the failure path when
        // anything here throws.
        auto bulk = search->beginBulkIndex();
        co_await std::move(bulk);
        while (reading) {
            auto pendingPage = std::move(*reading);
            reading.reset();
            AppDatabase::NotesPage page = co_await std::move(pendingPage);
            if (page.rows.empty()) {
                break;
            }
            // Only a full page can have a successor. With 2000 notes and batches of 1000 the third
            // read comes back empty and ends the loop; with 2500 the page of 500 starts no further
            // read. The size must be tested before the rows are moved out below.
            if (int(page.rows.size()) == batchSize) {
                reading = db->getNotesPage(page.lastRowid, batchSize);
            }
            auto decrypting = notes->decryptNotes(std::move(page.rows));
            const std::vector<NoteEntity> decrypted = co_await std::move(decrypting);
            std::vector<SearchCacheDatabase::IndexedNote> batch;
            batch.reserve(decrypted.size());
            // The links and the text the index keeps are taken here, off the search worker
            // that the batch before keeps busy.
            for (const NoteEntity& note : decrypted) {
                const QByteArray utf8 = note.contentJson.toUtf8();
                batch.push_back({note.id, note.title, QString(),
                                 extractNoteLinks(QByteArrayView(utf8)),
                                 noteSearchText(QByteArrayView(utf8))});
            }
            // At most one write is under way. This wait must also come before inWrite is set,
            // because finishWriting still needs the size of the previous batch.
            auto previous = finishWriting();
            co_await std::move(previous);
            inWrite = int(batch.size());
            writing = search->indexNotes(std::move(batch));
        }
        // The loop leaves its last batch in flight, and that write has to end before bulk mode
        // does.
        auto last = finishWriting();
        co_await std::move(last);
        auto ending = search->endBulkIndex();
        co_await std::move(ending);
    };
    // The failure is kept as a value because C++ allows no co_await inside a catch handler, and
    // the cleanup below has to await.
    const auto rebuilt = co_await attempt(rebuild);
    if (rebuilt.failed()) {
        // What is still under way is awaited before the failure goes on; its own failure is the
        // later one and is dropped for the first.
        if (writing) {
            auto pending = std::move(*writing);
            writing.reset();
            try {
                co_await std::move(pending);
            } catch (const std::exception& e) {
                qCWarning(lcMaintenance).noquote() << "a rebuild batch failed too:" << errorText(e);
            }
        }
        // A read is pending here when the failure came after the next page was requested; its rows
        // are dropped.
        if (reading) {
            auto pending = std::move(*reading);
            reading.reset();
            try {
                const auto unused = co_await std::move(pending);
                static_cast<void>(unused);
            } catch (const std::exception& e) {
                qCWarning(lcMaintenance).noquote() << "a rebuild read failed too:" << errorText(e);
            }
        }
        // A failure to leave bulk mode is only logged, so the caller still receives the first
        // exception.
        try {
            auto ending = search->endBulkIndex();
            co_await std::move(ending);
        } catch (const std::exception& e) {
            qCWarning(lcMaintenance).noquote()
                << "the search index's log stays to be copied at its close:" << errorText(e);
        }
        std::rethrow_exception(rebuilt.failure());
    }
}

// The check goes one way: an indexed id whose note is gone does not count, nor does outdated text
// of an indexed note.
QCoro::Task<bool> VaultMaintenance::searchCacheIncomplete()
{
    auto db = m_db;
    auto search = m_search;
    auto noteIdQuery = db->connection()->run([](Database& d) {
        QStringList ids;
        d.forEachRow(QStringLiteral("SELECT id FROM notes"), {},
                     [&](Statement& stmt) { ids << stmt.text(0); });
        return ids;
    });
    const QStringList noteIds = co_await std::move(noteIdQuery);
    if (noteIds.isEmpty()) {
        co_return false;
    }
    auto indexedQuery = search->indexedNoteIds();
    const QSet<QString> indexed = co_await std::move(indexedQuery);
    for (const QString& id : noteIds) {
        if (!indexed.contains(id)) {
            co_return true;
        }
    }
    co_return false;
}

// A failed read leaves by exception, not with a partial set, since an id missing from the set
// would make an image in use look orphaned. Images shared by several notes appear once.
QCoro::Task<QSet<QString>> VaultMaintenance::referencedImageIds()
{
    auto notes = m_notes;
    const auto all = co_await notes->getAllNotes();
    QSet<QString> ids;
    for (const NoteEntity& note : all) {
        for (const QString& id : extractImageIds(note.contentJson)) {
            ids.insert(id);
        }
    }
    co_return ids;
}

QCoro::Task<OrphanScanResult> VaultMaintenance::scanOrphanedImages()
{
    auto images = m_images;
    const QSet<QString> referenced = co_await referencedImageIds();
    const auto result = co_await images->scanOrphanedImages(referenced);
    co_return result;
}

// The references are gathered afresh for the deletion instead of being taken from an earlier scan.
QCoro::Task<void> VaultMaintenance::sweepOrphanedImages()
{
    auto images = m_images;
    const QSet<QString> referenced = co_await referencedImageIds();
    co_await images->sweepOrphanedImages(referenced);
}

// No batch size is passed, so the default applies.
const ProviderKey<std::shared_ptr<VaultMaintenance>> vaultMaintenanceProvider{
    QStringLiteral("vaultMaintenanceProvider"), [](ProviderRef& ref) {
        return std::make_shared<VaultMaintenance>(
            ref.watch(noteRepositoryProvider), ref.watch(databaseProvider),
            ref.watch(searchCacheDatabaseProvider), ref.watch(imageRepositoryProvider));
    }};

} // namespace varnel
