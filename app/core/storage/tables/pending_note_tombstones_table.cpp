/*
 * Binds the note deletion row, its partial row and its table descriptor to the generic `rowfields`
 * helpers through one shared field tuple. Writes go from companion to `toColumns` to `verify`;
 * reads go from `indexes` to `map`. Both directions rely on `info()` for the table's columns.
 */
#include "core/storage/tables/pending_note_tombstones_table.h"

#include "core/storage/sql/row_fields.h"

namespace varnel {

namespace {

const auto pendingNoteTombstonesFields =
    std::make_tuple(rowfields::field("noteId", "note_id", &PendingNoteTombstone::noteId,
                                     &PendingNoteTombstonesCompanion::noteId),
                    rowfields::field("deletedAt", "deleted_at", &PendingNoteTombstone::deletedAt,
                                     &PendingNoteTombstonesCompanion::deletedAt));

} // namespace

bool operator==(const PendingNoteTombstone& a, const PendingNoteTombstone& b)
{
    return rowfields::same(a, b, pendingNoteTombstonesFields);
}

QString PendingNoteTombstone::toString() const
{
    return rowfields::rowText("PendingNoteTombstone", *this, pendingNoteTombstonesFields);
}

nlohmann::ordered_json PendingNoteTombstone::toJson() const
{
    return rowfields::json(*this, pendingNoteTombstonesFields);
}

size_t qHash(const PendingNoteTombstone& row, size_t seed)
{
    return rowfields::hash(row, seed, pendingNoteTombstonesFields);
}

ColumnValues PendingNoteTombstonesCompanion::toColumns() const
{
    return rowfields::columns(*this, pendingNoteTombstonesFields);
}

PendingNoteTombstonesCompanion
PendingNoteTombstonesCompanion::copyWith(const PendingNoteTombstonesCompanion& changes) const
{
    return rowfields::copyWith(*this, changes, pendingNoteTombstonesFields);
}

QString PendingNoteTombstonesCompanion::toString() const
{
    return rowfields::companionText("PendingNoteTombstonesCompanion", *this,
                                    pendingNoteTombstonesFields);
}

const TableInfo& PendingNoteTombstonesTable::info()
{
    // The table is called `note_tombstones`, without the `pending_` that the type names carry, so
    // its name can't be derived from theirs. `note_id` appears twice: as a column and, last, as
    // the key.
    static const TableInfo table{
        QStringLiteral("note_tombstones"),
        {
            {QStringLiteral("note_id"), QStringLiteral("TEXT"), false, QString(), QString(), false},
            {QStringLiteral("deleted_at"), QStringLiteral("INTEGER"), false, QString(), QString(),
             false},
        },
        QStringLiteral("note_id")};
    return table;
}

void PendingNoteTombstonesTable::verify(const PendingNoteTombstonesCompanion& row,
                                        bool isInsert) const
{
    // `toColumns` drops absent slots, so a companion holding just `deletedAt` arrives as one
    // column. `isInsert` tells whether the missing `note_id` is an error or simply a column the
    // update leaves alone.
    info().verify(row.toColumns(), isInsert);
}

std::vector<int> PendingNoteTombstonesTable::indexes(const Statement& stmt, const QString& prefix)
{
    // With the prefix "n" the columns are looked up as "n.note_id" and "n.deleted_at", which keeps
    // them apart from like-named columns of a joined table.
    static const QStringList names = info().columnNames();
    return stmt.indexesOf(names, prefix);
}

// `indexes` must come from `indexes()` on the same statement, since the positions depend on its
// result columns; they can be reused for each of its rows.
PendingNoteTombstone PendingNoteTombstonesTable::map(const Statement& stmt,
                                                     const std::vector<int>& indexes)
{
    return rowfields::map<PendingNoteTombstone>(stmt, indexes, info(), pendingNoteTombstonesFields);
}

} // namespace varnel
