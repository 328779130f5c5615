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

/// A row of `note_tombstones`. Locally deleted notes whose deletion has not reached the server yet.
struct PendingNoteTombstone {
    QString noteId;
    std::int64_t deletedAt = 0;

    friend bool operator==(const PendingNoteTombstone& a, const PendingNoteTombstone& b);
    /// Diagnostic text: the type name and every field by name.
    QString toString() const;
    nlohmann::ordered_json toJson() const;
};

size_t qHash(const PendingNoteTombstone& row, size_t seed = 0);

/// A partial row of `note_tombstones`: absent slots are left out of inserts and updates; a present
/// slot of a nullable column may hold none, which writes NULL.
struct PendingNoteTombstonesCompanion {
    std::optional<QString> noteId;
    std::optional<std::int64_t> deletedAt;
    std::optional<std::int64_t> rowid;

    /// The present slots, by column name, in column order.
    ColumnValues toColumns() const;
    /// This partial row with the present slots of `changes` replacing its own.
    PendingNoteTombstonesCompanion copyWith(const PendingNoteTombstonesCompanion& changes) const;
    QString toString() const;
    friend bool operator==(const PendingNoteTombstonesCompanion&,
                           const PendingNoteTombstonesCompanion&) = default;
};

/// The descriptor of `note_tombstones`: its columns, its key, and how result rows become
/// `PendingNoteTombstone`s.
class PendingNoteTombstonesTable
{
public:
    explicit PendingNoteTombstonesTable(QString alias = {}) : m_alias(std::move(alias)) {}

    static const TableInfo& info();
    const QString& alias() const { return m_alias; }
    /// The same table under another name, e.g. "excluded" in an insert-or-update.
    PendingNoteTombstonesTable createAlias(QString alias) const
    {
        return PendingNoteTombstonesTable(std::move(alias));
    }

    /// Checks a partial row before it is written (on insert, every required column present).
    void verify(const PendingNoteTombstonesCompanion& row, bool isInsert) const;
    /// Result-column indexes of this table's columns, preceded by `prefix` and "." when given.
    static std::vector<int> indexes(const Statement& stmt, const QString& prefix = {});
    /// Reads one result row; a NULL in a non-null column is an error.
    static PendingNoteTombstone map(const Statement& stmt, const std::vector<int>& indexes);

    friend bool operator==(const PendingNoteTombstonesTable&,
                           const PendingNoteTombstonesTable&) = default;

private:
    QString m_alias;
};

} // namespace varnel
