#pragma once

#include "core/storage/sql/sql_value.h" // sameDateTime

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <optional>

// Date-times of the entities: local (no zone) or UTC, written as ISO-8601 texts.
namespace varnel {

/// "2024-03-05T09:07:02.000" for a local time, with a trailing "Z" for a UTC one.
QString formatIsoDateTime(const QDateTime& dateTime);

/// The UTF-8 text `formatIsoDateTime` gives for a stored time (whole seconds since the epoch,
/// read as local time), made without a QDateTime: a local QDateTime looks the time zone up
/// again each time one is made, which is most of the cost of a row for work over every note.
/// The zone is read when this is made; use one per batch of rows, on any thread.
class LocalIsoTexts
{
public:
    LocalIsoTexts();
    [[nodiscard]] QByteArray text(std::int64_t secsSinceEpoch) const;
};

/// Parses an ISO-8601 text: with "Z" or an offset it gives that instant in UTC, without one a
/// local time. Throws FormatException quoting the text when it is not ISO-8601.
[[nodiscard]] QDateTime parseIsoDateTime(const QString& text);

} // namespace varnel
