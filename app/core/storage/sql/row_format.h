/*
 * Turns single field values into diagnostic text, JSON and hashes, and compares them, with one
 * overload per value type. The field-list helpers in rowfields call these for each member of a
 * row, so the member's C++ type alone picks the form. The optional templates handle the missing
 * case and pass a present value on to the plain overload. A new member type therefore needs its
 * own overload in each family whose existing ones don't accept it.
 */
#pragma once

#include "core/storage/sql/sql_value.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>

namespace varnel::rowformat {

// Value texts of the diagnostic text forms of rows and partial rows.
inline QString text(const QString& v)
{
    return v;
}
inline QString text(const QByteArray& v)
{
    QStringList bytes;
    for (char c : v) {
        // The cast keeps bytes in 0 to 255 where char is signed: byte 0xFF prints as 255, not -1.
        // An empty array gives "[]".
        bytes << QString::number(static_cast<unsigned char>(c));
    }
    return QLatin1Char('[') + bytes.join(QStringLiteral(", ")) + QLatin1Char(']');
}
inline QString text(std::int64_t v)
{
    return QString::number(v);
}
inline QString text(bool v)
{
    return v ? QStringLiteral("true") : QStringLiteral("false");
}
inline QString text(const QDateTime& v)
{
    return v.toString(Qt::ISODateWithMs);
}
// The plain overloads have to stand above this template: Qt types live outside this namespace, so
// a later overload for one would not be found from here.
template <typename T> QString text(const std::optional<T>& v)
{
    return v.has_value() ? text(*v) : QStringLiteral("null");
}
/// A partial-row slot: "Value(<text>)" when present, "Value.absent()" when not.
template <typename T> QString slot(const std::optional<T>& v)
{
    // When T is itself an optional, a slot set to null prints "Value(null)", distinct from the
    // absent slot.
    return v.has_value() ? QStringLiteral("Value(") + text(*v) + QLatin1Char(')')
                         : QStringLiteral("Value.absent()");
}

// JSON forms: date-times as milliseconds since the epoch, bytes as arrays of integers.
inline nlohmann::ordered_json json(const QString& v)
{
    return v.toStdString();
}
inline nlohmann::ordered_json json(const QByteArray& v)
{
    auto array = nlohmann::ordered_json::array();
    for (char c : v) {
        array.push_back(int(static_cast<unsigned char>(c)));
    }
    return array;
}
inline nlohmann::ordered_json json(std::int64_t v)
{
    return v;
}
inline nlohmann::ordered_json json(bool v)
{
    return v;
}
inline nlohmann::ordered_json json(const QDateTime& v)
{
    return v.toMSecsSinceEpoch();
}
template <typename T> nlohmann::ordered_json json(const std::optional<T>& v)
{
    return v.has_value() ? json(*v) : nlohmann::ordered_json(nullptr);
}

// Hashes that agree with row equality (date-times by instant and kind).
inline size_t hash(const QString& v, size_t seed)
{
    return ::qHash(v, seed);
}
inline size_t hash(const QByteArray& v, size_t seed)
{
    return ::qHash(v, seed);
}
inline size_t hash(std::int64_t v, size_t seed)
{
    return ::qHash(qint64(v), seed);
}
inline size_t hash(bool v, size_t seed)
{
    return ::qHash(v, seed);
}
inline size_t hash(const QDateTime& v, size_t seed)
{
    return qHashMulti(seed, v.toMSecsSinceEpoch(), int(v.timeSpec()));
}
template <typename T> size_t hash(const std::optional<T>& v, size_t seed)
{
    // A present value is hashed under a changed seed, so a present 0 and an absent value don't
    // share the same computation.
    return v.has_value() ? hash(*v, seed ^ 0x9e3779b9u) : ::qHash(0, seed);
}
template <typename T> void combine(size_t& seed, const T& v)
{
    // The old seed goes into both halves, so the result depends on field order; unsigned overflow
    // just wraps.
    seed = hash(v, seed) ^ (seed * 31u);
}

// Equality of fields as rows compare them.
template <typename T> bool same(const T& a, const T& b)
{
    return a == b;
}
// Chosen over the template for date-times, whose own == compares the instant only and would treat
// a UTC and a local value as equal.
inline bool same(const QDateTime& a, const QDateTime& b)
{
    return sameDateTime(a, b);
}
inline bool same(const std::optional<QDateTime>& a, const std::optional<QDateTime>& b)
{
    return sameDateTime(a, b);
}

} // namespace varnel::rowformat
