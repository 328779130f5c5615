#include "features/sync/data/shared_note_info.h"

#include "features/sync/data/json_shape.h"

namespace varnel {

namespace {

std::optional<QDateTime> optionalTime(const std::optional<qint64>& ms)
{
    if (!ms) {
        return std::nullopt;
    }
    return QDateTime::fromMSecsSinceEpoch(*ms);
}

} // namespace

SharedNoteInfo SharedNoteInfo::fromJson(const JsonShape& json)
{
    SharedNoteInfo info;
    info.shareId = json.requireString("shareId");
    info.sourceNoteId = json.requireString("sourceNoteId");
    info.publicTitle = json.requireString("publicTitle");
    info.updateMode = json.requireString("updateMode");
    // Checked for shape, not kept.
    (void)json.requireInt("cryptoVersion");
    (void)json.requireInt("blobSize");
    info.encryptedPassword = json.optionalString("encryptedPassword");
    info.maxViewCount = json.optionalInt("maxViewCount");
    info.viewCount = json.optionalInt("viewCount").value_or(0);
    info.createdAt = QDateTime::fromMSecsSinceEpoch(json.requireInt("createdAt"));
    info.updatedAt = QDateTime::fromMSecsSinceEpoch(json.requireInt("updatedAt"));
    info.expiresAt = optionalTime(json.optionalInt("expiresAt"));
    info.revokedAt = optionalTime(json.optionalInt("revokedAt"));
    return info;
}

} // namespace varnel
