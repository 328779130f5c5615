#pragma once

#include <QDateTime>
#include <QString>

#include <functional>
#include <memory>

namespace varnel {

/// The current local time to the whole millisecond: the clock of every timestamp the note
/// store writes.
QDateTime nowMs();

/// Replaces the clock behind `nowMs` (tests); an empty function restores the system clock.
void setNowMsClock(std::function<QDateTime()> clock);

/// "just now", "5m ago", "3h ago", "2d ago", and from seven days on the date as "5.3.2025".
QString formatRelativeTime(const QDateTime& time);

/// Sets a fixed clock for as long as it lives and restores the system clock afterwards.
class ScopedNowMsClock
{
public:
    explicit ScopedNowMsClock(QDateTime start);
    ScopedNowMsClock(const ScopedNowMsClock&) = delete;
    ScopedNowMsClock& operator=(const ScopedNowMsClock&) = delete;
    ~ScopedNowMsClock();

    QDateTime now() const { return *m_now; }
    void set(QDateTime now) { *m_now = std::move(now); }
    void advanceMs(qint64 ms) { *m_now = m_now->addMSecs(ms); }

private:
    std::shared_ptr<QDateTime> m_now;
};

} // namespace varnel
