#pragma once

#include "core/storage/sql/row_format.h"
#include "core/storage/sql/statement.h"
#include "core/storage/sql/table_info.h"

#include <tuple>
#include <type_traits>

// What every typed table derives from one list of its fields: row equality, text, JSON and hash;
// the partial row's columns, copy and text; and reading a result row. A field names itself (text
// and JSON forms), its column, and the members of the row and of the partial row that hold it;
// a row member that is an optional is a nullable column.
namespace varnel::rowfields {

template <typename Row, typename Companion, typename T> struct Field {
    const char* name;
    const char* column;
    T Row::*row;
    std::optional<T> Companion::*slot;
};

template <typename Row, typename Companion, typename T>
constexpr Field<Row, Companion, T> field(const char* name, const char* column, T Row::*row,
                                         std::optional<T> Companion::*slot)
{
    return {name, column, row, slot};
}

// Runs `fn` on each field, in order.
template <typename Fields, typename Fn> void forEach(const Fields& fields, Fn fn)
{
    std::apply([&](const auto&... f) { (fn(f), ...); }, fields);
}

template <typename T> struct IsOptional : std::false_type {};
template <typename T> struct IsOptional<std::optional<T>> : std::true_type {};

// One column value as the row member type holds it.
template <typename T> T read(const Statement& stmt, int index)
{
    if constexpr (std::is_same_v<T, QString>)
        return stmt.text(index);
    else if constexpr (std::is_same_v<T, QByteArray>)
        return stmt.blob(index);
    else if constexpr (std::is_same_v<T, bool>)
        return stmt.int64(index) != 0;
    else if constexpr (std::is_same_v<T, QDateTime>)
        return dateTimeFromSql(stmt.int64(index));
    else {
        static_assert(std::is_same_v<T, std::int64_t>, "no column reader for this type");
        return stmt.int64(index);
    }
}

template <typename Row, typename Fields> bool same(const Row& a, const Row& b, const Fields& fields)
{
    return std::apply(
        [&](const auto&... f) { return (rowformat::same(a.*(f.row), b.*(f.row)) && ...); }, fields);
}

// "<type>(name: value, …)", with each value from `value` (row text or partial-row slot).
template <typename Fields, typename Value>
QString text(const char* type, const Fields& fields, Value value, const QString& tail = {})
{
    QStringList parts;
    forEach(fields, [&](const auto& f) {
        parts << QLatin1String(f.name) + QStringLiteral(": ") + value(f);
    });
    if (!tail.isEmpty())
        parts << tail;
    return QLatin1String(type) + QLatin1Char('(') + parts.join(QStringLiteral(", ")) +
           QLatin1Char(')');
}

template <typename Row, typename Fields>
QString rowText(const char* type, const Row& row, const Fields& fields)
{
    return text(type, fields, [&](const auto& f) { return rowformat::text(row.*(f.row)); });
}

template <typename Row, typename Fields>
nlohmann::ordered_json json(const Row& row, const Fields& fields)
{
    nlohmann::ordered_json json;
    forEach(fields, [&](const auto& f) { json[f.name] = rowformat::json(row.*(f.row)); });
    return json;
}

template <typename Row, typename Fields>
size_t hash(const Row& row, size_t seed, const Fields& fields)
{
    forEach(fields, [&](const auto& f) { rowformat::combine(seed, row.*(f.row)); });
    return seed;
}

// The present slots of a partial row, by column name in column order, then its rowid.
template <typename Companion, typename Fields>
ColumnValues columns(const Companion& companion, const Fields& fields)
{
    ColumnValues values;
    forEach(fields, [&](const auto& f) {
        if (const auto& slot = companion.*(f.slot))
            values.emplace_back(QLatin1String(f.column), toSqlValue(*slot));
    });
    if (companion.rowid)
        values.emplace_back(QStringLiteral("rowid"), toSqlValue(*companion.rowid));
    return values;
}

template <typename Companion, typename Fields>
Companion copyWith(const Companion& companion, const Companion& changes, const Fields& fields)
{
    Companion result = companion;
    forEach(fields, [&](const auto& f) {
        if (changes.*(f.slot))
            result.*(f.slot) = changes.*(f.slot);
    });
    if (changes.rowid)
        result.rowid = changes.rowid;
    return result;
}

template <typename Companion, typename Fields>
QString companionText(const char* type, const Companion& companion, const Fields& fields)
{
    return text(
        type, fields, [&](const auto& f) { return rowformat::slot(companion.*(f.slot)); },
        QStringLiteral("rowid: ") + rowformat::slot(companion.rowid));
}

// Reads one result row at `indexes` (one per field, in field order); a NULL in a column that is
// not nullable is an error.
template <typename Row, typename Fields>
Row map(const Statement& stmt, const std::vector<int>& indexes, const TableInfo& info,
        const Fields& fields)
{
    Row row;
    std::size_t i = 0;
    forEach(fields, [&](const auto& f) {
        using T = std::remove_reference_t<decltype(row.*(f.row))>;
        const int index = indexes[i++];
        if constexpr (IsOptional<T>::value) {
            if (!stmt.isNull(index))
                row.*(f.row) = read<typename T::value_type>(stmt, index);
        } else {
            if (stmt.isNull(index))
                info.throwNullIn(f.column);
            row.*(f.row) = read<T>(stmt, index);
        }
    });
    return row;
}

} // namespace varnel::rowfields
