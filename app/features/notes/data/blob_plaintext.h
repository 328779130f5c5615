#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <cstdint>
#include <optional>

// The fields of the plaintext of a note's or a folder's sync blob. Each reader raises a
// FormatException for text that is not UTF-8 JSON and a TypeError for a value of the wrong type
// (or a JSON value that is no object), in the words the entities' own readers use.
namespace varnel {

struct NoteBlobFields {
    QString title;
    /// As UTF-8, as the blob holds it: a document of megabytes is sealed and indexed as the bytes
    /// it came as. (Read into a string, a leading byte-order mark goes, as it goes from the
    /// other texts.)
    QByteArray contentJson;
    std::optional<QString> folderId;
    bool isPinned = false;
    /// Milliseconds since the epoch.
    std::optional<std::int64_t> createdAt;
    std::optional<std::int64_t> updatedAt;

    friend bool operator==(const NoteBlobFields&, const NoteBlobFields&) = default;
};

struct FolderBlobFields {
    QString name;
    std::optional<QString> parentId;
    std::int64_t sortOrder = 0;
    std::optional<std::int64_t> createdAt;
};

/// A note blob's fields in one pass over its text, each text decoded straight into its string:
/// a note of megabytes is held once more as its fields, not as a document tree and then its
/// fields. What the pass cannot decide goes to parseNoteBlob, which gives the same fields or the
/// same error.
[[nodiscard]] NoteBlobFields readNoteBlob(QByteArrayView plaintext);

/// The one pass alone: none for any text but one JSON object whose fields have their types, and
/// whose keys and numbers are plain (no escaped key, no fraction or exponent, no number too long
/// to be sure of), nesting no deeper than a blob ever does.
[[nodiscard]] std::optional<NoteBlobFields> readPlainNoteBlob(QByteArrayView plaintext);

/// A note blob's fields through the general JSON parser.
[[nodiscard]] NoteBlobFields parseNoteBlob(QByteArrayView plaintext);

[[nodiscard]] FolderBlobFields parseFolderBlob(QByteArrayView plaintext);

} // namespace varnel
