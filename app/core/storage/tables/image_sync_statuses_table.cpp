#include "core/storage/tables/image_sync_statuses_table.h"

#include "core/storage/sql/row_format.h"

namespace varnel {

bool operator==(const ImageSyncStatuse& a, const ImageSyncStatuse& b)
{
    return rowformat::same(a.imageId, b.imageId) && rowformat::same(a.syncStatus, b.syncStatus) &&
           rowformat::same(a.lastSyncedServerUpdatedAt, b.lastSyncedServerUpdatedAt);
}

QString ImageSyncStatuse::toString() const
{
    return QStringLiteral("ImageSyncStatuse(") + QStringLiteral("imageId: ") +
           rowformat::text(imageId) + QStringLiteral(", syncStatus: ") +
           rowformat::text(syncStatus) + QStringLiteral(", lastSyncedServerUpdatedAt: ") +
           rowformat::text(lastSyncedServerUpdatedAt) + QLatin1Char(')');
}

nlohmann::ordered_json ImageSyncStatuse::toJson() const
{
    nlohmann::ordered_json json;
    json["imageId"] = rowformat::json(imageId);
    json["syncStatus"] = rowformat::json(syncStatus);
    json["lastSyncedServerUpdatedAt"] = rowformat::json(lastSyncedServerUpdatedAt);
    return json;
}

size_t qHash(const ImageSyncStatuse& row, size_t seed)
{
    rowformat::combine(seed, row.imageId);
    rowformat::combine(seed, row.syncStatus);
    rowformat::combine(seed, row.lastSyncedServerUpdatedAt);
    return seed;
}

ColumnValues ImageSyncStatusesCompanion::toColumns() const
{
    ColumnValues values;
    if (imageId) {
        values.emplace_back(QStringLiteral("image_id"), toSqlValue(*imageId));
    }
    if (syncStatus) {
        values.emplace_back(QStringLiteral("sync_status"), toSqlValue(*syncStatus));
    }
    if (lastSyncedServerUpdatedAt) {
        values.emplace_back(QStringLiteral("last_synced_server_updated_at"),
                            toSqlValue(*lastSyncedServerUpdatedAt));
    }
    if (rowid) {
        values.emplace_back(QStringLiteral("rowid"), toSqlValue(*rowid));
    }
    return values;
}

ImageSyncStatusesCompanion
ImageSyncStatusesCompanion::copyWith(const ImageSyncStatusesCompanion& changes) const
{
    ImageSyncStatusesCompanion result = *this;
    if (changes.imageId) {
        result.imageId = changes.imageId;
    }
    if (changes.syncStatus) {
        result.syncStatus = changes.syncStatus;
    }
    if (changes.lastSyncedServerUpdatedAt) {
        result.lastSyncedServerUpdatedAt = changes.lastSyncedServerUpdatedAt;
    }
    if (changes.rowid) {
        result.rowid = changes.rowid;
    }
    return result;
}

QString ImageSyncStatusesCompanion::toString() const
{
    return QStringLiteral("ImageSyncStatusesCompanion(") + QStringLiteral("imageId: ") +
           rowformat::slot(imageId) + QStringLiteral(", syncStatus: ") +
           rowformat::slot(syncStatus) + QStringLiteral(", lastSyncedServerUpdatedAt: ") +
           rowformat::slot(lastSyncedServerUpdatedAt) + QStringLiteral(", rowid: ") +
           rowformat::slot(rowid) + QLatin1Char(')');
}

const TableInfo& ImageSyncStatusesTable::info()
{
    static const TableInfo table{QStringLiteral("image_sync_statuses"),
                                 {
                                     {QStringLiteral("image_id"), QStringLiteral("TEXT"), false,
                                      QString(), QString(), false},
                                     {QStringLiteral("sync_status"), QStringLiteral("TEXT"), false,
                                      QStringLiteral("'pending'"), QString(), false},
                                     {QStringLiteral("last_synced_server_updated_at"),
                                      QStringLiteral("INTEGER"), true, QString(), QString(), false},
                                 },
                                 QStringLiteral("image_id")};
    return table;
}

void ImageSyncStatusesTable::verify(const ImageSyncStatusesCompanion& row, bool isInsert) const
{
    info().verify(row.toColumns(), isInsert);
}

std::vector<int> ImageSyncStatusesTable::indexes(const Statement& stmt, const QString& prefix)
{
    static const QStringList names = info().columnNames();
    return stmt.indexesOf(names, prefix);
}

ImageSyncStatuse ImageSyncStatusesTable::map(const Statement& stmt, const std::vector<int>& indexes)
{
    ImageSyncStatuse row;
    if (stmt.isNull(indexes[0])) {
        info().throwNullIn("image_id");
    }
    row.imageId = stmt.text(indexes[0]);
    if (stmt.isNull(indexes[1])) {
        info().throwNullIn("sync_status");
    }
    row.syncStatus = stmt.text(indexes[1]);
    if (!stmt.isNull(indexes[2])) {
        row.lastSyncedServerUpdatedAt = stmt.int64(indexes[2]);
    }
    return row;
}

} // namespace varnel
