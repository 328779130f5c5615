#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

namespace varnel {

// What push and pull carry. Blobs are raw bytes (Base64 only on the wire); every time is
// milliseconds since the epoch, and `serverUpdatedAt` is always a stamp of the server's clock.

struct PushNote {
    QString noteId;
    QByteArray blob;
    /// None for a note that was never synced.
    std::optional<qint64> lastKnownServerUpdatedAt;
    bool operator==(const PushNote&) const = default;
};

struct PushFolder {
    QString folderId;
    QByteArray blob;
    std::optional<qint64> lastKnownServerUpdatedAt;
    bool operator==(const PushFolder&) const = default;
};

struct PushTombstone {
    QString noteId;
    qint64 deletedAt = 0;
    bool operator==(const PushTombstone&) const = default;
};

struct PushFolderTombstone {
    QString folderId;
    qint64 deletedAt = 0;
    bool operator==(const PushFolderTombstone&) const = default;
};

struct PushImageTombstone {
    QString imageId;
    qint64 deletedAt = 0;
    bool operator==(const PushImageTombstone&) const = default;
};

struct AcceptedNote {
    QString noteId;
    qint64 serverUpdatedAt = 0;
    bool operator==(const AcceptedNote&) const = default;
};

struct AcceptedFolder {
    QString folderId;
    qint64 serverUpdatedAt = 0;
    bool operator==(const AcceptedFolder&) const = default;
};

/// A refused note with the server's current version: the engine compares the blob with the one
/// it sent, since a push whose answer was lost comes back as a conflict with itself.
struct ServerConflict {
    QString noteId;
    QByteArray blob;
    qint64 serverUpdatedAt = 0;
    bool operator==(const ServerConflict&) const = default;
};

struct ServerFolderConflict {
    QString folderId;
    QByteArray blob;
    qint64 serverUpdatedAt = 0;
    bool operator==(const ServerFolderConflict&) const = default;
};

struct ServerNote {
    QString noteId;
    QByteArray blob;
    qint64 serverUpdatedAt = 0;
    bool operator==(const ServerNote&) const = default;
};

struct ServerFolder {
    QString folderId;
    QByteArray blob;
    qint64 serverUpdatedAt = 0;
    bool operator==(const ServerFolder&) const = default;
};

struct ServerTombstone {
    QString noteId;
    qint64 deletedAt = 0;
    bool operator==(const ServerTombstone&) const = default;
};

struct ServerFolderTombstone {
    QString folderId;
    qint64 deletedAt = 0;
    bool operator==(const ServerFolderTombstone&) const = default;
};

struct ServerImageMeta {
    QString imageId;
    qint64 blobSize = 0;
    qint64 serverUpdatedAt = 0;
    bool operator==(const ServerImageMeta&) const = default;
};

struct ServerImageTombstone {
    QString imageId;
    qint64 deletedAt = 0;
    bool operator==(const ServerImageTombstone&) const = default;
};

/// The answer to a push, every list in the server's order.
struct PushResult {
    std::vector<AcceptedNote> accepted;
    std::vector<AcceptedFolder> acceptedFolders;
    std::vector<ServerConflict> conflicts;
    std::vector<ServerFolderConflict> folderConflicts;
    bool operator==(const PushResult&) const = default;
};

/// The answer to a pull, every list in the server's order.
struct PullResult {
    std::vector<ServerNote> notes;
    std::vector<ServerTombstone> tombstones;
    std::vector<ServerFolder> folders;
    std::vector<ServerFolderTombstone> folderTombstones;
    std::vector<ServerImageMeta> images;
    std::vector<ServerImageTombstone> imageTombstones;
    bool operator==(const PullResult&) const = default;
};

} // namespace varnel
