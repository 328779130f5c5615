#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace varnel {

class JsonShape;

/// One device of the account as the server lists it.
struct DeviceInfo {
    QString deviceId;
    QString deviceName;
    QDateTime registeredAt;
    /// The device that asked for the list.
    bool isCurrent = false;
    bool isRevoked = false;
    std::optional<QDateTime> revokedAt;

    bool operator==(const DeviceInfo&) const = default;

    /// Reads one device object of a server response (milliseconds become local date-times);
    /// none when its id is not a device id. Raises FormatException on a missing or mistyped key.
    [[nodiscard]] static std::optional<DeviceInfo> fromJson(const JsonShape& json);
};

} // namespace varnel
