#include "features/notes/data/vault_maintenance.h"

#include "core/utils/exceptions.h"
#include "features/notes/domain/note_references.h"

#include <QLoggingCategory>
#include <QSet>

#include <algorithm>
#include <iterator>
#include <optional>

namespace varnel {

namespace {
Q_LOGGING_CATEGORY(lcMaintenance, "varnel.maintenance")
} // namespace

VaultMaintenance::VaultMaintenance(std::shared_ptr<NoteRepository> notes,
                                   std::shared_ptr<AppDatabase> db,
                                   std::shared_ptr<SearchCacheDatabase> search,
                                   std::shared_ptr<ImageRepository> images, int rebuildBatchSize)
    : m_notes(std::move(notes)), m_db(std::move(db)), m_search(std::move(search)),
      m_images(std::move(images)), m_rebuildBatchSize(std::max(1, rebuildBatchSize))
{}

QCoro::Task<void> VaultMaintenance::rebuildSearchCache(ProgressCallback onProgress)
{
    auto notes = m_notes;
    auto db = m_db;
    auto search = m_search;
    // Each note is indexed once and the order is nobody's: the rows are read as stored.
    auto reading = db->getAllNotesUnordered();
    std::vector<Note> rows = co_await std::move(reading);
    const int total = int(rows.size());
    const int batchSize = m_rebuildBatchSize;
    // A batch per transaction: one commit and one wake of the link watches per batch. While the
    // search database writes one batch, this thread decrypts the next.
    std::optional<QCoro::Task<void>> writing;
    int written = 0;
    auto finishWriting = [&]() -> QCoro::Task<void> {
        if (!writing) {
            co_return;
        }
        auto pending = std::move(*writing);
        writing.reset();
        co_await std::move(pending);
        const int done = std::min(total, written + batchSize);
        for (int i = written; i < done && onProgress; ++i) {
            onProgress(i + 1, total);
        }
        written = done;
    };
    std::exception_ptr failure;
    try {
        for (int start = 0; start < total; start += batchSize) {
            const int end = std::min(total, start + batchSize);
            std::vector<Note> slice(std::make_move_iterator(rows.begin() + start),
                                    std::make_move_iterator(rows.begin() + end));
            auto decrypting = notes->decryptNotes(std::move(slice));
            const std::vector<NoteEntity> decrypted = co_await std::move(decrypting);
            std::vector<SearchCacheDatabase::IndexedNote> batch;
            batch.reserve(decrypted.size());
            for (const NoteEntity& note : decrypted) {
                batch.push_back(
                    {note.id, note.title, note.contentJson, extractNoteLinks(note.contentJson)});
            }
            auto previous = finishWriting();
            co_await std::move(previous);
            writing = search->indexNotes(std::move(batch));
        }
        auto last = finishWriting();
        co_await std::move(last);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // A batch still being written is awaited before the failure goes on; its own failure
        // is the later one and is dropped for the first.
        if (writing) {
            auto pending = std::move(*writing);
            writing.reset();
            try {
                co_await std::move(pending);
            } catch (const std::exception& e) {
                qCWarning(lcMaintenance).noquote() << "a rebuild batch failed too:" << errorText(e);
            }
        }
        std::rethrow_exception(failure);
    }
}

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

QCoro::Task<void> VaultMaintenance::sweepOrphanedImages()
{
    auto images = m_images;
    const QSet<QString> referenced = co_await referencedImageIds();
    co_await images->sweepOrphanedImages(referenced);
}

const ProviderKey<std::shared_ptr<VaultMaintenance>> vaultMaintenanceProvider{
    QStringLiteral("vaultMaintenanceProvider"), [](ProviderRef& ref) {
        return std::make_shared<VaultMaintenance>(
            ref.watch(noteRepositoryProvider), ref.watch(databaseProvider),
            ref.watch(searchCacheDatabaseProvider), ref.watch(imageRepositoryProvider));
    }};

} // namespace varnel
