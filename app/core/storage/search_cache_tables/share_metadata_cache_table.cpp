#include "core/storage/search_cache_tables/share_metadata_cache_table.h"

#include "core/storage/sql/row_format.h"

namespace varnel {

bool operator==(const ShareMetadataCacheData& a, const ShareMetadataCacheData& b)
{
    return rowformat::same(a.noteId, b.noteId) && rowformat::same(a.shareId, b.shareId) &&
           rowformat::same(a.publicTitle, b.publicTitle) &&
           rowformat::same(a.updateMode, b.updateMode) &&
           rowformat::same(a.encryptedPassword, b.encryptedPassword) &&
           rowformat::same(a.maxViewCount, b.maxViewCount) &&
           rowformat::same(a.viewCount, b.viewCount) && rowformat::same(a.createdAt, b.createdAt) &&
           rowformat::same(a.updatedAt, b.updatedAt) && rowformat::same(a.expiresAt, b.expiresAt) &&
           rowformat::same(a.lastUploadedNoteUpdatedAt, b.lastUploadedNoteUpdatedAt) &&
           rowformat::same(a.lastError, b.lastError);
}

QString ShareMetadataCacheData::toString() const
{
    return QStringLiteral("ShareMetadataCacheData(") + QStringLiteral("noteId: ") +
           rowformat::text(noteId) + QStringLiteral(", shareId: ") + rowformat::text(shareId) +
           QStringLiteral(", publicTitle: ") + rowformat::text(publicTitle) +
           QStringLiteral(", updateMode: ") + rowformat::text(updateMode) +
           QStringLiteral(", encryptedPassword: ") + rowformat::text(encryptedPassword) +
           QStringLiteral(", maxViewCount: ") + rowformat::text(maxViewCount) +
           QStringLiteral(", viewCount: ") + rowformat::text(viewCount) +
           QStringLiteral(", createdAt: ") + rowformat::text(createdAt) +
           QStringLiteral(", updatedAt: ") + rowformat::text(updatedAt) +
           QStringLiteral(", expiresAt: ") + rowformat::text(expiresAt) +
           QStringLiteral(", lastUploadedNoteUpdatedAt: ") +
           rowformat::text(lastUploadedNoteUpdatedAt) + QStringLiteral(", lastError: ") +
           rowformat::text(lastError) + QLatin1Char(')');
}

nlohmann::ordered_json ShareMetadataCacheData::toJson() const
{
    nlohmann::ordered_json json;
    json["noteId"] = rowformat::json(noteId);
    json["shareId"] = rowformat::json(shareId);
    json["publicTitle"] = rowformat::json(publicTitle);
    json["updateMode"] = rowformat::json(updateMode);
    json["encryptedPassword"] = rowformat::json(encryptedPassword);
    json["maxViewCount"] = rowformat::json(maxViewCount);
    json["viewCount"] = rowformat::json(viewCount);
    json["createdAt"] = rowformat::json(createdAt);
    json["updatedAt"] = rowformat::json(updatedAt);
    json["expiresAt"] = rowformat::json(expiresAt);
    json["lastUploadedNoteUpdatedAt"] = rowformat::json(lastUploadedNoteUpdatedAt);
    json["lastError"] = rowformat::json(lastError);
    return json;
}

size_t qHash(const ShareMetadataCacheData& row, size_t seed)
{
    rowformat::combine(seed, row.noteId);
    rowformat::combine(seed, row.shareId);
    rowformat::combine(seed, row.publicTitle);
    rowformat::combine(seed, row.updateMode);
    rowformat::combine(seed, row.encryptedPassword);
    rowformat::combine(seed, row.maxViewCount);
    rowformat::combine(seed, row.viewCount);
    rowformat::combine(seed, row.createdAt);
    rowformat::combine(seed, row.updatedAt);
    rowformat::combine(seed, row.expiresAt);
    rowformat::combine(seed, row.lastUploadedNoteUpdatedAt);
    rowformat::combine(seed, row.lastError);
    return seed;
}

ColumnValues ShareMetadataCacheCompanion::toColumns() const
{
    ColumnValues values;
    if (noteId) {
        values.emplace_back(QStringLiteral("note_id"), toSqlValue(*noteId));
    }
    if (shareId) {
        values.emplace_back(QStringLiteral("share_id"), toSqlValue(*shareId));
    }
    if (publicTitle) {
        values.emplace_back(QStringLiteral("public_title"), toSqlValue(*publicTitle));
    }
    if (updateMode) {
        values.emplace_back(QStringLiteral("update_mode"), toSqlValue(*updateMode));
    }
    if (encryptedPassword) {
        values.emplace_back(QStringLiteral("encrypted_password"), toSqlValue(*encryptedPassword));
    }
    if (maxViewCount) {
        values.emplace_back(QStringLiteral("max_view_count"), toSqlValue(*maxViewCount));
    }
    if (viewCount) {
        values.emplace_back(QStringLiteral("view_count"), toSqlValue(*viewCount));
    }
    if (createdAt) {
        values.emplace_back(QStringLiteral("created_at"), toSqlValue(*createdAt));
    }
    if (updatedAt) {
        values.emplace_back(QStringLiteral("updated_at"), toSqlValue(*updatedAt));
    }
    if (expiresAt) {
        values.emplace_back(QStringLiteral("expires_at"), toSqlValue(*expiresAt));
    }
    if (lastUploadedNoteUpdatedAt) {
        values.emplace_back(QStringLiteral("last_uploaded_note_updated_at"),
                            toSqlValue(*lastUploadedNoteUpdatedAt));
    }
    if (lastError) {
        values.emplace_back(QStringLiteral("last_error"), toSqlValue(*lastError));
    }
    if (rowid) {
        values.emplace_back(QStringLiteral("rowid"), toSqlValue(*rowid));
    }
    return values;
}

ShareMetadataCacheCompanion
ShareMetadataCacheCompanion::copyWith(const ShareMetadataCacheCompanion& changes) const
{
    ShareMetadataCacheCompanion result = *this;
    if (changes.noteId) {
        result.noteId = changes.noteId;
    }
    if (changes.shareId) {
        result.shareId = changes.shareId;
    }
    if (changes.publicTitle) {
        result.publicTitle = changes.publicTitle;
    }
    if (changes.updateMode) {
        result.updateMode = changes.updateMode;
    }
    if (changes.encryptedPassword) {
        result.encryptedPassword = changes.encryptedPassword;
    }
    if (changes.maxViewCount) {
        result.maxViewCount = changes.maxViewCount;
    }
    if (changes.viewCount) {
        result.viewCount = changes.viewCount;
    }
    if (changes.createdAt) {
        result.createdAt = changes.createdAt;
    }
    if (changes.updatedAt) {
        result.updatedAt = changes.updatedAt;
    }
    if (changes.expiresAt) {
        result.expiresAt = changes.expiresAt;
    }
    if (changes.lastUploadedNoteUpdatedAt) {
        result.lastUploadedNoteUpdatedAt = changes.lastUploadedNoteUpdatedAt;
    }
    if (changes.lastError) {
        result.lastError = changes.lastError;
    }
    if (changes.rowid) {
        result.rowid = changes.rowid;
    }
    return result;
}

QString ShareMetadataCacheCompanion::toString() const
{
    return QStringLiteral("ShareMetadataCacheCompanion(") + QStringLiteral("noteId: ") +
           rowformat::slot(noteId) + QStringLiteral(", shareId: ") + rowformat::slot(shareId) +
           QStringLiteral(", publicTitle: ") + rowformat::slot(publicTitle) +
           QStringLiteral(", updateMode: ") + rowformat::slot(updateMode) +
           QStringLiteral(", encryptedPassword: ") + rowformat::slot(encryptedPassword) +
           QStringLiteral(", maxViewCount: ") + rowformat::slot(maxViewCount) +
           QStringLiteral(", viewCount: ") + rowformat::slot(viewCount) +
           QStringLiteral(", createdAt: ") + rowformat::slot(createdAt) +
           QStringLiteral(", updatedAt: ") + rowformat::slot(updatedAt) +
           QStringLiteral(", expiresAt: ") + rowformat::slot(expiresAt) +
           QStringLiteral(", lastUploadedNoteUpdatedAt: ") +
           rowformat::slot(lastUploadedNoteUpdatedAt) + QStringLiteral(", lastError: ") +
           rowformat::slot(lastError) + QStringLiteral(", rowid: ") + rowformat::slot(rowid) +
           QLatin1Char(')');
}

const TableInfo& ShareMetadataCacheTable::info()
{
    static const TableInfo table{
        QStringLiteral("share_metadata_cache"),
        {
            {QStringLiteral("note_id"), QStringLiteral("TEXT"), false, QString(), QString(), false},
            {QStringLiteral("share_id"), QStringLiteral("TEXT"), false, QString(), QString(),
             false},
            {QStringLiteral("public_title"), QStringLiteral("TEXT"), false, QString(), QString(),
             false},
            {QStringLiteral("update_mode"), QStringLiteral("TEXT"), false, QString(), QString(),
             false},
            {QStringLiteral("encrypted_password"), QStringLiteral("TEXT"), true, QString(),
             QString(), false},
            {QStringLiteral("max_view_count"), QStringLiteral("INTEGER"), true, QString(),
             QString(), false},
            {QStringLiteral("view_count"), QStringLiteral("INTEGER"), false, QStringLiteral("0"),
             QString(), false},
            {QStringLiteral("created_at"), QStringLiteral("INTEGER"), false, QString(), QString(),
             false},
            {QStringLiteral("updated_at"), QStringLiteral("INTEGER"), false, QString(), QString(),
             false},
            {QStringLiteral("expires_at"), QStringLiteral("INTEGER"), true, QString(), QString(),
             false},
            {QStringLiteral("last_uploaded_note_updated_at"), QStringLiteral("INTEGER"), true,
             QString(), QString(), false},
            {QStringLiteral("last_error"), QStringLiteral("TEXT"), true, QString(), QString(),
             false},
        },
        QStringLiteral("note_id")};
    return table;
}

void ShareMetadataCacheTable::verify(const ShareMetadataCacheCompanion& row, bool isInsert) const
{
    info().verify(row.toColumns(), isInsert);
}

std::vector<int> ShareMetadataCacheTable::indexes(const Statement& stmt, const QString& prefix)
{
    static const QStringList names = info().columnNames();
    return stmt.indexesOf(names, prefix);
}

ShareMetadataCacheData ShareMetadataCacheTable::map(const Statement& stmt,
                                                    const std::vector<int>& indexes)
{
    ShareMetadataCacheData row;
    if (stmt.isNull(indexes[0])) {
        info().throwNullIn("note_id");
    }
    row.noteId = stmt.text(indexes[0]);
    if (stmt.isNull(indexes[1])) {
        info().throwNullIn("share_id");
    }
    row.shareId = stmt.text(indexes[1]);
    if (stmt.isNull(indexes[2])) {
        info().throwNullIn("public_title");
    }
    row.publicTitle = stmt.text(indexes[2]);
    if (stmt.isNull(indexes[3])) {
        info().throwNullIn("update_mode");
    }
    row.updateMode = stmt.text(indexes[3]);
    if (!stmt.isNull(indexes[4])) {
        row.encryptedPassword = stmt.text(indexes[4]);
    }
    if (!stmt.isNull(indexes[5])) {
        row.maxViewCount = stmt.int64(indexes[5]);
    }
    if (stmt.isNull(indexes[6])) {
        info().throwNullIn("view_count");
    }
    row.viewCount = stmt.int64(indexes[6]);
    if (stmt.isNull(indexes[7])) {
        info().throwNullIn("created_at");
    }
    row.createdAt = dateTimeFromSql(stmt.int64(indexes[7]));
    if (stmt.isNull(indexes[8])) {
        info().throwNullIn("updated_at");
    }
    row.updatedAt = dateTimeFromSql(stmt.int64(indexes[8]));
    if (!stmt.isNull(indexes[9])) {
        row.expiresAt = dateTimeFromSql(stmt.int64(indexes[9]));
    }
    if (!stmt.isNull(indexes[10])) {
        row.lastUploadedNoteUpdatedAt = dateTimeFromSql(stmt.int64(indexes[10]));
    }
    if (!stmt.isNull(indexes[11])) {
        row.lastError = stmt.text(indexes[11]);
    }
    return row;
}

} // namespace varnel
