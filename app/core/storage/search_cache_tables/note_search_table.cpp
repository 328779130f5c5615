#include "core/storage/search_cache_tables/note_search_table.h"

#include "core/storage/sql/row_format.h"

namespace varnel {

bool operator==(const NoteSearchData& a, const NoteSearchData& b)
{
    return rowformat::same(a.title, b.title) && rowformat::same(a.content, b.content) &&
           rowformat::same(a.docId, b.docId);
}

QString NoteSearchData::toString() const
{
    return QStringLiteral("NoteSearchData(") + QStringLiteral("title: ") + rowformat::text(title) +
           QStringLiteral(", content: ") + rowformat::text(content) + QStringLiteral(", docId: ") +
           rowformat::text(docId) + QLatin1Char(')');
}

nlohmann::ordered_json NoteSearchData::toJson() const
{
    nlohmann::ordered_json json;
    json["title"] = rowformat::json(title);
    json["content"] = rowformat::json(content);
    json["docId"] = rowformat::json(docId);
    return json;
}

size_t qHash(const NoteSearchData& row, size_t seed)
{
    rowformat::combine(seed, row.title);
    rowformat::combine(seed, row.content);
    rowformat::combine(seed, row.docId);
    return seed;
}

ColumnValues NoteSearchCompanion::toColumns() const
{
    ColumnValues values;
    if (title) {
        values.emplace_back(QStringLiteral("title"), toSqlValue(*title));
    }
    if (content) {
        values.emplace_back(QStringLiteral("content"), toSqlValue(*content));
    }
    if (docId) {
        values.emplace_back(QStringLiteral("doc_id"), toSqlValue(*docId));
    }
    if (rowid) {
        values.emplace_back(QStringLiteral("rowid"), toSqlValue(*rowid));
    }
    return values;
}

NoteSearchCompanion NoteSearchCompanion::copyWith(const NoteSearchCompanion& changes) const
{
    NoteSearchCompanion result = *this;
    if (changes.title) {
        result.title = changes.title;
    }
    if (changes.content) {
        result.content = changes.content;
    }
    if (changes.docId) {
        result.docId = changes.docId;
    }
    if (changes.rowid) {
        result.rowid = changes.rowid;
    }
    return result;
}

QString NoteSearchCompanion::toString() const
{
    return QStringLiteral("NoteSearchCompanion(") + QStringLiteral("title: ") +
           rowformat::slot(title) + QStringLiteral(", content: ") + rowformat::slot(content) +
           QStringLiteral(", docId: ") + rowformat::slot(docId) + QStringLiteral(", rowid: ") +
           rowformat::slot(rowid) + QLatin1Char(')');
}

const TableInfo& NoteSearchTable::info()
{
    static const TableInfo table{
        QStringLiteral("note_search"),
        {
            {QStringLiteral("title"), QStringLiteral("TEXT"), false, QString(), QString(), false},
            {QStringLiteral("content"), QStringLiteral("TEXT"), false, QString(), QString(), false},
            {QStringLiteral("doc_id"), QStringLiteral("TEXT"), false, QString(), QString(), false},
        },
        QString()};
    return table;
}

void NoteSearchTable::verify(const NoteSearchCompanion& row, bool isInsert) const
{
    info().verify(row.toColumns(), isInsert);
}

std::vector<int> NoteSearchTable::indexes(const Statement& stmt, const QString& prefix)
{
    static const QStringList names = info().columnNames();
    return stmt.indexesOf(names, prefix);
}

NoteSearchData NoteSearchTable::map(const Statement& stmt, const std::vector<int>& indexes)
{
    NoteSearchData row;
    if (stmt.isNull(indexes[0])) {
        info().throwNullIn("title");
    }
    row.title = stmt.text(indexes[0]);
    if (stmt.isNull(indexes[1])) {
        info().throwNullIn("content");
    }
    row.content = stmt.text(indexes[1]);
    if (stmt.isNull(indexes[2])) {
        info().throwNullIn("doc_id");
    }
    row.docId = stmt.text(indexes[2]);
    return row;
}

} // namespace varnel
