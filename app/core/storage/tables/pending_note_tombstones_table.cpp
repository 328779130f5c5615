#include "core/storage/tables/pending_note_tombstones_table.h"

#include "core/storage/sql/row_format.h"

namespace varnel {

bool operator==(const PendingNoteTombstone& a, const PendingNoteTombstone& b)
{
    return rowformat::same(a.noteId, b.noteId) && rowformat::same(a.deletedAt, b.deletedAt);
}

QString PendingNoteTombstone::toString() const
{
    return QStringLiteral("PendingNoteTombstone(") + QStringLiteral("noteId: ") +
           rowformat::text(noteId) + QStringLiteral(", deletedAt: ") + rowformat::text(deletedAt) +
           QLatin1Char(')');
}

nlohmann::ordered_json PendingNoteTombstone::toJson() const
{
    nlohmann::ordered_json json;
    json["noteId"] = rowformat::json(noteId);
    json["deletedAt"] = rowformat::json(deletedAt);
    return json;
}

size_t qHash(const PendingNoteTombstone& row, size_t seed)
{
    rowformat::combine(seed, row.noteId);
    rowformat::combine(seed, row.deletedAt);
    return seed;
}

ColumnValues PendingNoteTombstonesCompanion::toColumns() const
{
    ColumnValues values;
    if (noteId) {
        values.emplace_back(QStringLiteral("note_id"), toSqlValue(*noteId));
    }
    if (deletedAt) {
        values.emplace_back(QStringLiteral("deleted_at"), toSqlValue(*deletedAt));
    }
    if (rowid) {
        values.emplace_back(QStringLiteral("rowid"), toSqlValue(*rowid));
    }
    return values;
}

PendingNoteTombstonesCompanion
PendingNoteTombstonesCompanion::copyWith(const PendingNoteTombstonesCompanion& changes) const
{
    PendingNoteTombstonesCompanion result = *this;
    if (changes.noteId) {
        result.noteId = changes.noteId;
    }
    if (changes.deletedAt) {
        result.deletedAt = changes.deletedAt;
    }
    if (changes.rowid) {
        result.rowid = changes.rowid;
    }
    return result;
}

QString PendingNoteTombstonesCompanion::toString() const
{
    return QStringLiteral("PendingNoteTombstonesCompanion(") + QStringLiteral("noteId: ") +
           rowformat::slot(noteId) + QStringLiteral(", deletedAt: ") + rowformat::slot(deletedAt) +
           QStringLiteral(", rowid: ") + rowformat::slot(rowid) + QLatin1Char(')');
}

const TableInfo& PendingNoteTombstonesTable::info()
{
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
    info().verify(row.toColumns(), isInsert);
}

std::vector<int> PendingNoteTombstonesTable::indexes(const Statement& stmt, const QString& prefix)
{
    static const QStringList names = info().columnNames();
    return stmt.indexesOf(names, prefix);
}

PendingNoteTombstone PendingNoteTombstonesTable::map(const Statement& stmt,
                                                     const std::vector<int>& indexes)
{
    PendingNoteTombstone row;
    if (stmt.isNull(indexes[0])) {
        info().throwNullIn("note_id");
    }
    row.noteId = stmt.text(indexes[0]);
    if (stmt.isNull(indexes[1])) {
        info().throwNullIn("deleted_at");
    }
    row.deletedAt = stmt.int64(indexes[1]);
    return row;
}

} // namespace varnel
