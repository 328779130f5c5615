#pragma once

#include <QTest>

#include <chrono>
#include <functional>

namespace scrivlet::test {

/// How long a test waits for something that comes by events (a worker's or the loopback
/// server's answer, a dialog going) before it gives up. Not a time the work must fit in: it only
/// stops a test that would otherwise hang, and is far above the slowest wait seen with the
/// sanitizers on a machine loaded beyond its processors.
inline constexpr std::chrono::milliseconds eventWaitLimit{600000};

/// Runs the event loop until `condition` holds; false when `eventWaitLimit` passed first.
inline bool waitUntil(const std::function<bool()>& condition)
{
    return QTest::qWaitFor(condition, int(eventWaitLimit.count()));
}

} // namespace scrivlet::test
