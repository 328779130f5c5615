/*
 * Translates folders between their C++ structs and the `folders` table. One field list drives
 * comparison, hashing, text, JSON, partial writes and row reading, while info() describes the same
 * columns as SQL. To read a result, indexes() finds the column positions of the statement and
 * map() then uses them for its rows.
 */
#include "core/storage/tables/folders_table.h"

#include "core/storage/sql/row_fields.h"

namespace varnel {

namespace {

// Ties each field name and column name to the member of the full row and of the partial row. The
// entries stand in the column order of info(), from which indexes() takes its names, so a new
// column belongs at the same place in both lists.
const auto foldersFields = std::make_tuple(
    rowfields::field("id", "id", &Folder::id, &FoldersCompanion::id),
    rowfields::field("encryptedName", "encrypted_name", &Folder::encryptedName,
                     &FoldersCompanion::encryptedName),
    rowfields::field("parentId", "parent_id", &Folder::parentId, &FoldersCompanion::parentId),
    rowfields::field("sortOrder", "sort_order", &Folder::sortOrder, &FoldersCompanion::sortOrder),
    rowfields::field("createdAt", "created_at", &Folder::createdAt, &FoldersCompanion::createdAt),
    rowfields::field("syncStatus", "sync_status", &Folder::syncStatus,
                     &FoldersCompanion::syncStatus),
    rowfields::field("lastSyncedServerUpdatedAt", "last_synced_server_updated_at",
                     &Folder::lastSyncedServerUpdatedAt,
                     &FoldersCompanion::lastSyncedServerUpdatedAt),
    rowfields::field("conflictState", "conflict_state", &Folder::conflictState,
                     &FoldersCompanion::conflictState));

} // namespace

bool operator==(const Folder& a, const Folder& b)
{
    return rowfields::same(a, b, foldersFields);
}

QString Folder::toString() const
{
    return rowfields::rowText("Folder", *this, foldersFields);
}

nlohmann::ordered_json Folder::toJson() const
{
    return rowfields::json(*this, foldersFields);
}

// Uses the same field list as operator==; a hash over a field that equality ignores could give
// equal folders different hashes and break lookups in QHash or QSet.
size_t qHash(const Folder& row, size_t seed)
{
    return rowfields::hash(row, seed, foldersFields);
}

ColumnValues FoldersCompanion::toColumns() const
{
    return rowfields::columns(*this, foldersFields);
}

// For a base with parentId "a", changes with an absent parentId keep "a", while a present slot
// holding none replaces it, and a later write sets NULL.
FoldersCompanion FoldersCompanion::copyWith(const FoldersCompanion& changes) const
{
    return rowfields::copyWith(*this, changes, foldersFields);
}

QString FoldersCompanion::toString() const
{
    return rowfields::companionText("FoldersCompanion", *this, foldersFields);
}

const TableInfo& FoldersTable::info()
{
    // The third value of a column marks it nullable and matches the std::optional members of
    // Folder: parent_id and last_synced_server_updated_at. The fourth is the default as SQL text,
    // hence the inner quotes in 'pending'.
    static const TableInfo table{
        QStringLiteral("folders"),
        {
            {QStringLiteral("id"), QStringLiteral("TEXT"), false, QString(), QString(), false},
            {QStringLiteral("encrypted_name"), QStringLiteral("BLOB"), false, QString(), QString(),
             false},
            {QStringLiteral("parent_id"), QStringLiteral("TEXT"), true, QString(), QString(),
             false},
            {QStringLiteral("sort_order"), QStringLiteral("INTEGER"), false, QStringLiteral("0"),
             QString(), false},
            {QStringLiteral("created_at"), QStringLiteral("INTEGER"), false, QString(), QString(),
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

void FoldersTable::verify(const FoldersCompanion& row, bool isInsert) const
{
    info().verify(row.toColumns(), isInsert);
}

std::vector<int> FoldersTable::indexes(const Statement& stmt, const QString& prefix)
{
    static const QStringList names = info().columnNames();
    return stmt.indexesOf(names, prefix);
}

Folder FoldersTable::map(const Statement& stmt, const std::vector<int>& indexes)
{
    return rowfields::map<Folder>(stmt, indexes, info(), foldersFields);
}

} // namespace varnel
