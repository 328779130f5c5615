#pragma once

#include "core/storage/sql/sql_value.h"

#include <QString>
#include <QStringList>

#include <algorithm>
#include <cstddef>
#include <vector>

namespace varnel {

/// Ids per statement of a lookup by ids. Every statement has the same text, and so one prepared
/// statement: the last group is padded with NULL, which matches no id.
inline constexpr std::size_t idsPerLookup = 100;

/// `select` with ` WHERE <column> IN (?, …)`, a mark for each id of a group.
inline QString idLookupSql(const QString& select, const QString& column)
{
    QStringList marks;
    for (std::size_t i = 0; i < idsPerLookup; ++i) {
        marks << QString::fromUtf8("?");
    }
    return select + QString::fromUtf8(" WHERE ") + column + QString::fromUtf8(" IN (") +
           marks.join(QLatin1Char(',')) + QLatin1Char(')');
}

/// Calls `read(group)` with the bound values of each group of `count` ids, `idAt(i)` the i-th.
template <typename IdAt, typename Read>
void forEachIdGroup(qsizetype count, IdAt&& idAt, Read&& read)
{
    for (qsizetype start = 0; start < count; start += qsizetype(idsPerLookup)) {
        std::vector<SqlValue> params;
        params.reserve(idsPerLookup);
        for (qsizetype i = start; i < std::min(count, start + qsizetype(idsPerLookup)); ++i) {
            params.push_back(idAt(i));
        }
        params.resize(idsPerLookup, nullptr);
        read(params);
    }
}

template <typename Read> void forEachIdGroup(const QStringList& ids, Read&& read)
{
    forEachIdGroup(
        ids.size(), [&](qsizetype i) { return ids.at(i); }, read);
}

} // namespace varnel
