#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace varnel {

enum class SyncActivityStatus { idle, running, throttled, error };

/// What the interface shows of sync.
struct SyncState {
    bool isEnabled = false;
    std::optional<QDateTime> lastSyncAt;
    SyncActivityStatus activity = SyncActivityStatus::idle;
    /// The text form of the last failure, or the throttling message.
    std::optional<QString> errorMessage;
    qint64 conflictCount = 0;
    std::optional<QDateTime> nextSyncAt;

    bool operator==(const SyncState&) const = default;
};

} // namespace varnel
