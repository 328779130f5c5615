#pragma once

#include "core/storage/in_memory_secure_storage_backend.h"

#include <QPromise>
#include <QSet>
#include <QStringList>

#include <memory>

namespace varnel::test {

/// An in-memory secure store that records every operation in the order it ran, finishes each
/// one on a later event-loop turn (so overlapping operations would show), counts how many ran
/// at once, and fails the operations on keys marked as failing.
class RecordingSecureStorageBackend : public InMemorySecureStorageBackend
{
public:
    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<void> write(QString key, QString value) override;
    QCoro::Task<void> remove(QString key) override;
    QCoro::Task<void> removeAll(QStringList knownKeys) override;

    /// Operations as "read k", "write k=v", "delete k", "deleteAll", in the order they began.
    const QStringList& log() const { return m_log; }
    void clearLog() { m_log.clear(); }
    /// The most operations that were running at one time.
    int maxConcurrent() const { return m_maxConcurrent; }
    /// Every later operation on `key` fails with a VarnelException.
    void failOn(const QString& key) { m_failing.insert(key); }
    void stopFailing() { m_failing.clear(); }
    /// Stores a raw value without logging (to prepare malformed entries).
    void put(const QString& key, const QString& value);
    /// Makes `removeAll` delete name by name, as a store that cannot list its entries does.
    void deleteByName() { m_deleteByName = true; }
    /// The next operation, once begun, waits until `release`.
    void holdNext() { m_holdNext = true; }
    /// An operation waits for `release`.
    bool isHolding() const { return m_hold != nullptr; }
    void release();

private:
    QCoro::Task<void> begin(QString entry, QString key);
    void end() { --m_running; }

    QStringList m_log;
    QSet<QString> m_failing;
    int m_running = 0;
    int m_maxConcurrent = 0;
    bool m_deleteByName = false;
    bool m_holdNext = false;
    std::shared_ptr<QPromise<void>> m_hold;
};

} // namespace varnel::test
