/*
 * Describes the full-text table `note_search` to the storage layer: one field tuple serves
 * comparison, hashing, text, JSON, column output and row reading, while `info()` holds the schema.
 * A read goes from `indexes()` to `map()`, and a write is checked by turning the companion into
 * columns and passing them to the schema.
 */
#include "core/storage/search_cache_tables/note_search_table.h"

#include "core/storage/sql/row_fields.h"

namespace varnel {

namespace {

// All three fields are plain text, and a new one must be added here, in both structs and in
// `info()`.
const auto noteSearchFields = std::make_tuple(
    rowfields::field("title", "title", &NoteSearchData::title, &NoteSearchCompanion::title),
    rowfields::field("content", "content", &NoteSearchData::content, &NoteSearchCompanion::content),
    rowfields::field("docId", "doc_id", &NoteSearchData::docId, &NoteSearchCompanion::docId));

} // namespace

bool operator==(const NoteSearchData& a, const NoteSearchData& b)
{
    return rowfields::same(a, b, noteSearchFields);
}

QString NoteSearchData::toString() const
{
    return rowfields::rowText("NoteSearchData", *this, noteSearchFields);
}

nlohmann::ordered_json NoteSearchData::toJson() const
{
    return rowfields::json(*this, noteSearchFields);
}

size_t qHash(const NoteSearchData& row, size_t seed)
{
    return rowfields::hash(row, seed, noteSearchFields);
}

ColumnValues NoteSearchCompanion::toColumns() const
{
    return rowfields::columns(*this, noteSearchFields);
}

NoteSearchCompanion NoteSearchCompanion::copyWith(const NoteSearchCompanion& changes) const
{
    return rowfields::copyWith(*this, changes, noteSearchFields);
}

QString NoteSearchCompanion::toString() const
{
    return rowfields::companionText("NoteSearchCompanion", *this, noteSearchFields);
}

const TableInfo& NoteSearchTable::info()
{
    // FTS5 accepts no column types or NOT NULL constraints, so TEXT and the non-null flags here
    // are rules for this code's own checks, not ones SQLite enforces on the table.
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
    // The prefix comes from the caller, not from an instance's alias. With prefix "s" the lookup
    // is for "s.title", "s.content" and "s.doc_id".
    return stmt.indexesOf(names, prefix);
}

NoteSearchData NoteSearchTable::map(const Statement& stmt, const std::vector<int>& indexes)
{
    return rowfields::map<NoteSearchData>(stmt, indexes, info(), noteSearchFields);
}

} // namespace varnel
