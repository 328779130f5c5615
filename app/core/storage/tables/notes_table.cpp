/*
 * Connects notes in memory with the `notes` table, for whole rows and for partial ones. The field
 * list pairs each column with its two struct members, and the shared row helpers do the work from
 * it. info() holds the SQL side, which verify() checks companions against, indexes() takes names
 * from and map() consults while reading.
 */
#include "core/storage/tables/notes_table.h"

#include "core/storage/sql/row_fields.h"

namespace varnel {

namespace {

// Conversions follow from the member types: isPinned is a bool and createdAt and updatedAt are
// QDateTime, yet all three columns are INTEGER. Changing a member's type therefore affects how
// stored values are read and written.
const auto notesFields = std::make_tuple(
    rowfields::field("id", "id", &Note::id, &NotesCompanion::id),
    rowfields::field("encryptedTitle", "encrypted_title", &Note::encryptedTitle,
                     &NotesCompanion::encryptedTitle),
    rowfields::field("encryptedContent", "encrypted_content", &Note::encryptedContent,
                     &NotesCompanion::encryptedContent),
    rowfields::field("folderId", "folder_id", &Note::folderId, &NotesCompanion::folderId),
    rowfields::field("isPinned", "is_pinned", &Note::isPinned, &NotesCompanion::isPinned),
    rowfields::field("createdAt", "created_at", &Note::createdAt, &NotesCompanion::createdAt),
    rowfields::field("updatedAt", "updated_at", &Note::updatedAt, &NotesCompanion::updatedAt),
    rowfields::field("syncStatus", "sync_status", &Note::syncStatus, &NotesCompanion::syncStatus),
    rowfields::field("lastSyncedServerUpdatedAt", "last_synced_server_updated_at",
                     &Note::lastSyncedServerUpdatedAt, &NotesCompanion::lastSyncedServerUpdatedAt),
    rowfields::field("conflictState", "conflict_state", &Note::conflictState,
                     &NotesCompanion::conflictState));

} // namespace

bool operator==(const Note& a, const Note& b)
{
    return rowfields::same(a, b, notesFields);
}

QString Note::toString() const
{
    return rowfields::rowText("Note", *this, notesFields);
}

// ordered_json keeps keys in the order they are inserted, unlike the plain json type, which sorts
// them.
nlohmann::ordered_json Note::toJson() const
{
    return rowfields::json(*this, notesFields);
}

size_t qHash(const Note& row, size_t seed)
{
    return rowfields::hash(row, seed, notesFields);
}

// Absent and none differ here: an absent folderId yields no column at all, so an update leaves the
// stored folder alone, while a present one holding none yields folder_id as NULL and takes the
// note out of its folder.
ColumnValues NotesCompanion::toColumns() const
{
    return rowfields::columns(*this, notesFields);
}

NotesCompanion NotesCompanion::copyWith(const NotesCompanion& changes) const
{
    return rowfields::copyWith(*this, changes, notesFields);
}

QString NotesCompanion::toString() const
{
    return rowfields::companionText("NotesCompanion", *this, notesFields);
}

const TableInfo& NotesTable::info()
{
    // SQLite's INTEGER would take any whole number, so is_pinned carries a check as its fifth
    // value: 0 and 1 pass, 2 is refused. Its default of 0 matches the false that Note starts with.
    static const TableInfo table{
        QStringLiteral("notes"),
        {
            {QStringLiteral("id"), QStringLiteral("TEXT"), false, QString(), QString(), false},
            {QStringLiteral("encrypted_title"), QStringLiteral("BLOB"), false, QString(), QString(),
             false},
            {QStringLiteral("encrypted_content"), QStringLiteral("BLOB"), false, QString(),
             QString(), false},
            {QStringLiteral("folder_id"), QStringLiteral("TEXT"), true, QString(), QString(),
             false},
            {QStringLiteral("is_pinned"), QStringLiteral("INTEGER"), false, QStringLiteral("0"),
             QStringLiteral(R"("is_pinned" IN (0, 1))"), false},
            {QStringLiteral("created_at"), QStringLiteral("INTEGER"), false, QString(), QString(),
             false},
            {QStringLiteral("updated_at"), QStringLiteral("INTEGER"), false, QString(), QString(),
             false},
            {QStringLiteral("sync_status"), QStringLiteral("TEXT"), false,
             QStringLiteral("'pending'"), QString(), false},
            {QStringLiteral("last_synced_server_updated_at"), QStringLiteral("INTEGER"), true,
             QString(), QString(), false},
            {QStringLiteral("conflict_state"), QStringLiteral("INTEGER"), false,
             QStringLiteral("0"), QString(), false},
        },
        QStringLiteral("id")};
    return table;
}

void NotesTable::verify(const NotesCompanion& row, bool isInsert) const
{
    // On an update, isInsert is false and a companion may carry just the columns that change, such
    // as sync_status alone.
    info().verify(row.toColumns(), isInsert);
}

std::vector<int> NotesTable::indexes(const Statement& stmt, const QString& prefix)
{
    // The name list is the same for every statement, so it is built once; the positions are looked
    // up anew on each call. With the prefix "n", folder_id is sought as "n.folder_id", which tells
    // it apart from columns of joined tables.
    static const QStringList names = info().columnNames();
    return stmt.indexesOf(names, prefix);
}

Note NotesTable::map(const Statement& stmt, const std::vector<int>& indexes)
{
    return rowfields::map<Note>(stmt, indexes, info(), notesFields);
}

} // namespace varnel
