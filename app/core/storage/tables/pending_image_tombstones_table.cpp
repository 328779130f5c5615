/*
 * Defines how rows and partial rows of `pending_image_tombstones` are compared, hashed, printed
 * and moved to and from SQL. One tuple of field descriptions drives the row and companion
 * functions, which hand it to the `rowfields` helpers. For writing, a companion becomes column
 * values that `verify` checks against `info()`. For reading, `indexes` locates the columns in a
 * statement and `map` builds a row from those positions.
 */
#include "core/storage/tables/pending_image_tombstones_table.h"

#include "core/storage/sql/row_fields.h"

namespace varnel {

namespace {

// Each entry ties a member name and a column name to the row member and its companion slot. The
// order is that of the columns in `info()`; a new column needs an entry here as well as there, or
// comparison, hashing and text output leave it out.
const auto pendingImageTombstonesFields =
    std::make_tuple(rowfields::field("imageId", "image_id", &PendingImageTombstone::imageId,
                                     &PendingImageTombstonesCompanion::imageId),
                    rowfields::field("deletedAt", "deleted_at", &PendingImageTombstone::deletedAt,
                                     &PendingImageTombstonesCompanion::deletedAt));

} // namespace

bool operator==(const PendingImageTombstone& a, const PendingImageTombstone& b)
{
    return rowfields::same(a, b, pendingImageTombstonesFields);
}

QString PendingImageTombstone::toString() const
{
    return rowfields::rowText("PendingImageTombstone", *this, pendingImageTombstonesFields);
}

nlohmann::ordered_json PendingImageTombstone::toJson() const
{
    return rowfields::json(*this, pendingImageTombstonesFields);
}

// Hashes over the same field list that `operator==` compares, so equal rows get equal hashes for
// one seed, as `QHash` and `QSet` require.
size_t qHash(const PendingImageTombstone& row, size_t seed)
{
    return rowfields::hash(row, seed, pendingImageTombstonesFields);
}

ColumnValues PendingImageTombstonesCompanion::toColumns() const
{
    return rowfields::columns(*this, pendingImageTombstonesFields);
}

PendingImageTombstonesCompanion
PendingImageTombstonesCompanion::copyWith(const PendingImageTombstonesCompanion& changes) const
{
    return rowfields::copyWith(*this, changes, pendingImageTombstonesFields);
}

QString PendingImageTombstonesCompanion::toString() const
{
    return rowfields::companionText("PendingImageTombstonesCompanion", *this,
                                    pendingImageTombstonesFields);
}

const TableInfo& PendingImageTombstonesTable::info()
{
    // Built on the first call and kept until the program ends, so callers may hold on to the
    // reference.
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
    // The column list is fixed, so the names are gathered once and not for each statement.
    static const QStringList names = info().columnNames();
    return stmt.indexesOf(names, prefix);
}

PendingImageTombstone PendingImageTombstonesTable::map(const Statement& stmt,
                                                       const std::vector<int>& indexes)
{
    return rowfields::map<PendingImageTombstone>(stmt, indexes, info(),
                                                 pendingImageTombstonesFields);
}

} // namespace varnel
