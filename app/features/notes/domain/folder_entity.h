#pragma once

#include "features/notes/domain/optional_change.h"

#include <QDateTime>
#include <QHashFunctions>
#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

namespace varnel {

/// A decrypted folder.
struct FolderEntity {
    QString id;
    QString name;
    /// None: a folder at the root.
    std::optional<QString> parentId;
    /// Position among folders, ascending.
    int sortOrder = 0;
    std::optional<QDateTime> createdAt;

    struct Changes {
        std::optional<QString> id;
        std::optional<QString> name;
        OptionalChange<QString> parentId;
        std::optional<int> sortOrder;
        OptionalChange<QDateTime> createdAt;
    };
    [[nodiscard]] FolderEntity copyWith(const Changes& changes) const;

    bool operator==(const FolderEntity& other) const;

    QString toString() const;

    /// Keys "id", "name", "parentId", "sortOrder", "createdAt", in this order.
    nlohmann::ordered_json toJson() const;
    [[nodiscard]] static FolderEntity fromJson(const nlohmann::ordered_json& json);
};

size_t qHash(const FolderEntity& folder, size_t seed = 0);

} // namespace varnel
