/*
 * Hands out the search database's three table descriptors, each accessor passing its own optional
 * slot to `made()`; the slots are mutable so that const accessors can fill them.
 */
#include "core/storage/search_cache_tables/search_cache_database_base.h"

namespace varnel {

SearchCacheDatabaseBase::SearchCacheDatabaseBase(std::shared_ptr<DatabaseConnection> connection)
    : DatabaseHandle(std::move(connection))
{}

const NoteSearchTable& SearchCacheDatabaseBase::noteSearch() const
{
    return made(m_noteSearch);
}
const NoteLinksTable& SearchCacheDatabaseBase::noteLinks() const
{
    return made(m_noteLinks);
}
const ShareMetadataCacheTable& SearchCacheDatabaseBase::shareMetadataCache() const
{
    return made(m_shareMetadataCache);
}

} // namespace varnel
