/*
 * Turns one JSON device object into a DeviceInfo, deriving the revoked flag from the presence of a
 * revocation time.
 */
#include "features/sync/data/device_info.h"

#include "core/utils/uuid.h"
#include "features/sync/data/json_shape.h"

namespace varnel {

std::optional<DeviceInfo> DeviceInfo::fromJson(const JsonShape& json)
{
    const auto deviceId = json.entryId("deviceId", &isUuidV4);
    DeviceInfo info;
    info.deviceName = json.requireString("deviceName");
    info.registeredAt = json.requireTime("registeredAt");
    info.isCurrent = json.requireBool("isCurrent");
    info.revokedAt = json.optionalTime("revokedAt");
    info.isRevoked = info.revokedAt.has_value();
    // Checked after the other reads, so a missing or mistyped field raises even for an entry that
    // is skipped.
    if (!deviceId) {
        return std::nullopt;
    }
    info.deviceId = *deviceId;
    return info;
}

} // namespace varnel
