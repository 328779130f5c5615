/*
 * Builds the SQL text for creating, extending and writing a table from its declared columns, and
 * checks partial rows against that declaration. For a write, verify comes first, then insertSql or
 * upsertSql gives the text and bindings gives the parameters. All of them have to get the same
 * ColumnValues in the same order, because the marks are matched to values by position alone.
 */
#include "core/storage/sql/table_info.h"

#include "core/storage/sql/sql_errors.h"

namespace varnel {

namespace {

QString quoted(const QString& name)
{
    return QLatin1Char('"') + name + QLatin1Char('"');
}

// SQLite's implicit key is not among the declared columns, so verify needs its name to let it
// through.
const QString rowIdColumn = QStringLiteral("rowid");

} // namespace

QString ColumnInfo::definition() const
{
    QString sql = quoted(name) + QLatin1Char(' ') + sqlType;
    // This returns early, so the default and check are ignored for such a column. SQLite accepts
    // AUTOINCREMENT only on a column typed INTEGER.
    if (autoIncrement) {
        return sql + QStringLiteral(" NOT NULL PRIMARY KEY AUTOINCREMENT");
    }
    if (!nullable) {
        sql += QStringLiteral(" NOT NULL");
    }
    if (!defaultSql.isEmpty()) {
        sql += QStringLiteral(" DEFAULT ") + defaultSql;
    }
    if (!check.isEmpty()) {
        sql += QStringLiteral(" CHECK (") + check + QLatin1Char(')');
    }
    return sql;
}

QStringList TableInfo::columnNames() const
{
    QStringList names;
    for (const auto& c : columns) {
        names << c.name;
    }
    return names;
}

const ColumnInfo* TableInfo::column(const QString& columnName) const
{
    for (const auto& c : columns) {
        if (c.name == columnName) {
            // The pointer is into `columns` and holds only while that vector is unchanged.
            return &c;
        }
    }
    return nullptr;
}

QString TableInfo::createSql() const
{
    QStringList parts;
    for (const auto& c : columns) {
        parts << c.definition();
    }
    // Table constraints have to follow all column definitions in CREATE TABLE.
    if (!primaryKey.isEmpty()) {
        parts << QStringLiteral("PRIMARY KEY (") + quoted(primaryKey) + QLatin1Char(')');
    }
    return QStringLiteral("CREATE TABLE IF NOT EXISTS ") + quoted(name) + QStringLiteral(" (") +
           parts.join(QStringLiteral(", ")) + QLatin1Char(')');
}

void TableInfo::throwNullIn(const char* columnName) const
{
    throw StateError(QStringLiteral("Null value in the non-null column ") + name +
                     QLatin1Char('.') + QLatin1String(columnName));
}

QString TableInfo::addColumnSql(const QString& columnName) const
{
    const ColumnInfo* c = column(columnName);
    if (c == nullptr) {
        throw ArgumentError(QStringLiteral("No column %1 in %2").arg(columnName, name));
    }
    // SQLite refuses to add a primary key column this way, or a NOT NULL column without a non-null
    // default, so a column added later has to be nullable or have a default.
    return QStringLiteral("ALTER TABLE ") + quoted(name) + QStringLiteral(" ADD COLUMN ") +
           c->definition();
}

void TableInfo::verify(const ColumnValues& values, bool isInsert) const
{
    // Problems are collected, not thrown one by one, so a single exception names every bad column.
    QStringList problems;
    for (const auto& [columnName, value] : values) {
        if (columnName == rowIdColumn) {
            continue;
        }
        const ColumnInfo* c = column(columnName);
        if (c == nullptr) {
            problems << QStringLiteral("%1: no such column").arg(columnName);
        } else if (!c->nullable && std::holds_alternative<std::nullptr_t>(value)) {
            problems << QStringLiteral("%1: This value must not be null").arg(columnName);
        }
    }
    if (isInsert) {
        for (const auto& c : columns) {
            if (!c.required()) {
                continue;
            }
            // Only presence is tested here; a required column given as NULL was already reported
            // by the loop above and is not reported twice.
            const bool present = std::any_of(values.begin(), values.end(),
                                             [&](const auto& v) { return v.first == c.name; });
            if (!present) {
                problems
                    << QStringLiteral("%1: This value was required, but isn't present").arg(c.name);
            }
        }
    }
    if (!problems.isEmpty()) {
        throw InvalidDataException(QStringLiteral("Sorry, this row cannot be written to %1: %2")
                                       .arg(name, problems.join(QStringLiteral("; "))));
    }
}

QString TableInfo::insertSql(const ColumnValues& values) const
{
    QStringList names;
    QStringList marks;
    for (const auto& value : values) {
        names << quoted(value.first);
        marks << QStringLiteral("?");
    }
    // SQL has no empty column list, so a row with no present slots uses the DEFAULT VALUES form,
    // which has no marks to bind.
    if (names.isEmpty()) {
        return QStringLiteral("INSERT INTO ") + quoted(name) + QStringLiteral(" DEFAULT VALUES");
    }
    return QStringLiteral("INSERT INTO ") + quoted(name) + QStringLiteral(" (") +
           names.join(QStringLiteral(", ")) + QStringLiteral(") VALUES (") +
           marks.join(QStringLiteral(", ")) + QLatin1Char(')');
}

QString TableInfo::upsertSql(const ColumnValues& values, const QString& conflictColumn) const
{
    QStringList sets;
    for (const auto& value : values) {
        // `excluded` is the row the insert tried to write, so the update reuses the inserted
        // values and adds no marks: a slot "title" gives "title" = excluded."title". Absent slots
        // keep their stored values. The list must not be empty, as SET needs at least one
        // assignment.
        sets << quoted(value.first) + QStringLiteral(" = excluded.") + quoted(value.first);
    }
    return insertSql(values) + QStringLiteral(" ON CONFLICT(") + quoted(conflictColumn) +
           QStringLiteral(") DO UPDATE SET ") + sets.join(QStringLiteral(", "));
}

std::vector<SqlValue> TableInfo::bindings(const ColumnValues& values)
{
    std::vector<SqlValue> result;
    result.reserve(values.size());
    for (const auto& value : values) {
        result.push_back(value.second);
    }
    return result;
}

} // namespace varnel
