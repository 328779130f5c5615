#pragma once

#include "core/crypto/sodium_library.h"
#include "core/providers/provider_container.h"
#include "core/utils/async.h"
#include "core/utils/exceptions.h"
#include "qt_printers.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace varnel::test {

/// Runs a task to its end on the test's event loop and gives its result (or rethrows).
template <typename T> T await(QCoro::Task<T>&& task)
{
    return blockingWait(std::move(task));
}
inline void await(QCoro::Task<void>&& task)
{
    blockingWait(std::move(task));
}

/// How long a test waits for something that comes by events (a screen's change, a worker's or
/// the loopback server's answer, a child process) before it gives up. Not a time the work must
/// fit in: it only stops a test that would otherwise hang, and is far above the slowest wait
/// seen with the sanitizers on a machine loaded beyond its processors.
inline constexpr std::chrono::milliseconds eventWaitLimit{600000};

/// Runs the event loop until `condition` holds; false when `eventWaitLimit` passed first.
bool waitUntil(const std::function<bool()>& condition);

/// Runs a few turns of the event loop: queued calls, deferred deletes and the work they post.
inline void settleEvents()
{
    for (int i = 0; i < 4; ++i) {
        QCoreApplication::processEvents();
    }
}

/// The text form of what the task throws, or "no failure".
template <typename T> QString failureOf(QCoro::Task<T>&& task)
{
    try {
        await(std::move(task));
    } catch (const std::exception& e) {
        return errorText(e);
    }
    return QStringLiteral("no failure");
}

/// A provider container with the start-up overrides every test needs.
std::unique_ptr<ProviderContainer> makeTestContainer();

/// A temporary data root, removed with the object.
class TempVaultDir
{
public:
    TempVaultDir();
    QString path() const { return m_dir.path(); }
    QString filePath(const QString& name) const { return m_dir.filePath(name); }

private:
    QTemporaryDir m_dir;
};

} // namespace varnel::test
