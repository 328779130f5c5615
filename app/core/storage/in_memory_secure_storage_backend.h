#pragma once

#include "core/storage/secure_storage_backend.h"

#include <QMap>

namespace varnel {

/// A secure-store backend that keeps its entries in memory, for tests and tools.
class InMemorySecureStorageBackend : public SecureStorageBackend
{
public:
    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<void> write(QString key, QString value) override;
    QCoro::Task<void> remove(QString key) override;
    QCoro::Task<void> removeAll(QStringList knownKeys) override;

    /// The stored entries, for inspection.
    const QMap<QString, QString>& entries() const { return m_entries; }

private:
    QMap<QString, QString> m_entries;
};

} // namespace varnel
