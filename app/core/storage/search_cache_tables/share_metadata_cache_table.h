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

/// A row of `share_metadata_cache`. This device's record of the public shares of the vault's notes.
struct ShareMetadataCacheData {
    QString noteId;
    QString shareId;
    QString publicTitle;
    QString updateMode;
    std::optional<QString> encryptedPassword;
    std::optional<std::int64_t> maxViewCount;
    std::int64_t viewCount = 0;
    QDateTime createdAt;
    QDateTime updatedAt;
    std::optional<QDateTime> expiresAt;
    std::optional<QDateTime> lastUploadedNoteUpdatedAt;
    std::optional<QString> lastError;

    friend bool operator==(const ShareMetadataCacheData& a, const ShareMetadataCacheData& b);
    /// Diagnostic text: the type name and every field by name.
    QString toString() const;
    nlohmann::ordered_json toJson() const;
};

size_t qHash(const ShareMetadataCacheData& row, size_t seed = 0);

/// A partial row of `share_metadata_cache`: absent slots are left out of inserts and updates; a
/// present slot of a nullable column may hold none, which writes NULL.
struct ShareMetadataCacheCompanion {
    std::optional<QString> noteId;
    std::optional<QString> shareId;
    std::optional<QString> publicTitle;
    std::optional<QString> updateMode;
    std::optional<std::optional<QString>> encryptedPassword;
    std::optional<std::optional<std::int64_t>> maxViewCount;
    std::optional<std::int64_t> viewCount;
    std::optional<QDateTime> createdAt;
    std::optional<QDateTime> updatedAt;
    std::optional<std::optional<QDateTime>> expiresAt;
    std::optional<std::optional<QDateTime>> lastUploadedNoteUpdatedAt;
    std::optional<std::optional<QString>> lastError;
    std::optional<std::int64_t> rowid;

    /// The present slots, by column name, in column order.
    ColumnValues toColumns() const;
    /// This partial row with the present slots of `changes` replacing its own.
    ShareMetadataCacheCompanion copyWith(const ShareMetadataCacheCompanion& changes) const;
    QString toString() const;
    friend bool operator==(const ShareMetadataCacheCompanion&,
                           const ShareMetadataCacheCompanion&) = default;
};

/// The descriptor of `share_metadata_cache`: its columns, its key, and how result rows become
/// `ShareMetadataCacheData`s.
class ShareMetadataCacheTable
{
public:
    explicit ShareMetadataCacheTable(QString alias = {}) : m_alias(std::move(alias)) {}

    static const TableInfo& info();
    const QString& alias() const { return m_alias; }
    /// The same table under another name, e.g. "excluded" in an insert-or-update.
    ShareMetadataCacheTable createAlias(QString alias) const
    {
        return ShareMetadataCacheTable(std::move(alias));
    }

    /// Checks a partial row before it is written (on insert, every required column present).
    void verify(const ShareMetadataCacheCompanion& row, bool isInsert) const;
    /// Result-column indexes of this table's columns, preceded by `prefix` and "." when given.
    static std::vector<int> indexes(const Statement& stmt, const QString& prefix = {});
    /// Reads one result row; a NULL in a non-null column is an error.
    static ShareMetadataCacheData map(const Statement& stmt, const std::vector<int>& indexes);

    friend bool operator==(const ShareMetadataCacheTable&,
                           const ShareMetadataCacheTable&) = default;

private:
    QString m_alias;
};

} // namespace varnel
