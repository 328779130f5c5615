#include "core/storage/search_cache_tables/search_cache_database_base.h"

namespace varnel {

namespace {
template <typename T> const T& made(std::optional<T>& slot)
{
    if (!slot) {
        slot.emplace();
    }
    return *slot;
}
} // namespace

SearchCacheDatabaseBase::SearchCacheDatabaseBase(std::shared_ptr<DatabaseConnection> connection)
    : m_connection(std::move(connection))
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
