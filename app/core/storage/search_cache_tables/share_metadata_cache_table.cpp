/*
 * Maps the rows of `share_metadata_cache` to and from C++ values, with a tuple of field
 * descriptors as the common source for comparison, hashing, text, JSON, column output and reading.
 * `info()` holds the matching schema, including which columns may be NULL and which one is the
 * key. A reader calls `indexes()` once for a statement's layout and passes the result to `map()`
 * for a row; a writer fills a companion, which `verify()` checks as column values.
 */
#include "core/storage/search_cache_tables/share_metadata_cache_table.h"

#include "core/storage/sql/row_fields.h"

namespace varnel {

namespace {

// The nullable columns appear here as an optional member in the row and as an optional of an
// optional in the companion. The order follows the columns of `info()`, and a column added to one
// list has to be added to the other at the same place.
const auto shareMetadataCacheFields = std::make_tuple(
    rowfields::field("noteId", "note_id", &ShareMetadataCacheData::noteId,
                     &ShareMetadataCacheCompanion::noteId),
    rowfields::field("shareId", "share_id", &ShareMetadataCacheData::shareId,
                     &ShareMetadataCacheCompanion::shareId),
    rowfields::field("publicTitle", "public_title", &ShareMetadataCacheData::publicTitle,
                     &ShareMetadataCacheCompanion::publicTitle),
    rowfields::field("updateMode", "update_mode", &ShareMetadataCacheData::updateMode,
                     &ShareMetadataCacheCompanion::updateMode),
    rowfields::field("encryptedPassword", "encrypted_password",
                     &ShareMetadataCacheData::encryptedPassword,
                     &ShareMetadataCacheCompanion::encryptedPassword),
    rowfields::field("maxViewCount", "max_view_count", &ShareMetadataCacheData::maxViewCount,
                     &ShareMetadataCacheCompanion::maxViewCount),
    rowfields::field("viewCount", "view_count", &ShareMetadataCacheData::viewCount,
                     &ShareMetadataCacheCompanion::viewCount),
    rowfields::field("createdAt", "created_at", &ShareMetadataCacheData::createdAt,
                     &ShareMetadataCacheCompanion::createdAt),
    rowfields::field("updatedAt", "updated_at", &ShareMetadataCacheData::updatedAt,
                     &ShareMetadataCacheCompanion::updatedAt),
    rowfields::field("expiresAt", "expires_at", &ShareMetadataCacheData::expiresAt,
                     &ShareMetadataCacheCompanion::expiresAt),
    rowfields::field("lastUploadedNoteUpdatedAt", "last_uploaded_note_updated_at",
                     &ShareMetadataCacheData::lastUploadedNoteUpdatedAt,
                     &ShareMetadataCacheCompanion::lastUploadedNoteUpdatedAt),
    rowfields::field("lastError", "last_error", &ShareMetadataCacheData::lastError,
                     &ShareMetadataCacheCompanion::lastError));

} // namespace

bool operator==(const ShareMetadataCacheData& a, const ShareMetadataCacheData& b)
{
    return rowfields::same(a, b, shareMetadataCacheFields);
}

QString ShareMetadataCacheData::toString() const
{
    return rowfields::rowText("ShareMetadataCacheData", *this, shareMetadataCacheFields);
}

nlohmann::ordered_json ShareMetadataCacheData::toJson() const
{
    return rowfields::json(*this, shareMetadataCacheFields);
}

size_t qHash(const ShareMetadataCacheData& row, size_t seed)
{
    // The view count, the timestamps and the last error take part in the hash, so a row changed
    // while it sits in a hash container can no longer be found there.
    return rowfields::hash(row, seed, shareMetadataCacheFields);
}

ColumnValues ShareMetadataCacheCompanion::toColumns() const
{
    return rowfields::columns(*this, shareMetadataCacheFields);
}

ShareMetadataCacheCompanion
ShareMetadataCacheCompanion::copyWith(const ShareMetadataCacheCompanion& changes) const
{
    // A nullable slot has two levels. If `changes.lastError` is absent, the current text stays; if
    // it is present but holds none, the text is replaced by NULL. Assigning `std::nullopt` to such
    // a slot empties the outer level and so means no change; assign an empty
    // `std::optional<QString>` to clear the column.
    return rowfields::copyWith(*this, changes, shareMetadataCacheFields);
}

QString ShareMetadataCacheCompanion::toString() const
{
    return rowfields::companionText("ShareMetadataCacheCompanion", *this, shareMetadataCacheFields);
}

const TableInfo& ShareMetadataCacheTable::info()
{
    // The third value of a column is true for exactly the five columns whose row members are
    // optional, and the two must agree so that a NULL has somewhere to go. Only `view_count`
    // carries a default, "0", the same starting value as the row member. The last argument names
    // `note_id`, not `share_id`, as the key. The time columns are INTEGER although the members are
    // `QDateTime`, so values are converted on the way in and out.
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
    // Absent slots are already gone from `toColumns()`, which is how the schema check can notice a
    // required column that was left out of an insert.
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
    // The `indexes` must come from a statement with the same column layout as `stmt`, since
    // positions from another query would point at other columns.
    return rowfields::map<ShareMetadataCacheData>(stmt, indexes, info(), shareMetadataCacheFields);
}

} // namespace varnel
