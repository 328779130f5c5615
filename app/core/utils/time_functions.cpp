/*
 * Keeps one replaceable clock for the process behind a mutex; an empty slot means the system
 * clock. Relative times are measured against it, so a replaced clock governs them too.
 */
#include "core/utils/time_functions.h"

#include <QTimeZone>

#include <memory>
#include <mutex>

namespace varnel {

namespace {

std::mutex& clockMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::function<QDateTime()>& clockSlot()
{
    static std::function<QDateTime()> clock;
    return clock;
}

} // namespace

QDateTime nowMs()
{
    // Copied under the lock but called outside it: the mutex is not recursive, so a clock that
    // itself used these functions would otherwise deadlock.
    std::function<QDateTime()> clock;
    {
        const std::lock_guard lock(clockMutex());
        clock = clockSlot();
    }
    if (clock) {
        return clock();
    }
    // QDateTime already counts whole milliseconds, so nothing finer survives.
    return QDateTime::currentDateTime();
}

void setNowMsClock(std::function<QDateTime()> clock)
{
    const std::lock_guard lock(clockMutex());
    clockSlot() = std::move(clock);
}

QString formatRelativeTime(const QDateTime& time)
{
    const qint64 elapsedMs = time.msecsTo(nowMs());
    const qint64 minutes = elapsedMs / 60000;
    // Division truncates: 59999 ms gives 0 minutes, and a time in the future also reads "just
    // now".
    if (minutes < 1) {
        return QStringLiteral("just now");
    }
    if (minutes < 60) {
        return QString::number(minutes) + QStringLiteral("m ago");
    }
    const qint64 hours = minutes / 60;
    if (hours < 24) {
        return QString::number(hours) + QStringLiteral("h ago");
    }
    const qint64 days = hours / 24;
    if (days < 7) {
        return QString::number(days) + QStringLiteral("d ago");
    }
    const QDate date = time.date();
    return QStringLiteral("%1.%2.%3").arg(date.day()).arg(date.month()).arg(date.year());
}

ScopedNowMsClock::ScopedNowMsClock(QDateTime start)
    : m_now(std::make_shared<QDateTime>(std::move(start)))
{
    // The closure shares the time rather than capturing this, so a copy taken by nowMs outlives
    // the scope.
    auto now = m_now;
    setNowMsClock([now] { return *now; });
}

ScopedNowMsClock::~ScopedNowMsClock()
{
    setNowMsClock({});
}

} // namespace varnel
