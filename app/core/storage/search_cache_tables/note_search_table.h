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

/// A row of `note_search`. The full-text table of plain titles and document JSON (FTS5, created by
/// its own statement).
struct NoteSearchData {
    QString title;
    QString content;
    QString docId;

    friend bool operator==(const NoteSearchData& a, const NoteSearchData& b);
    /// Diagnostic text: the type name and every field by name.
    QString toString() const;
    nlohmann::ordered_json toJson() const;
};

size_t qHash(const NoteSearchData& row, size_t seed = 0);

/// A partial row of `note_search`: absent slots are left out of inserts and updates; a present
/// slot of a nullable column may hold none, which writes NULL.
struct NoteSearchCompanion {
    std::optional<QString> title;
    std::optional<QString> content;
    std::optional<QString> docId;
    std::optional<std::int64_t> rowid;

    /// The present slots, by column name, in column order.
    ColumnValues toColumns() const;
    /// This partial row with the present slots of `changes` replacing its own.
    NoteSearchCompanion copyWith(const NoteSearchCompanion& changes) const;
    QString toString() const;
    friend bool operator==(const NoteSearchCompanion&, const NoteSearchCompanion&) = default;
};

/// The descriptor of `note_search`: its columns, its key, and how result rows become
/// `NoteSearchData`s.
class NoteSearchTable
{
public:
    explicit NoteSearchTable(QString alias = {}) : m_alias(std::move(alias)) {}

    static const TableInfo& info();
    const QString& alias() const { return m_alias; }
    /// The same table under another name, e.g. "excluded" in an insert-or-update.
    NoteSearchTable createAlias(QString alias) const { return NoteSearchTable(std::move(alias)); }

    /// Checks a partial row before it is written (on insert, every required column present).
    void verify(const NoteSearchCompanion& row, bool isInsert) const;
    /// Result-column indexes of this table's columns, preceded by `prefix` and "." when given.
    static std::vector<int> indexes(const Statement& stmt, const QString& prefix = {});
    /// Reads one result row; a NULL in a non-null column is an error.
    static NoteSearchData map(const Statement& stmt, const std::vector<int>& indexes);

    friend bool operator==(const NoteSearchTable&, const NoteSearchTable&) = default;

private:
    QString m_alias;
};

} // namespace varnel
