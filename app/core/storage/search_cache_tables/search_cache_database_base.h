#pragma once

#include "core/storage/database_file.h"
#include "core/storage/search_cache_tables/note_links_table.h"
#include "core/storage/search_cache_tables/note_search_table.h"
#include "core/storage/search_cache_tables/share_metadata_cache_table.h"

#include <memory>
#include <optional>

namespace varnel {

/// The search database over `note_search`, `note_links` and `share_metadata_cache`: the
/// connection and one descriptor per table, each made at its first use.
class SearchCacheDatabaseBase : public DatabaseHandle
{
public:
    explicit SearchCacheDatabaseBase(std::shared_ptr<DatabaseConnection> connection);

    const NoteSearchTable& noteSearch() const;
    const NoteLinksTable& noteLinks() const;
    const ShareMetadataCacheTable& shareMetadataCache() const;

private:
    mutable std::optional<NoteSearchTable> m_noteSearch;
    mutable std::optional<NoteLinksTable> m_noteLinks;
    mutable std::optional<ShareMetadataCacheTable> m_shareMetadataCache;
};

} // namespace varnel
