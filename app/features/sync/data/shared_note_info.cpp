/*
 * Reads all the keys of a share object into a record first and judges its two ids last.
 */
#include "features/sync/data/shared_note_info.h"

#include "core/utils/uuid.h"
#include "features/sync/data/json_shape.h"
#include "features/sync/data/share_id.h"

namespace varnel {

std::optional<SharedNoteInfo> SharedNoteInfo::fromJson(const JsonShape& json)
{
    const auto shareId = json.entryId("shareId", &isShareId);
    const auto sourceNoteId = json.entryId("sourceNoteId", &isUuidV4);
    SharedNoteInfo info;
    info.publicTitle = json.requireString("publicTitle");
    info.updateMode = json.requireString("updateMode");
    // Checked for shape, not kept.
    (void)json.requireInt("cryptoVersion");
    (void)json.requireInt("blobSize");
    info.encryptedPassword = json.optionalString("encryptedPassword");
    info.maxViewCount = json.optionalInt("maxViewCount");
    // A count the server leaves out becomes 0.
    info.viewCount = json.optionalInt("viewCount").value_or(0);
    info.createdAt = json.requireTime("createdAt");
    info.updatedAt = json.requireTime("updatedAt");
    info.expiresAt = json.optionalTime("expiresAt");
    info.revokedAt = json.optionalTime("revokedAt");
    // Waits until here so that a missing or mistyped key raises even beside a bad id; returning
    // earlier would let `readShareListAnswer` skip such an entry instead of failing the whole
    // list.
    if (!shareId || !sourceNoteId) {
        return std::nullopt;
    }
    info.shareId = *shareId;
    info.sourceNoteId = *sourceNoteId;
    return info;
}

} // namespace varnel
