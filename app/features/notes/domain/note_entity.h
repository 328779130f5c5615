#pragma once

#include "features/notes/domain/optional_change.h"

#include <QDateTime>
#include <QHashFunctions>
#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

namespace varnel {

/// A decrypted note. `contentJson` is the editor's stored document JSON, kept as opaque text.
struct NoteEntity {
    QString id;
    /// May be empty; views show their own fall-back.
    QString title;
    QString contentJson;
    std::optional<QDateTime> createdAt;
    std::optional<QDateTime> updatedAt;
    /// None: the note lies at the root.
    std::optional<QString> folderId;
    bool isPinned = false;

    /// The fields to replace in `copyWith`; fields left out keep their value.
    struct Changes {
        std::optional<QString> id;
        std::optional<QString> title;
        std::optional<QString> contentJson;
        OptionalChange<QDateTime> createdAt;
        OptionalChange<QDateTime> updatedAt;
        OptionalChange<QString> folderId;
        std::optional<bool> isPinned;
    };
    [[nodiscard]] NoteEntity copyWith(const Changes& changes) const;

    /// Every field equal; date-times by instant and by being UTC or local.
    bool operator==(const NoteEntity& other) const;

    /// "NoteEntity(id: …, title: …, …)", for diagnostics.
    QString toString() const;

    /// Keys "id", "title", "contentJson", "createdAt", "updatedAt", "folderId", "isPinned", in
    /// this order; absent values as null.
    nlohmann::ordered_json toJson() const;
    /// Throws TypeError for a missing or mistyped member, FormatException for a bad date text.
    [[nodiscard]] static NoteEntity fromJson(const nlohmann::ordered_json& json);
};

size_t qHash(const NoteEntity& note, size_t seed = 0);

} // namespace varnel
