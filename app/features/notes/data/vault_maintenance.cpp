#include "features/notes/data/vault_maintenance.h"

#include "features/notes/domain/note_references.h"

#include <QSet>

#include <algorithm>

namespace varnel {

VaultMaintenance::VaultMaintenance(std::shared_ptr<NoteRepository> notes,
                                   std::shared_ptr<AppDatabase> db,
                                   std::shared_ptr<SearchCacheDatabase> search,
                                   std::shared_ptr<ImageRepository> images)
    : m_notes(std::move(notes)), m_db(std::move(db)), m_search(std::move(search)),
      m_images(std::move(images))
{}

QCoro::Task<void> VaultMaintenance::rebuildSearchCache(ProgressCallback onProgress)
{
    auto notes = m_notes;
    auto search = m_search;
    const auto all = co_await notes->getAllNotes();
    const int total = int(all.size());
    // A batch per transaction: one commit and one wake of the link watches per batch, and the
    // event loop runs between batches.
    for (int start = 0; start < total; start += rebuildBatchSize) {
        const int end = std::min(total, start + rebuildBatchSize);
        std::vector<SearchCacheDatabase::IndexedNote> batch;
        batch.reserve(std::size_t(end - start));
        for (int i = start; i < end; ++i) {
            const NoteEntity& note = all[std::size_t(i)];
            batch.push_back(
                {note.id, note.title, note.contentJson, extractNoteLinks(note.contentJson)});
        }
        auto indexing = search->indexNotes(std::move(batch));
        co_await std::move(indexing);
        for (int i = start; i < end && onProgress; ++i) {
            onProgress(i + 1, total);
        }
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
