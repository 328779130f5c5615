#pragma once

#include "core/storage/sql/sql_value.h" // sameDateTime

#include <QDateTime>
#include <QString>

#include <optional>

// Date-times of the entities: local (no zone) or UTC, written as ISO-8601 texts.
namespace varnel {

/// "2024-03-05T09:07:02.000" for a local time, with a trailing "Z" for a UTC one.
QString formatIsoDateTime(const QDateTime& dateTime);

/// Parses an ISO-8601 text: with "Z" or an offset it gives that instant in UTC, without one a
/// local time. Throws FormatException quoting the text when it is not ISO-8601.
[[nodiscard]] QDateTime parseIsoDateTime(const QString& text);

} // namespace varnel
