/*
 * Answers the secure-store calls from one in-memory map, with no await and no error path.
 */
#include "core/storage/in_memory_secure_storage_backend.h"

namespace varnel {

QCoro::Task<std::optional<QString>> InMemorySecureStorageBackend::read(QString key)
{
    // One lookup tells a missing key, given as nullopt, from a stored empty string.
    const auto it = m_entries.constFind(key);
    if (it == m_entries.constEnd()) {
        co_return std::nullopt;
    }
    co_return *it;
}

QCoro::Task<void> InMemorySecureStorageBackend::write(QString key, QString value)
{
    m_entries.insert(key, value);
    co_return;
}

QCoro::Task<void> InMemorySecureStorageBackend::remove(QString key)
{
    m_entries.remove(key);
    co_return;
}

QCoro::Task<void> InMemorySecureStorageBackend::removeAll(QStringList knownKeys)
{
    // Entries whose keys are missing from the list go too.
    Q_UNUSED(knownKeys);
    m_entries.clear();
    co_return;
}

} // namespace varnel
