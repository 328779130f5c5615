#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace varnel {

class JsonShape;

/// The account server's record of one public share. A revoked share has `revokedAt`.
struct SharedNoteInfo {
    QString shareId;
    QString sourceNoteId;
    QString publicTitle;
    /// "auto" or "manual".
    QString updateMode;
    std::optional<QString> encryptedPassword;
    std::optional<qint64> maxViewCount;
    qint64 viewCount = 0;
    QDateTime createdAt;
    QDateTime updatedAt;
    std::optional<QDateTime> expiresAt;
    std::optional<QDateTime> revokedAt;

    bool operator==(const SharedNoteInfo&) const = default;

    /// Reads one share object of a server response; times arrive as milliseconds since the
    /// epoch and become local date-times. None when the share id or the note id is not of its
    /// form. Raises FormatException on a missing or mistyped key.
    [[nodiscard]] static std::optional<SharedNoteInfo> fromJson(const JsonShape& json);
};

} // namespace varnel
