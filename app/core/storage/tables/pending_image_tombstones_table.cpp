#include "core/storage/tables/pending_image_tombstones_table.h"

#include "core/storage/sql/row_format.h"

namespace varnel {

bool operator==(const PendingImageTombstone& a, const PendingImageTombstone& b)
{
    return rowformat::same(a.imageId, b.imageId) && rowformat::same(a.deletedAt, b.deletedAt);
}

QString PendingImageTombstone::toString() const
{
    return QStringLiteral("PendingImageTombstone(") + QStringLiteral("imageId: ") +
           rowformat::text(imageId) + QStringLiteral(", deletedAt: ") + rowformat::text(deletedAt) +
           QLatin1Char(')');
}

nlohmann::ordered_json PendingImageTombstone::toJson() const
{
    nlohmann::ordered_json json;
    json["imageId"] = rowformat::json(imageId);
    json["deletedAt"] = rowformat::json(deletedAt);
    return json;
}

size_t qHash(const PendingImageTombstone& row, size_t seed)
{
    rowformat::combine(seed, row.imageId);
    rowformat::combine(seed, row.deletedAt);
    return seed;
}

ColumnValues PendingImageTombstonesCompanion::toColumns() const
{
    ColumnValues values;
    if (imageId) {
        values.emplace_back(QStringLiteral("image_id"), toSqlValue(*imageId));
    }
    if (deletedAt) {
        values.emplace_back(QStringLiteral("deleted_at"), toSqlValue(*deletedAt));
    }
    if (rowid) {
        values.emplace_back(QStringLiteral("rowid"), toSqlValue(*rowid));
    }
    return values;
}

PendingImageTombstonesCompanion
PendingImageTombstonesCompanion::copyWith(const PendingImageTombstonesCompanion& changes) const
{
    PendingImageTombstonesCompanion result = *this;
    if (changes.imageId) {
        result.imageId = changes.imageId;
    }
    if (changes.deletedAt) {
        result.deletedAt = changes.deletedAt;
    }
    if (changes.rowid) {
        result.rowid = changes.rowid;
    }
    return result;
}

QString PendingImageTombstonesCompanion::toString() const
{
    return QStringLiteral("PendingImageTombstonesCompanion(") + QStringLiteral("imageId: ") +
           rowformat::slot(imageId) + QStringLiteral(", deletedAt: ") + rowformat::slot(deletedAt) +
           QStringLiteral(", rowid: ") + rowformat::slot(rowid) + QLatin1Char(')');
}

const TableInfo& PendingImageTombstonesTable::info()
{
    static const TableInfo table{QStringLiteral("pending_image_tombstones"),
                                 {
                                     {QStringLiteral("image_id"), QStringLiteral("TEXT"), false,
                                      QString(), QString(), false},
                                     {QStringLiteral("deleted_at"), QStringLiteral("INTEGER"),
                                      false, QString(), QString(), false},
                                 },
                                 QStringLiteral("image_id")};
    return table;
}

void PendingImageTombstonesTable::verify(const PendingImageTombstonesCompanion& row,
                                         bool isInsert) const
{
    info().verify(row.toColumns(), isInsert);
}

std::vector<int> PendingImageTombstonesTable::indexes(const Statement& stmt, const QString& prefix)
{
    static const QStringList names = info().columnNames();
    return stmt.indexesOf(names, prefix);
}

PendingImageTombstone PendingImageTombstonesTable::map(const Statement& stmt,
                                                       const std::vector<int>& indexes)
{
    PendingImageTombstone row;
    if (stmt.isNull(indexes[0])) {
        info().throwNullIn("image_id");
    }
    row.imageId = stmt.text(indexes[0]);
    if (stmt.isNull(indexes[1])) {
        info().throwNullIn("deleted_at");
    }
    row.deletedAt = stmt.int64(indexes[1]);
    return row;
}

} // namespace varnel
