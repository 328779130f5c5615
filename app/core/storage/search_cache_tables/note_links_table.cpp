#include "core/storage/search_cache_tables/note_links_table.h"

#include "core/storage/sql/row_format.h"

namespace varnel {

bool operator==(const NoteLink& a, const NoteLink& b)
{
    return rowformat::same(a.id, b.id) && rowformat::same(a.sourceNoteId, b.sourceNoteId) &&
           rowformat::same(a.targetNoteId, b.targetNoteId) &&
           rowformat::same(a.createdAt, b.createdAt);
}

QString NoteLink::toString() const
{
    return QStringLiteral("NoteLink(") + QStringLiteral("id: ") + rowformat::text(id) +
           QStringLiteral(", sourceNoteId: ") + rowformat::text(sourceNoteId) +
           QStringLiteral(", targetNoteId: ") + rowformat::text(targetNoteId) +
           QStringLiteral(", createdAt: ") + rowformat::text(createdAt) + QLatin1Char(')');
}

nlohmann::ordered_json NoteLink::toJson() const
{
    nlohmann::ordered_json json;
    json["id"] = rowformat::json(id);
    json["sourceNoteId"] = rowformat::json(sourceNoteId);
    json["targetNoteId"] = rowformat::json(targetNoteId);
    json["createdAt"] = rowformat::json(createdAt);
    return json;
}

size_t qHash(const NoteLink& row, size_t seed)
{
    rowformat::combine(seed, row.id);
    rowformat::combine(seed, row.sourceNoteId);
    rowformat::combine(seed, row.targetNoteId);
    rowformat::combine(seed, row.createdAt);
    return seed;
}

ColumnValues NoteLinksCompanion::toColumns() const
{
    ColumnValues values;
    if (id) {
        values.emplace_back(QStringLiteral("id"), toSqlValue(*id));
    }
    if (sourceNoteId) {
        values.emplace_back(QStringLiteral("source_note_id"), toSqlValue(*sourceNoteId));
    }
    if (targetNoteId) {
        values.emplace_back(QStringLiteral("target_note_id"), toSqlValue(*targetNoteId));
    }
    if (createdAt) {
        values.emplace_back(QStringLiteral("created_at"), toSqlValue(*createdAt));
    }
    if (rowid) {
        values.emplace_back(QStringLiteral("rowid"), toSqlValue(*rowid));
    }
    return values;
}

NoteLinksCompanion NoteLinksCompanion::copyWith(const NoteLinksCompanion& changes) const
{
    NoteLinksCompanion result = *this;
    if (changes.id) {
        result.id = changes.id;
    }
    if (changes.sourceNoteId) {
        result.sourceNoteId = changes.sourceNoteId;
    }
    if (changes.targetNoteId) {
        result.targetNoteId = changes.targetNoteId;
    }
    if (changes.createdAt) {
        result.createdAt = changes.createdAt;
    }
    if (changes.rowid) {
        result.rowid = changes.rowid;
    }
    return result;
}

QString NoteLinksCompanion::toString() const
{
    return QStringLiteral("NoteLinksCompanion(") + QStringLiteral("id: ") + rowformat::slot(id) +
           QStringLiteral(", sourceNoteId: ") + rowformat::slot(sourceNoteId) +
           QStringLiteral(", targetNoteId: ") + rowformat::slot(targetNoteId) +
           QStringLiteral(", createdAt: ") + rowformat::slot(createdAt) +
           QStringLiteral(", rowid: ") + rowformat::slot(rowid) + QLatin1Char(')');
}

const TableInfo& NoteLinksTable::info()
{
    static const TableInfo table{
        QStringLiteral("note_links"),
        {
            {QStringLiteral("id"), QStringLiteral("INTEGER"), false, QString(), QString(), true},
            {QStringLiteral("source_note_id"), QStringLiteral("TEXT"), false, QString(), QString(),
             false},
            {QStringLiteral("target_note_id"), QStringLiteral("TEXT"), false, QString(), QString(),
             false},
            {QStringLiteral("created_at"), QStringLiteral("INTEGER"), false, QString(), QString(),
             false},
        },
        QString()};
    return table;
}

void NoteLinksTable::verify(const NoteLinksCompanion& row, bool isInsert) const
{
    info().verify(row.toColumns(), isInsert);
}

std::vector<int> NoteLinksTable::indexes(const Statement& stmt, const QString& prefix)
{
    static const QStringList names = info().columnNames();
    return stmt.indexesOf(names, prefix);
}

NoteLink NoteLinksTable::map(const Statement& stmt, const std::vector<int>& indexes)
{
    NoteLink row;
    if (stmt.isNull(indexes[0])) {
        info().throwNullIn("id");
    }
    row.id = stmt.int64(indexes[0]);
    if (stmt.isNull(indexes[1])) {
        info().throwNullIn("source_note_id");
    }
    row.sourceNoteId = stmt.text(indexes[1]);
    if (stmt.isNull(indexes[2])) {
        info().throwNullIn("target_note_id");
    }
    row.targetNoteId = stmt.text(indexes[2]);
    if (stmt.isNull(indexes[3])) {
        info().throwNullIn("created_at");
    }
    row.createdAt = dateTimeFromSql(stmt.int64(indexes[3]));
    return row;
}

} // namespace varnel
