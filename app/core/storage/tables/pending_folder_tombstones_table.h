#pragma once

#include "core/storage/sql/statement.h"
#include "core/storage/sql/table_info.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <vector>

namespace varnel {

/// A row of `pending_folder_tombstones`. Locally deleted folders whose deletion has not reached the
/// server yet.
struct PendingFolderTombstone {
    QString folderId;
    std::int64_t deletedAt = 0;

    friend bool operator==(const PendingFolderTombstone& a, const PendingFolderTombstone& b);
    /// Diagnostic text: the type name and every field by name.
    QString toString() const;
    nlohmann::ordered_json toJson() const;
};

size_t qHash(const PendingFolderTombstone& row, size_t seed = 0);

/// A partial row of `pending_folder_tombstones`: absent slots are left out of inserts and updates;
/// a present slot of a nullable column may hold none, which writes NULL.
struct PendingFolderTombstonesCompanion {
    std::optional<QString> folderId;
    std::optional<std::int64_t> deletedAt;
    std::optional<std::int64_t> rowid;

    /// The present slots, by column name, in column order.
    ColumnValues toColumns() const;
    /// This partial row with the present slots of `changes` replacing its own.
    PendingFolderTombstonesCompanion
    copyWith(const PendingFolderTombstonesCompanion& changes) const;
    QString toString() const;
    friend bool operator==(const PendingFolderTombstonesCompanion&,
                           const PendingFolderTombstonesCompanion&) = default;
};

/// The descriptor of `pending_folder_tombstones`: its columns, its key, and how result rows become
/// `PendingFolderTombstone`s.
class PendingFolderTombstonesTable
{
public:
    explicit PendingFolderTombstonesTable(QString alias = {}) : m_alias(std::move(alias)) {}

    static const TableInfo& info();
    const QString& alias() const { return m_alias; }
    /// The same table under another name, e.g. "excluded" in an insert-or-update.
    PendingFolderTombstonesTable createAlias(QString alias) const
    {
        return PendingFolderTombstonesTable(std::move(alias));
    }

    /// Checks a partial row before it is written (on insert, every required column present).
    void verify(const PendingFolderTombstonesCompanion& row, bool isInsert) const;
    /// Result-column indexes of this table's columns, preceded by `prefix` and "." when given.
    static std::vector<int> indexes(const Statement& stmt, const QString& prefix = {});
    /// Reads one result row; a NULL in a non-null column is an error.
    static PendingFolderTombstone map(const Statement& stmt, const std::vector<int>& indexes);

    friend bool operator==(const PendingFolderTombstonesTable&,
                           const PendingFolderTombstonesTable&) = default;

private:
    QString m_alias;
};

} // namespace varnel
