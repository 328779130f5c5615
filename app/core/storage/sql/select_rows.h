#pragma once

#include "core/storage/sql/database.h"
#include "core/storage/sql/sql_value.h"
#include "core/storage/sql/statement.h"

#include <QSet>
#include <QString>

#include <utility>
#include <vector>

namespace varnel {

/// The result rows of `sql`, each read by the table descriptor `Table`.
template <typename Table>
auto selectRows(Database& db, const QString& sql, const std::vector<SqlValue>& params = {})
{
    std::vector<decltype(Table::map(std::declval<Statement&>(), {}))> rows;
    std::vector<int> indexes;
    db.forEachRow(sql, params, [&](Statement& stmt) {
        if (indexes.empty()) {
            indexes = Table::indexes(stmt);
        }
        rows.push_back(Table::map(stmt, indexes));
    });
    return rows;
}

/// The tables a write touches, for waking the watches on them.
inline QSet<QString> writesTo(const QString& table)
{
    return QSet<QString>{table};
}

} // namespace varnel
