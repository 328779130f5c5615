#pragma once

#include "core/storage/search_cache_tables/note_links_table.h"
#include "core/storage/search_cache_tables/note_search_table.h"
#include "core/storage/search_cache_tables/share_metadata_cache_table.h"
#include "core/storage/sql/database_connection.h"

#include <memory>
#include <optional>

namespace varnel {

/// The search database over `note_search`, `note_links` and `share_metadata_cache`: the
/// connection and one descriptor per table, each made at its first use.
class SearchCacheDatabaseBase
{
public:
    explicit SearchCacheDatabaseBase(std::shared_ptr<DatabaseConnection> connection);
    virtual ~SearchCacheDatabaseBase() = default;

    const NoteSearchTable& noteSearch() const;
    const NoteLinksTable& noteLinks() const;
    const ShareMetadataCacheTable& shareMetadataCache() const;

    const std::shared_ptr<DatabaseConnection>& connection() const { return m_connection; }

protected:
    std::shared_ptr<DatabaseConnection> m_connection;

private:
    mutable std::optional<NoteSearchTable> m_noteSearch;
    mutable std::optional<NoteLinksTable> m_noteLinks;
    mutable std::optional<ShareMetadataCacheTable> m_shareMetadataCache;
};

} // namespace varnel
