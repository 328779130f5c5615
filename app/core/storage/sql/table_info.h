#pragma once

#include "core/storage/sql/sql_value.h"

#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

namespace varnel {

/// The present slots of a partial row, by SQL column name, in column order.
using ColumnValues = std::vector<std::pair<QString, SqlValue>>;

/// One column of a table declaration.
struct ColumnInfo {
    QString name;
    /// "TEXT", "BLOB" or "INTEGER".
    QString sqlType;
    bool nullable = false;
    /// SQL text of the default (e.g. "'pending'"); empty when the column has none.
    QString defaultSql;
    /// A CHECK expression on the column; empty when none.
    QString check;
    /// `INTEGER PRIMARY KEY AUTOINCREMENT`, filled by the engine.
    bool autoIncrement = false;

    /// An insert has to give this column.
    bool required() const { return !nullable && defaultSql.isEmpty() && !autoIncrement; }
    /// The full column definition, as CREATE TABLE and ADD COLUMN use it.
    QString definition() const;
};

/// What the SQL layer knows of a table: its name, columns, primary key, and how partial rows
/// become statements. SQL text is built from these declared names only; values are bound.
struct TableInfo {
    QString name;
    std::vector<ColumnInfo> columns;
    /// The table-constraint primary key; empty when a column carries it inline.
    QString primaryKey;

    QStringList columnNames() const;
    const ColumnInfo* column(const QString& columnName) const;

    QString createSql() const;
    QString addColumnSql(const QString& columnName) const;

    /// Raises the error of a result row that holds NULL in the non-null column `columnName`.
    [[noreturn]] void throwNullIn(const char* columnName) const;

    /// Refuses a partial row before any SQL: unknown columns, NULL for a non-null column, and
    /// on insert every required column absent.
    void verify(const ColumnValues& values, bool isInsert) const;

    /// INSERT of the present slots.
    QString insertSql(const ColumnValues& values) const;
    /// INSERT of the present slots that, on a conflict on `conflictColumn`, updates the same slots
    /// of the existing row.
    QString upsertSql(const ColumnValues& values, const QString& conflictColumn) const;
    /// The values of `values` in order, for binding.
    static std::vector<SqlValue> bindings(const ColumnValues& values);
};

} // namespace varnel
