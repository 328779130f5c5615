#include "core/storage/tables/pending_folder_tombstones_table.h"

#include "core/storage/sql/row_format.h"

namespace varnel {

bool operator==(const PendingFolderTombstone& a, const PendingFolderTombstone& b)
{
    return rowformat::same(a.folderId, b.folderId) && rowformat::same(a.deletedAt, b.deletedAt);
}

QString PendingFolderTombstone::toString() const
{
    return QStringLiteral("PendingFolderTombstone(") + QStringLiteral("folderId: ") +
           rowformat::text(folderId) + QStringLiteral(", deletedAt: ") +
           rowformat::text(deletedAt) + QLatin1Char(')');
}

nlohmann::ordered_json PendingFolderTombstone::toJson() const
{
    nlohmann::ordered_json json;
    json["folderId"] = rowformat::json(folderId);
    json["deletedAt"] = rowformat::json(deletedAt);
    return json;
}

size_t qHash(const PendingFolderTombstone& row, size_t seed)
{
    rowformat::combine(seed, row.folderId);
    rowformat::combine(seed, row.deletedAt);
    return seed;
}

ColumnValues PendingFolderTombstonesCompanion::toColumns() const
{
    ColumnValues values;
    if (folderId) {
        values.emplace_back(QStringLiteral("folder_id"), toSqlValue(*folderId));
    }
    if (deletedAt) {
        values.emplace_back(QStringLiteral("deleted_at"), toSqlValue(*deletedAt));
    }
    if (rowid) {
        values.emplace_back(QStringLiteral("rowid"), toSqlValue(*rowid));
    }
    return values;
}

PendingFolderTombstonesCompanion
PendingFolderTombstonesCompanion::copyWith(const PendingFolderTombstonesCompanion& changes) const
{
    PendingFolderTombstonesCompanion result = *this;
    if (changes.folderId) {
        result.folderId = changes.folderId;
    }
    if (changes.deletedAt) {
        result.deletedAt = changes.deletedAt;
    }
    if (changes.rowid) {
        result.rowid = changes.rowid;
    }
    return result;
}

QString PendingFolderTombstonesCompanion::toString() const
{
    return QStringLiteral("PendingFolderTombstonesCompanion(") + QStringLiteral("folderId: ") +
           rowformat::slot(folderId) + QStringLiteral(", deletedAt: ") +
           rowformat::slot(deletedAt) + QStringLiteral(", rowid: ") + rowformat::slot(rowid) +
           QLatin1Char(')');
}

const TableInfo& PendingFolderTombstonesTable::info()
{
    static const TableInfo table{QStringLiteral("pending_folder_tombstones"),
                                 {
                                     {QStringLiteral("folder_id"), QStringLiteral("TEXT"), false,
                                      QString(), QString(), false},
                                     {QStringLiteral("deleted_at"), QStringLiteral("INTEGER"),
                                      false, QString(), QString(), false},
                                 },
                                 QStringLiteral("folder_id")};
    return table;
}

void PendingFolderTombstonesTable::verify(const PendingFolderTombstonesCompanion& row,
                                          bool isInsert) const
{
    info().verify(row.toColumns(), isInsert);
}

std::vector<int> PendingFolderTombstonesTable::indexes(const Statement& stmt, const QString& prefix)
{
    static const QStringList names = info().columnNames();
    return stmt.indexesOf(names, prefix);
}

PendingFolderTombstone PendingFolderTombstonesTable::map(const Statement& stmt,
                                                         const std::vector<int>& indexes)
{
    PendingFolderTombstone row;
    if (stmt.isNull(indexes[0])) {
        info().throwNullIn("folder_id");
    }
    row.folderId = stmt.text(indexes[0]);
    if (stmt.isNull(indexes[1])) {
        info().throwNullIn("deleted_at");
    }
    row.deletedAt = stmt.int64(indexes[1]);
    return row;
}

} // namespace varnel
