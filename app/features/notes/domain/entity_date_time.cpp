/*
 * Converts date-times to ISO-8601 text and back, with the trailing Z as the only mark that tells
 * UTC from local time. A parsed offset is folded into the UTC instant and is not kept.
 * LocalIsoTexts is a quicker route to the same local text and hands over to formatIsoDateTime
 * where the C library might differ.
 */
#include "features/notes/domain/entity_date_time.h"

#include "core/utils/exceptions.h"

#include <QRegularExpression>
#include <QTimeZone>

#include <cstdio>
#include <ctime>
#include <limits>

namespace varnel {

namespace {

bool isUtc(const QDateTime& dt)
{
    return dt.timeSpec() == Qt::UTC;
}

QString twoDigits(int v)
{
    return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0'));
}

// Years outside four digits get a sign and at least six digits: 12024 becomes "+012024" and -44
// becomes "-000044", which parseIsoDateTime reads back.
QString yearText(int year)
{
    if (year >= 0 && year <= 9999) {
        return QStringLiteral("%1").arg(year, 4, 10, QLatin1Char('0'));
    }
    const QString digits = QStringLiteral("%1").arg(std::abs(year), 6, 10, QLatin1Char('0'));
    return (year < 0 ? QStringLiteral("-") : QStringLiteral("+")) + digits;
}

[[noreturn]] void invalid(const QString& text)
{
    throw FormatException(QStringLiteral("Invalid date format\n") + text);
}

} // namespace

QString formatIsoDateTime(const QDateTime& dateTime)
{
    // Anything not marked as UTC is first converted to local time, so its own offset does not show
    // in the text.
    const QDateTime dt = isUtc(dateTime) ? dateTime : dateTime.toLocalTime();
    const QDate d = dt.date();
    const QTime t = dt.time();
    QString text = yearText(d.year()) + QLatin1Char('-') + twoDigits(d.month()) + QLatin1Char('-') +
                   twoDigits(d.day()) + QLatin1Char('T') + twoDigits(t.hour()) + QLatin1Char(':') +
                   twoDigits(t.minute()) + QLatin1Char(':') + twoDigits(t.second()) +
                   QLatin1Char('.') + QStringLiteral("%1").arg(t.msec(), 3, 10, QLatin1Char('0'));
    if (isUtc(dt)) {
        text += QLatin1Char('Z');
    }
    return text;
}

LocalIsoTexts::LocalIsoTexts()
{
    // localtime_r, unlike localtime, is not required to read the zone setting itself, so it is
    // loaded here.
    tzset();
}

QByteArray LocalIsoTexts::text(std::int64_t secsSinceEpoch) const
{
    // From 1970 to 2038 a local QDateTime is the C library's local time; outside that range Qt
    // applies rules of its own, and a leap second is no valid QTime: those go through Qt.
    if (secsSinceEpoch >= 0 && secsSinceEpoch <= std::numeric_limits<std::int32_t>::max()) {
        const std::time_t seconds = std::time_t(secsSinceEpoch);
        std::tm local{};
        if (localtime_r(&seconds, &local) != nullptr && local.tm_sec < 60) {
            // The text takes 23 characters and a terminator. The fraction is fixed because the
            // input has whole seconds.
            char text[32];
            const int length = std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.000",
                                             local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                                             local.tm_hour, local.tm_min, local.tm_sec);
            return QByteArray(text, length);
        }
    }
    return formatIsoDateTime(QDateTime::fromSecsSinceEpoch(secsSinceEpoch, Qt::LocalTime)).toUtf8();
}

QDateTime parseIsoDateTime(const QString& text)
{
    // Date, then optionally a time with an optional fraction and zone: the forms ISO-8601
    // texts take, with or without separators.
    static const QRegularExpression pattern(QStringLiteral(
        R"(^([+-]?\d{4,6})-?(\d\d)-?(\d\d))"
        R"((?:[ T](\d\d)(?::?(\d\d)(?::?(\d\d)(?:[.,](\d+))?)?)?( ?[zZ]| ?([-+])(\d\d)(?::?(\d\d))?)?)?$)"));
    // The year group tries six digits first and backs off: "20240305" fails as 202403 and as
    // 20240, then matches as 2024, 03, 05.
    const auto m = pattern.match(text);
    if (!m.hasMatch()) {
        invalid(text);
    }
    const int year = m.captured(1).toInt();
    const QDate date(year, m.captured(2).toInt(), m.captured(3).toInt());
    // Missing parts count as zero, so a bare date means midnight.
    const int hour = m.captured(4).isEmpty() ? 0 : m.captured(4).toInt();
    const int minute = m.captured(5).isEmpty() ? 0 : m.captured(5).toInt();
    const int second = m.captured(6).isEmpty() ? 0 : m.captured(6).toInt();
    // Milliseconds are the finest unit kept; further digits are dropped.
    const int msec = m.captured(7).isEmpty()
                         ? 0
                         : m.captured(7).left(3).leftJustified(3, QLatin1Char('0')).toInt();
    // A fraction of "5" has become 500 here, and "123456" has become 123.
    const QTime time(hour, minute, second, msec);
    // The pattern checks digits only; a month of 13 or an hour of 24 is refused here.
    if (!date.isValid() || !time.isValid()) {
        invalid(text);
    }
    if (m.captured(8).isEmpty()) {
        QDateTime local(date, time, Qt::LocalTime);
        if (!local.isValid()) {
            invalid(text);
        }
        return local;
    }
    QDateTime utc(date, time, Qt::UTC);
    // Group 9 is the offset's sign and is empty for "Z", where the fields already are UTC.
    if (!m.captured(9).isEmpty()) {
        const int sign = m.captured(9) == QLatin1String("-") ? -1 : 1;
        const int offsetMinutes = m.captured(10).toInt() * 60 + m.captured(11).toInt();
        if (m.captured(10).toInt() > 23 || m.captured(11).toInt() > 59) {
            invalid(text);
        }
        // Local time is ahead of UTC for a positive offset, so it is subtracted: 09:07 at +05:30
        // is 330 minutes back, 03:37 UTC.
        utc = utc.addSecs(-sign * offsetMinutes * 60);
    }
    return utc;
}

} // namespace varnel
