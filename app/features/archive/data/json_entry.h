#pragma once

#include "features/archive/data/zip_archive.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>

namespace varnel {

/// Parses one JSON entry of an archive while it inflates: neither the inflated bytes nor a
/// decoded copy of them are ever held, and every string is moved, not copied, into the result.
/// None when the entry inflates to more than `maxBytes`; it is then read no further. Throws
/// FormatException (named after the entry) for text that is not UTF-8 JSON and for an entry
/// that does not inflate.
[[nodiscard]] std::optional<nlohmann::ordered_json>
readJsonEntry(const ZipReader& zip, std::size_t index, std::uint64_t maxBytes);

/// The compact note object of a "notes/" entry, key for key what `NoteEntity::toJson` gives,
/// made from the note's UTF-8 texts without decoding them. `title` and `content` must be valid
/// UTF-8; `createdAt` and `updatedAt` are date texts, none for null.
[[nodiscard]] QByteArray noteEntryJson(const QString& id, QByteArrayView title,
                                       QByteArrayView content,
                                       std::optional<QByteArrayView> createdAt,
                                       std::optional<QByteArrayView> updatedAt,
                                       const std::optional<QString>& folderId, bool isPinned);

} // namespace varnel
