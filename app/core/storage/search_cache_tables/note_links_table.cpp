#include "core/storage/search_cache_tables/note_links_table.h"

#include "core/storage/sql/row_fields.h"

namespace varnel {

namespace {

const auto fields =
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
    return rowfields::same(a, b, fields);
}

QString NoteLink::toString() const
{
    return rowfields::rowText("NoteLink", *this, fields);
}

nlohmann::ordered_json NoteLink::toJson() const
{
    return rowfields::json(*this, fields);
}

size_t qHash(const NoteLink& row, size_t seed)
{
    return rowfields::hash(row, seed, fields);
}

ColumnValues NoteLinksCompanion::toColumns() const
{
    return rowfields::columns(*this, fields);
}

NoteLinksCompanion NoteLinksCompanion::copyWith(const NoteLinksCompanion& changes) const
{
    return rowfields::copyWith(*this, changes, fields);
}

QString NoteLinksCompanion::toString() const
{
    return rowfields::companionText("NoteLinksCompanion", *this, fields);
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
    return rowfields::map<NoteLink>(stmt, indexes, info(), fields);
}

} // namespace varnel
