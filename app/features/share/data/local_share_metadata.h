#pragma once

#include "core/storage/search_cache_tables/share_metadata_cache_table.h"
#include "features/sync/data/shared_note_info.h"

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <optional>

namespace varnel {

/// This device's record of one note's public share; mirrors a `share_metadata_cache` row, plus
/// whether an upload runs (never stored).
struct LocalShareMetadata {
    QString noteId;
    QString shareId;
    QString publicTitle;
    /// "auto" or "manual".
    QString updateMode;
    std::optional<QString> encryptedPassword;
    std::optional<std::int64_t> maxViewCount;
    std::int64_t viewCount = 0;
    QDateTime createdAt;
    QDateTime updatedAt;
    std::optional<QDateTime> expiresAt;
    std::optional<QDateTime> lastUploadedNoteUpdatedAt;
    std::optional<QString> lastError;
    bool isSyncing = false;

    bool operator==(const LocalShareMetadata&) const = default;

    static LocalShareMetadata fromRow(const ShareMetadataCacheData& row);
    /// From the server's share info; the two local fields are left empty.
    static LocalShareMetadata fromServer(const SharedNoteInfo& info);
    /// All twelve column slots present (none where a value is missing), `rowid` absent.
    ShareMetadataCacheCompanion toCompanion() const;
};

} // namespace varnel
