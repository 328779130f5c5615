/*
 * Stores which folders were deleted and when, one row per folder id, in
 * `pending_folder_tombstones`. The row struct, its companion and the table descriptor all work
 * from one list of two fields. Values leave through toColumns() after verify() has had the chance
 * to reject them, and return through indexes() and map().
 */
#include "core/storage/tables/pending_folder_tombstones_table.h"

#include "core/storage/sql/row_fields.h"

namespace varnel {

namespace {

// The first name is the struct's spelling and the second the column's, so the second must match
// info() exactly. Renaming a column means changing both places.
const auto pendingFolderTombstonesFields =
    std::make_tuple(rowfields::field("folderId", "folder_id", &PendingFolderTombstone::folderId,
                                     &PendingFolderTombstonesCompanion::folderId),
                    rowfields::field("deletedAt", "deleted_at", &PendingFolderTombstone::deletedAt,
                                     &PendingFolderTombstonesCompanion::deletedAt));

} // namespace

// Compares the deletion time as well as the id, so two tombstones of the same folder with
// different times are not equal.
bool operator==(const PendingFolderTombstone& a, const PendingFolderTombstone& b)
{
    return rowfields::same(a, b, pendingFolderTombstonesFields);
}

QString PendingFolderTombstone::toString() const
{
    return rowfields::rowText("PendingFolderTombstone", *this, pendingFolderTombstonesFields);
}

nlohmann::ordered_json PendingFolderTombstone::toJson() const
{
    return rowfields::json(*this, pendingFolderTombstonesFields);
}

size_t qHash(const PendingFolderTombstone& row, size_t seed)
{
    return rowfields::hash(row, seed, pendingFolderTombstonesFields);
}

ColumnValues PendingFolderTombstonesCompanion::toColumns() const
{
    return rowfields::columns(*this, pendingFolderTombstonesFields);
}

// Changes win where both sides have a slot: a base with folderId "a" and a deletedAt, combined
// with changes holding only a new deletedAt, gives "a" with the new time.
PendingFolderTombstonesCompanion
PendingFolderTombstonesCompanion::copyWith(const PendingFolderTombstonesCompanion& changes) const
{
    return rowfields::copyWith(*this, changes, pendingFolderTombstonesFields);
}

QString PendingFolderTombstonesCompanion::toString() const
{
    return rowfields::companionText("PendingFolderTombstonesCompanion", *this,
                                    pendingFolderTombstonesFields);
}

const TableInfo& PendingFolderTombstonesTable::info()
{
    // Neither column is nullable and neither is given a default, so an insert has to supply both.
    // With folder_id as the key, a second tombstone for the same folder conflicts with the first
    // unless the insert handles that case.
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
    // This only checks and writes nothing; the caller still has to run the statement.
    info().verify(row.toColumns(), isInsert);
}

std::vector<int> PendingFolderTombstonesTable::indexes(const Statement& stmt, const QString& prefix)
{
    // Taking the names from info() keeps the positions in its column order: folder_id first, then
    // deleted_at.
    static const QStringList names = info().columnNames();
    return stmt.indexesOf(names, prefix);
}

PendingFolderTombstone PendingFolderTombstonesTable::map(const Statement& stmt,
                                                         const std::vector<int>& indexes)
{
    // info() goes along with the field list so that the helper has the column descriptions at
    // hand, including which columns may be NULL; here none may.
    return rowfields::map<PendingFolderTombstone>(stmt, indexes, info(),
                                                  pendingFolderTombstonesFields);
}

} // namespace varnel
