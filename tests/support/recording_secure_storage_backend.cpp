/*
 * Wraps the in-memory store so that tests can see and steer the timing of its operations. An
 * operation first awaits begin, which logs, counts, may hold and may throw, then does the real
 * work and calls end to lower the running count.
 */
#include "recording_secure_storage_backend.h"

#include "core/utils/exceptions.h"

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotimer.h>

#include <chrono>
#include <utility>

namespace varnel::test {

QCoro::Task<void> RecordingSecureStorageBackend::begin(QString entry, QString key)
{
    m_log.append(entry);
    ++m_running;
    m_maxConcurrent = std::max(m_maxConcurrent, m_running);
    if (m_holdNext) {
        m_holdNext = false;
        m_hold = std::make_shared<QPromise<void>>();
        m_hold->start();
        QFuture<void> released = m_hold->future();
        co_await released;
    }
    // Finish on a later turn of the event loop, as a platform store does.
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    // Checked after the waits, so a key marked while the operation is held still fails. The caller
    // does not reach its own end() when this throws, so the count is lowered here.
    if (m_failing.contains(key)) {
        end();
        throw VarnelException(QStringLiteral("Secure storage failed for ") + key);
    }
}

void RecordingSecureStorageBackend::release()
{
    // m_hold is emptied before finish, so isHolding is already false when the waiter resumes.
    // Without a held operation nothing happens.
    if (const auto hold = std::exchange(m_hold, nullptr)) {
        hold->finish();
    }
}

void RecordingSecureStorageBackend::put(const QString& key, const QString& value)
{
    auto task = InMemorySecureStorageBackend::write(key, value);
    Q_UNUSED(task);
}

QCoro::Task<std::optional<QString>> RecordingSecureStorageBackend::read(QString key)
{
    co_await begin(QStringLiteral("read ") + key, key);
    auto value = co_await InMemorySecureStorageBackend::read(key);
    end();
    co_return value;
}

QCoro::Task<void> RecordingSecureStorageBackend::write(QString key, QString value)
{
    co_await begin(QStringLiteral("write %1=%2").arg(key, value), key);
    co_await InMemorySecureStorageBackend::write(key, value);
    end();
}

QCoro::Task<void> RecordingSecureStorageBackend::remove(QString key)
{
    co_await begin(QStringLiteral("delete ") + key, key);
    co_await InMemorySecureStorageBackend::remove(key);
    end();
}

QCoro::Task<void> RecordingSecureStorageBackend::removeAll(QStringList knownKeys)
{
    // The base class's removeAll runs instead, and no deleteAll entry is logged on this path.
    if (m_deleteByName) {
        co_await SecureStorageBackend::removeAll(knownKeys);
        co_return;
    }
    co_await begin(QStringLiteral("deleteAll"), QString());
    co_await InMemorySecureStorageBackend::removeAll(knownKeys);
    end();
}

} // namespace varnel::test
