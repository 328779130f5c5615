#pragma once

#include "core/storage/sql/statement.h"
#include "core/storage/sql/table_info.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <vector>

namespace varnel {

/// A row of `image_sync_statuses`. The sync status of every image file of the vault.
struct ImageSyncStatuse {
    QString imageId;
    QString syncStatus;
    std::optional<std::int64_t> lastSyncedServerUpdatedAt;

    friend bool operator==(const ImageSyncStatuse& a, const ImageSyncStatuse& b);
    /// Diagnostic text: the type name and every field by name.
    QString toString() const;
    nlohmann::ordered_json toJson() const;
};

size_t qHash(const ImageSyncStatuse& row, size_t seed = 0);

/// A partial row of `image_sync_statuses`: absent slots are left out of inserts and updates; a
/// present slot of a nullable column may hold none, which writes NULL.
struct ImageSyncStatusesCompanion {
    std::optional<QString> imageId;
    std::optional<QString> syncStatus;
    std::optional<std::optional<std::int64_t>> lastSyncedServerUpdatedAt;
    std::optional<std::int64_t> rowid;

    /// The present slots, by column name, in column order.
    ColumnValues toColumns() const;
    /// This partial row with the present slots of `changes` replacing its own.
    ImageSyncStatusesCompanion copyWith(const ImageSyncStatusesCompanion& changes) const;
    QString toString() const;
    friend bool operator==(const ImageSyncStatusesCompanion&,
                           const ImageSyncStatusesCompanion&) = default;
};

/// The descriptor of `image_sync_statuses`: its columns, its key, and how result rows become
/// `ImageSyncStatuse`s.
class ImageSyncStatusesTable
{
public:
    explicit ImageSyncStatusesTable(QString alias = {}) : m_alias(std::move(alias)) {}

    static const TableInfo& info();
    const QString& alias() const { return m_alias; }
    /// The same table under another name, e.g. "excluded" in an insert-or-update.
    ImageSyncStatusesTable createAlias(QString alias) const
    {
        return ImageSyncStatusesTable(std::move(alias));
    }

    /// Checks a partial row before it is written (on insert, every required column present).
    void verify(const ImageSyncStatusesCompanion& row, bool isInsert) const;
    /// Result-column indexes of this table's columns, preceded by `prefix` and "." when given.
    static std::vector<int> indexes(const Statement& stmt, const QString& prefix = {});
    /// Reads one result row; a NULL in a non-null column is an error.
    static ImageSyncStatuse map(const Statement& stmt, const std::vector<int>& indexes);

    friend bool operator==(const ImageSyncStatusesTable&, const ImageSyncStatusesTable&) = default;

private:
    QString m_alias;
};

} // namespace varnel
