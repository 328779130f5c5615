#pragma once

#include "core/storage/search_cache_tables/share_metadata_cache_table.h"
#include "features/sync/data/shared_note_info.h"

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <optional>

namespace varnel {

/// This device's record of one note's public share: its `share_metadata_cache` row, plus whether
/// an upload runs (never stored).
struct LocalShareMetadata : ShareMetadataCacheData {
    bool isSyncing = false;

    bool operator==(const LocalShareMetadata&) const = default;

    /// The three fields `copyWith` may change; `clearLastError` wins over `lastError`.
    struct Changes {
        std::optional<QString> lastError;
        bool clearLastError = false;
        std::optional<bool> isSyncing;
    };

    static LocalShareMetadata fromRow(const ShareMetadataCacheData& row);
    /// The server's share info, uploaded when the note had `noteUpdatedAt`; no error, idle.
    static LocalShareMetadata fromServer(const QString& noteId,
                                         std::optional<QDateTime> noteUpdatedAt,
                                         const SharedNoteInfo& info);
    [[nodiscard]] LocalShareMetadata copyWith(const Changes& changes) const;
    /// Whether the share lags behind the note as it is now: after an upload error always;
    /// without a note time never; otherwise when the note changed after the last upload from
    /// this device (or there was none).
    [[nodiscard]] bool isOutdated(const std::optional<QDateTime>& noteUpdatedAt) const;
    /// All twelve column slots present (none where a value is missing), `rowid` absent.
    ShareMetadataCacheCompanion toCompanion() const;
};

} // namespace varnel
