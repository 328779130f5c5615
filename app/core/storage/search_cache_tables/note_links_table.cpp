/*
 * Ties the row struct, its partial companion and the SQL schema of `note_links` together through
 * one tuple of field descriptors. Comparison, hashing, text, JSON and column output all hand that
 * tuple to the `rowfields` helpers. For reading, `indexes()` finds the column positions in a
 * statement and `map()` uses them to build a `NoteLink`; for writing, `verify()` checks a
 * companion's columns against `info()`.
 */
#include "core/storage/search_cache_tables/note_links_table.h"

#include "core/storage/sql/row_fields.h"

namespace varnel {

namespace {

// Keep these entries in step with the columns of `info()`, in the same order: `map()` receives
// both lists, plus positions looked up in schema order. The companion's `rowid` has no entry, so
// it is not among the fields given to the helpers.
const auto noteLinksFields =
    std::make_tuple(rowfields::field("id", "id", &NoteLink::id, &NoteLinksCompanion::id),
                    rowfields::field("sourceNoteId", "source_note_id", &NoteLink::sourceNoteId,
                                     &NoteLinksCompanion::sourceNoteId),
                    rowfields::field("targetNoteId", "target_note_id", &NoteLink::targetNoteId,
                                     &NoteLinksCompanion::targetNoteId),
                    rowfields::field("createdAt", "created_at", &NoteLink::createdAt,
                                     &NoteLinksCompanion::createdAt));

} // namespace

bool operator==(const NoteLink& a, const NoteLink& b)
{
    return rowfields::same(a, b, noteLinksFields);
}

QString NoteLink::toString() const
{
    return rowfields::rowText("NoteLink", *this, noteLinksFields);
}

nlohmann::ordered_json NoteLink::toJson() const
{
    return rowfields::json(*this, noteLinksFields);
}

size_t qHash(const NoteLink& row, size_t seed)
{
    // Hashing takes the same tuple as `operator==`, since equal rows must give equal hashes.
    return rowfields::hash(row, seed, noteLinksFields);
}

ColumnValues NoteLinksCompanion::toColumns() const
{
    return rowfields::columns(*this, noteLinksFields);
}

NoteLinksCompanion NoteLinksCompanion::copyWith(const NoteLinksCompanion& changes) const
{
    return rowfields::copyWith(*this, changes, noteLinksFields);
}

QString NoteLinksCompanion::toString() const
{
    return rowfields::companionText("NoteLinksCompanion", *this, noteLinksFields);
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
    // The names can be kept for all later calls because the schema is constant once built.
    static const QStringList names = info().columnNames();
    return stmt.indexesOf(names, prefix);
}

NoteLink NoteLinksTable::map(const Statement& stmt, const std::vector<int>& indexes)
{
    return rowfields::map<NoteLink>(stmt, indexes, info(), noteLinksFields);
}

} // namespace varnel
