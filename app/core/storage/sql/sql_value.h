#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <cstdint>
#include <optional>
#include <variant>

namespace varnel {

/// One value as the engine stores it: NULL, INTEGER, REAL, TEXT or BLOB.
using SqlValue = std::variant<std::nullptr_t, std::int64_t, double, QString, QByteArray>;

/// Date-time columns hold whole seconds since the epoch; the sub-second part is dropped.
inline std::int64_t dateTimeToSql(const QDateTime& value)
{
    return value.toSecsSinceEpoch();
}
/// A stored date-time reads back as local time with zero milliseconds.
inline QDateTime dateTimeFromSql(std::int64_t seconds)
{
    return QDateTime::fromSecsSinceEpoch(seconds, Qt::LocalTime);
}

/// Row and entity equality for date-times: both invalid, or the same instant and both UTC or both
/// local.
inline bool sameDateTime(const QDateTime& a, const QDateTime& b)
{
    if (a.isValid() != b.isValid()) {
        return false;
    }
    return !a.isValid() || (a.toMSecsSinceEpoch() == b.toMSecsSinceEpoch() &&
                            (a.timeSpec() == Qt::UTC) == (b.timeSpec() == Qt::UTC));
}
/// Equal when both are none, or both hold equal date-times as above.
inline bool sameDateTime(const std::optional<QDateTime>& a, const std::optional<QDateTime>& b)
{
    if (a.has_value() != b.has_value()) {
        return false;
    }
    return !a.has_value() || sameDateTime(*a, *b);
}

inline SqlValue toSqlValue(const QString& v)
{
    return v;
}
inline SqlValue toSqlValue(const QByteArray& v)
{
    return v;
}
inline SqlValue toSqlValue(bool v)
{
    return std::int64_t(v ? 1 : 0);
}
inline SqlValue toSqlValue(int v)
{
    return std::int64_t(v);
}
inline SqlValue toSqlValue(std::int64_t v)
{
    return v;
}
inline SqlValue toSqlValue(double v)
{
    return v;
}
inline SqlValue toSqlValue(const QDateTime& v)
{
    return dateTimeToSql(v);
}
template <typename T> SqlValue toSqlValue(const std::optional<T>& v)
{
    return v.has_value() ? toSqlValue(*v) : SqlValue(nullptr);
}

} // namespace varnel
