#include "features/notes/data/vault_maintenance.h"

#include "core/utils/event_loop_yield.h"
#include "features/notes/domain/note_references.h"

#include <QSet>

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
    for (int i = 0; i < total; ++i) {
        const NoteEntity& note = all[std::size_t(i)];
        co_await search->indexNote(note.id, note.title, note.contentJson);
        const QStringList links = extractNoteLinks(note.contentJson);
        co_await search->updateNoteLinks(note.id, links);
        if (onProgress) {
            onProgress(i + 1, total);
        }
        if (i % 10 == 0) {
            co_await yieldToEventLoop();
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
    auto indexedQuery = search->connection()->run([](Database& d) {
        QSet<QString> ids;
        d.forEachRow(QStringLiteral("SELECT doc_id FROM note_search"), {},
                     [&](Statement& stmt) { ids.insert(stmt.text(0)); });
        return ids;
    });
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
