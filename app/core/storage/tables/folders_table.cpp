#include "core/storage/tables/folders_table.h"

#include "core/storage/sql/row_format.h"

namespace varnel {

bool operator==(const Folder& a, const Folder& b)
{
    return rowformat::same(a.id, b.id) && rowformat::same(a.encryptedName, b.encryptedName) &&
           rowformat::same(a.parentId, b.parentId) && rowformat::same(a.sortOrder, b.sortOrder) &&
           rowformat::same(a.createdAt, b.createdAt) &&
           rowformat::same(a.syncStatus, b.syncStatus) &&
           rowformat::same(a.lastSyncedServerUpdatedAt, b.lastSyncedServerUpdatedAt) &&
           rowformat::same(a.conflictState, b.conflictState);
}

QString Folder::toString() const
{
    return QStringLiteral("Folder(") + QStringLiteral("id: ") + rowformat::text(id) +
           QStringLiteral(", encryptedName: ") + rowformat::text(encryptedName) +
           QStringLiteral(", parentId: ") + rowformat::text(parentId) +
           QStringLiteral(", sortOrder: ") + rowformat::text(sortOrder) +
           QStringLiteral(", createdAt: ") + rowformat::text(createdAt) +
           QStringLiteral(", syncStatus: ") + rowformat::text(syncStatus) +
           QStringLiteral(", lastSyncedServerUpdatedAt: ") +
           rowformat::text(lastSyncedServerUpdatedAt) + QStringLiteral(", conflictState: ") +
           rowformat::text(conflictState) + QLatin1Char(')');
}

nlohmann::ordered_json Folder::toJson() const
{
    nlohmann::ordered_json json;
    json["id"] = rowformat::json(id);
    json["encryptedName"] = rowformat::json(encryptedName);
    json["parentId"] = rowformat::json(parentId);
    json["sortOrder"] = rowformat::json(sortOrder);
    json["createdAt"] = rowformat::json(createdAt);
    json["syncStatus"] = rowformat::json(syncStatus);
    json["lastSyncedServerUpdatedAt"] = rowformat::json(lastSyncedServerUpdatedAt);
    json["conflictState"] = rowformat::json(conflictState);
    return json;
}

size_t qHash(const Folder& row, size_t seed)
{
    rowformat::combine(seed, row.id);
    rowformat::combine(seed, row.encryptedName);
    rowformat::combine(seed, row.parentId);
    rowformat::combine(seed, row.sortOrder);
    rowformat::combine(seed, row.createdAt);
    rowformat::combine(seed, row.syncStatus);
    rowformat::combine(seed, row.lastSyncedServerUpdatedAt);
    rowformat::combine(seed, row.conflictState);
    return seed;
}

ColumnValues FoldersCompanion::toColumns() const
{
    ColumnValues values;
    if (id) {
        values.emplace_back(QStringLiteral("id"), toSqlValue(*id));
    }
    if (encryptedName) {
        values.emplace_back(QStringLiteral("encrypted_name"), toSqlValue(*encryptedName));
    }
    if (parentId) {
        values.emplace_back(QStringLiteral("parent_id"), toSqlValue(*parentId));
    }
    if (sortOrder) {
        values.emplace_back(QStringLiteral("sort_order"), toSqlValue(*sortOrder));
    }
    if (createdAt) {
        values.emplace_back(QStringLiteral("created_at"), toSqlValue(*createdAt));
    }
    if (syncStatus) {
        values.emplace_back(QStringLiteral("sync_status"), toSqlValue(*syncStatus));
    }
    if (lastSyncedServerUpdatedAt) {
        values.emplace_back(QStringLiteral("last_synced_server_updated_at"),
                            toSqlValue(*lastSyncedServerUpdatedAt));
    }
    if (conflictState) {
        values.emplace_back(QStringLiteral("conflict_state"), toSqlValue(*conflictState));
    }
    if (rowid) {
        values.emplace_back(QStringLiteral("rowid"), toSqlValue(*rowid));
    }
    return values;
}

FoldersCompanion FoldersCompanion::copyWith(const FoldersCompanion& changes) const
{
    FoldersCompanion result = *this;
    if (changes.id) {
        result.id = changes.id;
    }
    if (changes.encryptedName) {
        result.encryptedName = changes.encryptedName;
    }
    if (changes.parentId) {
        result.parentId = changes.parentId;
    }
    if (changes.sortOrder) {
        result.sortOrder = changes.sortOrder;
    }
    if (changes.createdAt) {
        result.createdAt = changes.createdAt;
    }
    if (changes.syncStatus) {
        result.syncStatus = changes.syncStatus;
    }
    if (changes.lastSyncedServerUpdatedAt) {
        result.lastSyncedServerUpdatedAt = changes.lastSyncedServerUpdatedAt;
    }
    if (changes.conflictState) {
        result.conflictState = changes.conflictState;
    }
    if (changes.rowid) {
        result.rowid = changes.rowid;
    }
    return result;
}

QString FoldersCompanion::toString() const
{
    return QStringLiteral("FoldersCompanion(") + QStringLiteral("id: ") + rowformat::slot(id) +
           QStringLiteral(", encryptedName: ") + rowformat::slot(encryptedName) +
           QStringLiteral(", parentId: ") + rowformat::slot(parentId) +
           QStringLiteral(", sortOrder: ") + rowformat::slot(sortOrder) +
           QStringLiteral(", createdAt: ") + rowformat::slot(createdAt) +
           QStringLiteral(", syncStatus: ") + rowformat::slot(syncStatus) +
           QStringLiteral(", lastSyncedServerUpdatedAt: ") +
           rowformat::slot(lastSyncedServerUpdatedAt) + QStringLiteral(", conflictState: ") +
           rowformat::slot(conflictState) + QStringLiteral(", rowid: ") + rowformat::slot(rowid) +
           QLatin1Char(')');
}

const TableInfo& FoldersTable::info()
{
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
    Folder row;
    if (stmt.isNull(indexes[0])) {
        info().throwNullIn("id");
    }
    row.id = stmt.text(indexes[0]);
    if (stmt.isNull(indexes[1])) {
        info().throwNullIn("encrypted_name");
    }
    row.encryptedName = stmt.blob(indexes[1]);
    if (!stmt.isNull(indexes[2])) {
        row.parentId = stmt.text(indexes[2]);
    }
    if (stmt.isNull(indexes[3])) {
        info().throwNullIn("sort_order");
    }
    row.sortOrder = stmt.int64(indexes[3]);
    if (stmt.isNull(indexes[4])) {
        info().throwNullIn("created_at");
    }
    row.createdAt = dateTimeFromSql(stmt.int64(indexes[4]));
    if (stmt.isNull(indexes[5])) {
        info().throwNullIn("sync_status");
    }
    row.syncStatus = stmt.text(indexes[5]);
    if (!stmt.isNull(indexes[6])) {
        row.lastSyncedServerUpdatedAt = stmt.int64(indexes[6]);
    }
    if (stmt.isNull(indexes[7])) {
        info().throwNullIn("conflict_state");
    }
    row.conflictState = stmt.int64(indexes[7]);
    return row;
}

} // namespace varnel
