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

/// A row of `folders`. Encrypted folders: one row per folder.
struct Folder {
    QString id;
    QByteArray encryptedName;
    std::optional<QString> parentId;
    std::int64_t sortOrder = 0;
    QDateTime createdAt;
    QString syncStatus;
    std::optional<std::int64_t> lastSyncedServerUpdatedAt;
    std::int64_t conflictState = 0;

    friend bool operator==(const Folder& a, const Folder& b);
    /// Diagnostic text: the type name and every field by name.
    QString toString() const;
    nlohmann::ordered_json toJson() const;
};

size_t qHash(const Folder& row, size_t seed = 0);

/// A partial row of `folders`: absent slots are left out of inserts and updates; a present
/// slot of a nullable column may hold none, which writes NULL.
struct FoldersCompanion {
    std::optional<QString> id;
    std::optional<QByteArray> encryptedName;
    std::optional<std::optional<QString>> parentId;
    std::optional<std::int64_t> sortOrder;
    std::optional<QDateTime> createdAt;
    std::optional<QString> syncStatus;
    std::optional<std::optional<std::int64_t>> lastSyncedServerUpdatedAt;
    std::optional<std::int64_t> conflictState;
    std::optional<std::int64_t> rowid;

    /// The present slots, by column name, in column order.
    ColumnValues toColumns() const;
    /// This partial row with the present slots of `changes` replacing its own.
    FoldersCompanion copyWith(const FoldersCompanion& changes) const;
    QString toString() const;
    friend bool operator==(const FoldersCompanion&, const FoldersCompanion&) = default;
};

/// The descriptor of `folders`: its columns, its key, and how result rows become `Folder`s.
class FoldersTable
{
public:
    explicit FoldersTable(QString alias = {}) : m_alias(std::move(alias)) {}

    static const TableInfo& info();
    const QString& alias() const { return m_alias; }
    /// The same table under another name, e.g. "excluded" in an insert-or-update.
    FoldersTable createAlias(QString alias) const { return FoldersTable(std::move(alias)); }

    /// Checks a partial row before it is written (on insert, every required column present).
    void verify(const FoldersCompanion& row, bool isInsert) const;
    /// Result-column indexes of this table's columns, preceded by `prefix` and "." when given.
    static std::vector<int> indexes(const Statement& stmt, const QString& prefix = {});
    /// Reads one result row; a NULL in a non-null column is an error.
    static Folder map(const Statement& stmt, const std::vector<int>& indexes);

    friend bool operator==(const FoldersTable&, const FoldersTable&) = default;

private:
    QString m_alias;
};

} // namespace varnel
