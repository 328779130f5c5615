#pragma once

#include "core/storage/sql/statement.h"
#include "core/storage/sql/table_info.h"

#include <QString>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <vector>

namespace varnel {

// The three tables of local deletions that have not reached the server yet (notes, folders,
// images) differ only in what they call the deleted item's id and in their names: a kind gives
// the id member of the row (`Id`) and of the partial row (`IdSlot`) and those names.

struct NoteTombstoneKind {
    struct Id {
        QString noteId;
        bool operator==(const Id&) const = default;
    };
    struct IdSlot {
        std::optional<QString> noteId;
        bool operator==(const IdSlot&) const = default;
    };
    static constexpr auto id = &Id::noteId;
    static constexpr auto idSlot = &IdSlot::noteId;
    static constexpr const char* idName = "noteId";
    static constexpr const char* idColumn = "note_id";
    static constexpr const char* table = "note_tombstones";
    static constexpr const char* rowName = "PendingNoteTombstone";
    static constexpr const char* companionName = "PendingNoteTombstonesCompanion";
};

struct FolderTombstoneKind {
    struct Id {
        QString folderId;
        bool operator==(const Id&) const = default;
    };
    struct IdSlot {
        std::optional<QString> folderId;
        bool operator==(const IdSlot&) const = default;
    };
    static constexpr auto id = &Id::folderId;
    static constexpr auto idSlot = &IdSlot::folderId;
    static constexpr const char* idName = "folderId";
    static constexpr const char* idColumn = "folder_id";
    static constexpr const char* table = "pending_folder_tombstones";
    static constexpr const char* rowName = "PendingFolderTombstone";
    static constexpr const char* companionName = "PendingFolderTombstonesCompanion";
};

struct ImageTombstoneKind {
    struct Id {
        QString imageId;
        bool operator==(const Id&) const = default;
    };
    struct IdSlot {
        std::optional<QString> imageId;
        bool operator==(const IdSlot&) const = default;
    };
    static constexpr auto id = &Id::imageId;
    static constexpr auto idSlot = &IdSlot::imageId;
    static constexpr const char* idName = "imageId";
    static constexpr const char* idColumn = "image_id";
    static constexpr const char* table = "pending_image_tombstones";
    static constexpr const char* rowName = "PendingImageTombstone";
    static constexpr const char* companionName = "PendingImageTombstonesCompanion";
};

/// A row of a kind's table: the deleted item's id and when it was deleted.
template <typename Kind> struct PendingTombstone : Kind::Id {
    std::int64_t deletedAt = 0;

    bool operator==(const PendingTombstone& other) const;
    /// Diagnostic text: the type name and every field by name.
    QString toString() const;
    nlohmann::ordered_json toJson() const;
};

template <typename Kind> size_t qHash(const PendingTombstone<Kind>& row, size_t seed = 0);

/// A partial row of a kind's table: absent slots are left out of inserts and updates.
template <typename Kind> struct PendingTombstonesCompanion : Kind::IdSlot {
    std::optional<std::int64_t> deletedAt;
    std::optional<std::int64_t> rowid;

    /// The present slots, by column name, in column order.
    ColumnValues toColumns() const;
    /// This partial row with the present slots of `changes` replacing its own.
    PendingTombstonesCompanion copyWith(const PendingTombstonesCompanion& changes) const;
    QString toString() const;
    bool operator==(const PendingTombstonesCompanion&) const = default;
};

/// The descriptor of a kind's table: its columns, its key, and how result rows become
/// `PendingTombstone`s.
template <typename Kind> class PendingTombstonesTable
{
public:
    explicit PendingTombstonesTable(QString alias = {}) : m_alias(std::move(alias)) {}

    static const TableInfo& info();
    const QString& alias() const { return m_alias; }
    /// The same table under another name, e.g. "excluded" in an insert-or-update.
    PendingTombstonesTable createAlias(QString alias) const
    {
        return PendingTombstonesTable(std::move(alias));
    }

    /// Checks a partial row before it is written (on insert, every required column present).
    void verify(const PendingTombstonesCompanion<Kind>& row, bool isInsert) const;
    /// Result-column indexes of this table's columns, preceded by `prefix` and "." when given.
    static std::vector<int> indexes(const Statement& stmt, const QString& prefix = {});
    /// Reads one result row; a NULL in a non-null column is an error.
    static PendingTombstone<Kind> map(const Statement& stmt, const std::vector<int>& indexes);

    bool operator==(const PendingTombstonesTable&) const = default;

private:
    QString m_alias;
};

using PendingNoteTombstone = PendingTombstone<NoteTombstoneKind>;
using PendingNoteTombstonesCompanion = PendingTombstonesCompanion<NoteTombstoneKind>;
using PendingNoteTombstonesTable = PendingTombstonesTable<NoteTombstoneKind>;
using PendingFolderTombstone = PendingTombstone<FolderTombstoneKind>;
using PendingFolderTombstonesCompanion = PendingTombstonesCompanion<FolderTombstoneKind>;
using PendingFolderTombstonesTable = PendingTombstonesTable<FolderTombstoneKind>;
using PendingImageTombstone = PendingTombstone<ImageTombstoneKind>;
using PendingImageTombstonesCompanion = PendingTombstonesCompanion<ImageTombstoneKind>;
using PendingImageTombstonesTable = PendingTombstonesTable<ImageTombstoneKind>;

#define VARNEL_PENDING_TOMBSTONES(Kind)                                                            \
    extern template struct PendingTombstone<Kind>;                                                 \
    extern template struct PendingTombstonesCompanion<Kind>;                                       \
    extern template class PendingTombstonesTable<Kind>;                                            \
    extern template size_t qHash(const PendingTombstone<Kind>&, size_t);
VARNEL_PENDING_TOMBSTONES(NoteTombstoneKind)
VARNEL_PENDING_TOMBSTONES(FolderTombstoneKind)
VARNEL_PENDING_TOMBSTONES(ImageTombstoneKind)
#undef VARNEL_PENDING_TOMBSTONES

} // namespace varnel
