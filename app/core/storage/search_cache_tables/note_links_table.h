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

/// A row of `note_links`. One row per link from one note to another.
struct NoteLink {
    std::int64_t id = 0;
    QString sourceNoteId;
    QString targetNoteId;
    QDateTime createdAt;

    friend bool operator==(const NoteLink& a, const NoteLink& b);
    /// Diagnostic text: the type name and every field by name.
    QString toString() const;
    nlohmann::ordered_json toJson() const;
};

size_t qHash(const NoteLink& row, size_t seed = 0);

/// A partial row of `note_links`: absent slots are left out of inserts and updates; a present
/// slot of a nullable column may hold none, which writes NULL.
struct NoteLinksCompanion {
    std::optional<std::int64_t> id;
    std::optional<QString> sourceNoteId;
    std::optional<QString> targetNoteId;
    std::optional<QDateTime> createdAt;
    std::optional<std::int64_t> rowid;

    /// The present slots, by column name, in column order.
    ColumnValues toColumns() const;
    /// This partial row with the present slots of `changes` replacing its own.
    NoteLinksCompanion copyWith(const NoteLinksCompanion& changes) const;
    QString toString() const;
    friend bool operator==(const NoteLinksCompanion&, const NoteLinksCompanion&) = default;
};

/// The descriptor of `note_links`: its columns, its key, and how result rows become `NoteLink`s.
class NoteLinksTable
{
public:
    explicit NoteLinksTable(QString alias = {}) : m_alias(std::move(alias)) {}

    static const TableInfo& info();
    const QString& alias() const { return m_alias; }
    /// The same table under another name, e.g. "excluded" in an insert-or-update.
    NoteLinksTable createAlias(QString alias) const { return NoteLinksTable(std::move(alias)); }

    /// Checks a partial row before it is written (on insert, every required column present).
    void verify(const NoteLinksCompanion& row, bool isInsert) const;
    /// Result-column indexes of this table's columns, preceded by `prefix` and "." when given.
    static std::vector<int> indexes(const Statement& stmt, const QString& prefix = {});
    /// Reads one result row; a NULL in a non-null column is an error.
    static NoteLink map(const Statement& stmt, const std::vector<int>& indexes);

    friend bool operator==(const NoteLinksTable&, const NoteLinksTable&) = default;

private:
    QString m_alias;
};

} // namespace varnel
