#pragma once

#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <optional>

namespace varnel {

/// The platform store behind `SecureStorageService`: small text values under text keys, per
/// user. Reading a key never stored gives none; deleting an absent key succeeds.
class SecureStorageBackend
{
public:
    virtual ~SecureStorageBackend() = default;

    virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
    virtual QCoro::Task<void> write(QString key, QString value) = 0;
    virtual QCoro::Task<void> remove(QString key) = 0;
    /// Removes every entry of the application. This default, for a store that cannot list its
    /// entries, deletes each of `knownKeys` (the only names the application ever writes): a
    /// failed deletion does not stop the others, and the first failure is raised at the end.
    virtual QCoro::Task<void> removeAll(QStringList knownKeys);
};

} // namespace varnel
