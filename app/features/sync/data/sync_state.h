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
    /// Pulled notes and folders set aside since the unlock because they do not open here.
    qint64 unopenedCount = 0;
    /// Notes deleted on another device since the unlock whose unsynced text was kept as new
    /// notes.
    qint64 keptDeletedCount = 0;

    bool operator==(const SyncState&) const = default;
};

} // namespace varnel
