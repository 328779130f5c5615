/*
 * Hands out the table descriptors of the notes database, over the connection kept by the base
 * class. Each accessor passes its own mutable slot to made(), so a const database can still fill
 * it at first use. allTables() is static and needs no open database.
 */
#include "core/storage/tables/app_database_base.h"

namespace varnel {

AppDatabaseBase::AppDatabaseBase(std::shared_ptr<DatabaseConnection> connection)
    : DatabaseHandle(std::move(connection))
{}

const NotesTable& AppDatabaseBase::notes() const
{
    return made(m_notes);
}
const FoldersTable& AppDatabaseBase::folders() const
{
    return made(m_folders);
}
const PendingNoteTombstonesTable& AppDatabaseBase::pendingNoteTombstones() const
{
    return made(m_pendingNoteTombstones);
}
const PendingFolderTombstonesTable& AppDatabaseBase::pendingFolderTombstones() const
{
    return made(m_pendingFolderTombstones);
}
const ImageSyncStatusesTable& AppDatabaseBase::imageSyncStatuses() const
{
    return made(m_imageSyncStatuses);
}
const PendingImageTombstonesTable& AppDatabaseBase::pendingImageTombstones() const
{
    return made(m_pendingImageTombstones);
}

std::vector<const TableInfo*> AppDatabaseBase::allTables()
{
    // Only addresses are kept here, so each info() must return an object that outlives the list,
    // not a temporary.
    return {&NotesTable::info(),
            &FoldersTable::info(),
            &PendingNoteTombstonesTable::info(),
            &PendingFolderTombstonesTable::info(),
            &ImageSyncStatusesTable::info(),
            &PendingImageTombstonesTable::info()};
}

} // namespace varnel
