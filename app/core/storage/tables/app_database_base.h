#pragma once

#include "core/storage/database_file.h"
#include "core/storage/tables/folders_table.h"
#include "core/storage/tables/image_sync_statuses_table.h"
#include "core/storage/tables/notes_table.h"
#include "core/storage/tables/pending_tombstones_table.h"

#include <memory>
#include <optional>
#include <vector>

namespace varnel {

/// The notes database over its six tables: the connection and one descriptor per table, each
/// made at its first use.
class AppDatabaseBase : public DatabaseHandle
{
public:
    explicit AppDatabaseBase(std::shared_ptr<DatabaseConnection> connection);

    const NotesTable& notes() const;
    const FoldersTable& folders() const;
    const PendingNoteTombstonesTable& pendingNoteTombstones() const;
    const PendingFolderTombstonesTable& pendingFolderTombstones() const;
    const ImageSyncStatusesTable& imageSyncStatuses() const;
    const PendingImageTombstonesTable& pendingImageTombstones() const;

    /// The schema's tables, in the order they are created.
    static std::vector<const TableInfo*> allTables();

private:
    mutable std::optional<NotesTable> m_notes;
    mutable std::optional<FoldersTable> m_folders;
    mutable std::optional<PendingNoteTombstonesTable> m_pendingNoteTombstones;
    mutable std::optional<PendingFolderTombstonesTable> m_pendingFolderTombstones;
    mutable std::optional<ImageSyncStatusesTable> m_imageSyncStatuses;
    mutable std::optional<PendingImageTombstonesTable> m_pendingImageTombstones;
};

} // namespace varnel
