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

/// A row of `notes`. Encrypted notes: one row per note.
struct Note {
    QString id;
    QByteArray encryptedTitle;
    QByteArray encryptedContent;
    std::optional<QString> folderId;
    bool isPinned = false;
    QDateTime createdAt;
    QDateTime updatedAt;
    QString syncStatus;
    std::optional<std::int64_t> lastSyncedServerUpdatedAt;
    std::int64_t conflictState = 0;

    friend bool operator==(const Note& a, const Note& b);
    /// Diagnostic text: the type name and every field by name.
    QString toString() const;
    nlohmann::ordered_json toJson() const;
};

size_t qHash(const Note& row, size_t seed = 0);

/// A partial row of `notes`: absent slots are left out of inserts and updates; a present
/// slot of a nullable column may hold none, which writes NULL.
struct NotesCompanion {
    std::optional<QString> id;
    std::optional<QByteArray> encryptedTitle;
    std::optional<QByteArray> encryptedContent;
    std::optional<std::optional<QString>> folderId;
    std::optional<bool> isPinned;
    std::optional<QDateTime> createdAt;
    std::optional<QDateTime> updatedAt;
    std::optional<QString> syncStatus;
    std::optional<std::optional<std::int64_t>> lastSyncedServerUpdatedAt;
    std::optional<std::int64_t> conflictState;
    std::optional<std::int64_t> rowid;

    /// The present slots, by column name, in column order.
    ColumnValues toColumns() const;
    /// This partial row with the present slots of `changes` replacing its own.
    NotesCompanion copyWith(const NotesCompanion& changes) const;
    QString toString() const;
    friend bool operator==(const NotesCompanion&, const NotesCompanion&) = default;
};

/// The descriptor of `notes`: its columns, its key, and how result rows become `Note`s.
class NotesTable
{
public:
    explicit NotesTable(QString alias = {}) : m_alias(std::move(alias)) {}

    static const TableInfo& info();
    const QString& alias() const { return m_alias; }
    /// The same table under another name, e.g. "excluded" in an insert-or-update.
    NotesTable createAlias(QString alias) const { return NotesTable(std::move(alias)); }

    /// Checks a partial row before it is written (on insert, every required column present).
    void verify(const NotesCompanion& row, bool isInsert) const;
    /// Result-column indexes of this table's columns, preceded by `prefix` and "." when given.
    static std::vector<int> indexes(const Statement& stmt, const QString& prefix = {});
    /// Reads one result row; a NULL in a non-null column is an error.
    static Note map(const Statement& stmt, const std::vector<int>& indexes);

    friend bool operator==(const NotesTable&, const NotesTable&) = default;

private:
    QString m_alias;
};

} // namespace varnel
