#pragma once

#include "core/providers/provider_container.h"
#include "core/storage/app_database.h"
#include "core/storage/image_repository.h"
#include "core/storage/search_cache_database.h"
#include "features/notes/data/note_repository.h"

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

namespace varnel {

/// The vault-wide operations over all notes: rebuilding the search index and links, and
/// finding and removing image files that no note shows. The vault controller delegates to it.
class VaultMaintenance
{
public:
    /// Called after each note with (notes done, notes in all).
    using ProgressCallback = std::function<void(int processed, int total)>;

    /// Notes indexed per transaction by the rebuild.
    static constexpr int defaultRebuildBatchSize = 1000;

    VaultMaintenance(std::shared_ptr<NoteRepository> notes, std::shared_ptr<AppDatabase> db,
                     std::shared_ptr<SearchCacheDatabase> search,
                     std::shared_ptr<ImageRepository> images,
                     int rebuildBatchSize = defaultRebuildBatchSize);

    /// Indexes every note and its links, a batch at a time; progress is reported for every note
    /// once its batch is written. Notes of batches written before a failure stay indexed.
    QCoro::Task<void> rebuildSearchCache(ProgressCallback onProgress);
    /// True when some note has no row in the search index (one id query on each database).
    QCoro::Task<bool> searchCacheIncomplete();
    /// The image files no note references. Fails, acting on nothing, when a note does not
    /// decrypt.
    QCoro::Task<OrphanScanResult> scanOrphanedImages();
    QCoro::Task<void> sweepOrphanedImages();

private:
    QCoro::Task<QSet<QString>> referencedImageIds();

    std::shared_ptr<NoteRepository> m_notes;
    std::shared_ptr<AppDatabase> m_db;
    std::shared_ptr<SearchCacheDatabase> m_search;
    std::shared_ptr<ImageRepository> m_images;
    int m_rebuildBatchSize;
};

/// Maintenance over the current repository, databases and image store.
extern const ProviderKey<std::shared_ptr<VaultMaintenance>> vaultMaintenanceProvider;

} // namespace varnel
