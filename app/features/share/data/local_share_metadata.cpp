#include "features/share/data/local_share_metadata.h"

namespace varnel {

LocalShareMetadata LocalShareMetadata::fromRow(const ShareMetadataCacheData& row)
{
    return LocalShareMetadata{
        .noteId = row.noteId,
        .shareId = row.shareId,
        .publicTitle = row.publicTitle,
        .updateMode = row.updateMode,
        .encryptedPassword = row.encryptedPassword,
        .maxViewCount = row.maxViewCount,
        .viewCount = row.viewCount,
        .createdAt = row.createdAt,
        .updatedAt = row.updatedAt,
        .expiresAt = row.expiresAt,
        .lastUploadedNoteUpdatedAt = row.lastUploadedNoteUpdatedAt,
        .lastError = row.lastError,
        .isSyncing = false,
    };
}

LocalShareMetadata LocalShareMetadata::fromServer(const SharedNoteInfo& info)
{
    return LocalShareMetadata{
        .noteId = info.sourceNoteId,
        .shareId = info.shareId,
        .publicTitle = info.publicTitle,
        .updateMode = info.updateMode,
        .encryptedPassword = info.encryptedPassword,
        .maxViewCount = info.maxViewCount,
        .viewCount = info.viewCount,
        .createdAt = info.createdAt,
        .updatedAt = info.updatedAt,
        .expiresAt = info.expiresAt,
    };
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
