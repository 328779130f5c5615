/*
 * Describes and converts the rows that hold the sync status of each image. The
 * `image_sync_statuses` table is keyed by the image id, and its field list serves both the full
 * row and the companion used for partial writes. Writes pass from the companion through
 * toColumns(), and reads come back through indexes() and map().
 */
#include "core/storage/tables/image_sync_statuses_table.h"

#include "core/storage/sql/row_fields.h"

namespace varnel {

namespace {

// The helpers see only what is listed here: a member added to the struct without an entry would be
// left out of equality, hashing, text, JSON and reading, with no compile error to point at it.
const auto imageSyncStatusesFields =
    std::make_tuple(rowfields::field("imageId", "image_id", &ImageSyncStatuse::imageId,
                                     &ImageSyncStatusesCompanion::imageId),
                    rowfields::field("syncStatus", "sync_status", &ImageSyncStatuse::syncStatus,
                                     &ImageSyncStatusesCompanion::syncStatus),
                    rowfields::field("lastSyncedServerUpdatedAt", "last_synced_server_updated_at",
                                     &ImageSyncStatuse::lastSyncedServerUpdatedAt,
                                     &ImageSyncStatusesCompanion::lastSyncedServerUpdatedAt));

} // namespace

bool operator==(const ImageSyncStatuse& a, const ImageSyncStatuse& b)
{
    return rowfields::same(a, b, imageSyncStatusesFields);
}

QString ImageSyncStatuse::toString() const
{
    return rowfields::rowText("ImageSyncStatuse", *this, imageSyncStatusesFields);
}

nlohmann::ordered_json ImageSyncStatuse::toJson() const
{
    return rowfields::json(*this, imageSyncStatusesFields);
}

size_t qHash(const ImageSyncStatuse& row, size_t seed)
{
    return rowfields::hash(row, seed, imageSyncStatusesFields);
}

ColumnValues ImageSyncStatusesCompanion::toColumns() const
{
    return rowfields::columns(*this, imageSyncStatusesFields);
}

// Neither operand is modified. Changes holding only syncStatus give a new companion with that
// status and the base's own imageId and lastSyncedServerUpdatedAt.
ImageSyncStatusesCompanion
ImageSyncStatusesCompanion::copyWith(const ImageSyncStatusesCompanion& changes) const
{
    return rowfields::copyWith(*this, changes, imageSyncStatusesFields);
}

QString ImageSyncStatusesCompanion::toString() const
{
    return rowfields::companionText("ImageSyncStatusesCompanion", *this, imageSyncStatusesFields);
}

const TableInfo& ImageSyncStatusesTable::info()
{
    // Built at the first call and shared from then on, so references and pointers to it stay valid
    // until the program exits. An insert that leaves out sync_status gets 'pending' from the
    // column default.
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
    // The check runs on the column values, not on the struct, so it sees just the slots that are
    // present. The descriptor's alias plays no part in it.
    info().verify(row.toColumns(), isInsert);
}

std::vector<int> ImageSyncStatusesTable::indexes(const Statement& stmt, const QString& prefix)
{
    static const QStringList names = info().columnNames();
    return stmt.indexesOf(names, prefix);
}

// `indexes` must come from indexes() on the same statement, since another query may place the
// columns elsewhere.
ImageSyncStatuse ImageSyncStatusesTable::map(const Statement& stmt, const std::vector<int>& indexes)
{
    return rowfields::map<ImageSyncStatuse>(stmt, indexes, info(), imageSyncStatusesFields);
}

} // namespace varnel
