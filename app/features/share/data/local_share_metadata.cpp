/*
 * Converts one share record between its shapes: a stored row, the server's answer and the
 * in-memory value that also carries the upload flag. Both factories end in fromRow, so a new
 * record starts idle, and toCompanion goes back to a row without that flag. Changes are made on
 * copies, so a holder can still compare the old record with the new one.
 */
#include "features/share/data/local_share_metadata.h"

namespace varnel {

LocalShareMetadata LocalShareMetadata::fromRow(const ShareMetadataCacheData& row)
{
    LocalShareMetadata metadata;
    // Assigning through the base reference fills only the row part; isSyncing keeps its default of
    // false.
    static_cast<ShareMetadataCacheData&>(metadata) = row;
    return metadata;
}

LocalShareMetadata LocalShareMetadata::fromServer(const QString& noteId,
                                                  std::optional<QDateTime> noteUpdatedAt,
                                                  const SharedNoteInfo& info)
{
    return fromRow(ShareMetadataCacheData{
        .noteId = noteId,
        .shareId = info.shareId,
        .publicTitle = info.publicTitle,
        .updateMode = info.updateMode,
        .encryptedPassword = info.encryptedPassword,
        .maxViewCount = info.maxViewCount,
        .viewCount = info.viewCount,
        .createdAt = info.createdAt,
        .updatedAt = info.updatedAt,
        .expiresAt = info.expiresAt,
        .lastUploadedNoteUpdatedAt = std::move(noteUpdatedAt),
        .lastError = std::nullopt,
    });
}

LocalShareMetadata LocalShareMetadata::copyWith(const Changes& changes) const
{
    LocalShareMetadata copy = *this;
    // An absent lastError means "keep the text", so clearing it needs a flag of its own.
    if (changes.clearLastError) {
        copy.lastError.reset();
    } else if (changes.lastError) {
        copy.lastError = changes.lastError;
    }
    if (changes.isSyncing) {
        copy.isSyncing = *changes.isSyncing;
    }
    return copy;
}

bool LocalShareMetadata::isOutdated(const std::optional<QDateTime>& noteUpdatedAt) const
{
    if (lastError) {
        return true;
    }
    if (!noteUpdatedAt) {
        return false;
    }
    if (!lastUploadedNoteUpdatedAt) {
        return true;
    }
    // Strictly later: a note uploaded as of 10:00 and still dated 10:00 is current, one dated
    // 10:01 is outdated.
    return *noteUpdatedAt > *lastUploadedNoteUpdatedAt;
}

ShareMetadataCacheCompanion LocalShareMetadata::toCompanion() const
{
    ShareMetadataCacheCompanion row;
    row.noteId = noteId;
    row.shareId = shareId;
    row.publicTitle = publicTitle;
    row.updateMode = updateMode;
    row.encryptedPassword = encryptedPassword;
    row.maxViewCount = maxViewCount;
    row.viewCount = viewCount;
    row.createdAt = createdAt;
    row.updatedAt = updatedAt;
    row.expiresAt = expiresAt;
    row.lastUploadedNoteUpdatedAt = lastUploadedNoteUpdatedAt;
    row.lastError = lastError;
    return row;
}

} // namespace varnel
