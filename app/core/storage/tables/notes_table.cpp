#include "core/storage/tables/notes_table.h"

#include "core/storage/sql/row_format.h"

namespace varnel {

bool operator==(const Note& a, const Note& b)
{
    return rowformat::same(a.id, b.id) && rowformat::same(a.encryptedTitle, b.encryptedTitle) &&
           rowformat::same(a.encryptedContent, b.encryptedContent) &&
           rowformat::same(a.folderId, b.folderId) && rowformat::same(a.isPinned, b.isPinned) &&
           rowformat::same(a.createdAt, b.createdAt) && rowformat::same(a.updatedAt, b.updatedAt) &&
           rowformat::same(a.syncStatus, b.syncStatus) &&
           rowformat::same(a.lastSyncedServerUpdatedAt, b.lastSyncedServerUpdatedAt) &&
           rowformat::same(a.conflictState, b.conflictState);
}

QString Note::toString() const
{
    return QStringLiteral("Note(") + QStringLiteral("id: ") + rowformat::text(id) +
           QStringLiteral(", encryptedTitle: ") + rowformat::text(encryptedTitle) +
           QStringLiteral(", encryptedContent: ") + rowformat::text(encryptedContent) +
           QStringLiteral(", folderId: ") + rowformat::text(folderId) +
           QStringLiteral(", isPinned: ") + rowformat::text(isPinned) +
           QStringLiteral(", createdAt: ") + rowformat::text(createdAt) +
           QStringLiteral(", updatedAt: ") + rowformat::text(updatedAt) +
           QStringLiteral(", syncStatus: ") + rowformat::text(syncStatus) +
           QStringLiteral(", lastSyncedServerUpdatedAt: ") +
           rowformat::text(lastSyncedServerUpdatedAt) + QStringLiteral(", conflictState: ") +
           rowformat::text(conflictState) + QLatin1Char(')');
}

nlohmann::ordered_json Note::toJson() const
{
    nlohmann::ordered_json json;
    json["id"] = rowformat::json(id);
    json["encryptedTitle"] = rowformat::json(encryptedTitle);
    json["encryptedContent"] = rowformat::json(encryptedContent);
    json["folderId"] = rowformat::json(folderId);
    json["isPinned"] = rowformat::json(isPinned);
    json["createdAt"] = rowformat::json(createdAt);
    json["updatedAt"] = rowformat::json(updatedAt);
    json["syncStatus"] = rowformat::json(syncStatus);
    json["lastSyncedServerUpdatedAt"] = rowformat::json(lastSyncedServerUpdatedAt);
    json["conflictState"] = rowformat::json(conflictState);
    return json;
}

size_t qHash(const Note& row, size_t seed)
{
    rowformat::combine(seed, row.id);
    rowformat::combine(seed, row.encryptedTitle);
    rowformat::combine(seed, row.encryptedContent);
    rowformat::combine(seed, row.folderId);
    rowformat::combine(seed, row.isPinned);
    rowformat::combine(seed, row.createdAt);
    rowformat::combine(seed, row.updatedAt);
    rowformat::combine(seed, row.syncStatus);
    rowformat::combine(seed, row.lastSyncedServerUpdatedAt);
    rowformat::combine(seed, row.conflictState);
    return seed;
}

ColumnValues NotesCompanion::toColumns() const
{
    ColumnValues values;
    if (id) {
        values.emplace_back(QStringLiteral("id"), toSqlValue(*id));
    }
    if (encryptedTitle) {
        values.emplace_back(QStringLiteral("encrypted_title"), toSqlValue(*encryptedTitle));
    }
    if (encryptedContent) {
        values.emplace_back(QStringLiteral("encrypted_content"), toSqlValue(*encryptedContent));
    }
    if (folderId) {
        values.emplace_back(QStringLiteral("folder_id"), toSqlValue(*folderId));
    }
    if (isPinned) {
        values.emplace_back(QStringLiteral("is_pinned"), toSqlValue(*isPinned));
    }
    if (createdAt) {
        values.emplace_back(QStringLiteral("created_at"), toSqlValue(*createdAt));
    }
    if (updatedAt) {
        values.emplace_back(QStringLiteral("updated_at"), toSqlValue(*updatedAt));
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

NotesCompanion NotesCompanion::copyWith(const NotesCompanion& changes) const
{
    NotesCompanion result = *this;
    if (changes.id) {
        result.id = changes.id;
    }
    if (changes.encryptedTitle) {
        result.encryptedTitle = changes.encryptedTitle;
    }
    if (changes.encryptedContent) {
        result.encryptedContent = changes.encryptedContent;
    }
    if (changes.folderId) {
        result.folderId = changes.folderId;
    }
    if (changes.isPinned) {
        result.isPinned = changes.isPinned;
    }
    if (changes.createdAt) {
        result.createdAt = changes.createdAt;
    }
    if (changes.updatedAt) {
        result.updatedAt = changes.updatedAt;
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

QString NotesCompanion::toString() const
{
    return QStringLiteral("NotesCompanion(") + QStringLiteral("id: ") + rowformat::slot(id) +
           QStringLiteral(", encryptedTitle: ") + rowformat::slot(encryptedTitle) +
           QStringLiteral(", encryptedContent: ") + rowformat::slot(encryptedContent) +
           QStringLiteral(", folderId: ") + rowformat::slot(folderId) +
           QStringLiteral(", isPinned: ") + rowformat::slot(isPinned) +
           QStringLiteral(", createdAt: ") + rowformat::slot(createdAt) +
           QStringLiteral(", updatedAt: ") + rowformat::slot(updatedAt) +
           QStringLiteral(", syncStatus: ") + rowformat::slot(syncStatus) +
           QStringLiteral(", lastSyncedServerUpdatedAt: ") +
           rowformat::slot(lastSyncedServerUpdatedAt) + QStringLiteral(", conflictState: ") +
           rowformat::slot(conflictState) + QStringLiteral(", rowid: ") + rowformat::slot(rowid) +
           QLatin1Char(')');
}

const TableInfo& NotesTable::info()
{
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
    info().verify(row.toColumns(), isInsert);
}

std::vector<int> NotesTable::indexes(const Statement& stmt, const QString& prefix)
{
    static const QStringList names = info().columnNames();
    return stmt.indexesOf(names, prefix);
}

Note NotesTable::map(const Statement& stmt, const std::vector<int>& indexes)
{
    Note row;
    if (stmt.isNull(indexes[0])) {
        info().throwNullIn("id");
    }
    row.id = stmt.text(indexes[0]);
    if (stmt.isNull(indexes[1])) {
        info().throwNullIn("encrypted_title");
    }
    row.encryptedTitle = stmt.blob(indexes[1]);
    if (stmt.isNull(indexes[2])) {
        info().throwNullIn("encrypted_content");
    }
    row.encryptedContent = stmt.blob(indexes[2]);
    if (!stmt.isNull(indexes[3])) {
        row.folderId = stmt.text(indexes[3]);
    }
    if (stmt.isNull(indexes[4])) {
        info().throwNullIn("is_pinned");
    }
    row.isPinned = stmt.int64(indexes[4]) != 0;
    if (stmt.isNull(indexes[5])) {
        info().throwNullIn("created_at");
    }
    row.createdAt = dateTimeFromSql(stmt.int64(indexes[5]));
    if (stmt.isNull(indexes[6])) {
        info().throwNullIn("updated_at");
    }
    row.updatedAt = dateTimeFromSql(stmt.int64(indexes[6]));
    if (stmt.isNull(indexes[7])) {
        info().throwNullIn("sync_status");
    }
    row.syncStatus = stmt.text(indexes[7]);
    if (!stmt.isNull(indexes[8])) {
        row.lastSyncedServerUpdatedAt = stmt.int64(indexes[8]);
    }
    if (stmt.isNull(indexes[9])) {
        info().throwNullIn("conflict_state");
    }
    row.conflictState = stmt.int64(indexes[9]);
    return row;
}

} // namespace varnel
