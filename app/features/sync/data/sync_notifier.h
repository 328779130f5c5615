#pragma once

#include "core/providers/provider_container.h"
#include "features/sync/data/sync_service.h"
#include "features/sync/data/sync_state.h"

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>

namespace varnel {

/// Keeps the `SyncState` the screens read and offers the sync commands.
class SyncNotifier : public QObject, public std::enable_shared_from_this<SyncNotifier>
{
    Q_OBJECT
public:
    SyncNotifier(std::shared_ptr<SyncService> service,
                 std::shared_ptr<SecureStorageService> secureStorage);

    const SyncState& state() const { return m_state; }

    /// Reads the stored sync switch into the state. Keeps the notifier alive until it is done.
    QCoro::Task<void> loadInitialState();
    /// Switches sync on under `deviceName`. Never fails: a failure becomes activity `error` (or
    /// `throttled` for the server's request limit) with its text in `errorMessage`.
    QCoro::Task<void> enableSync(QString deviceName);

Q_SIGNALS:
    void changed();

private:
    void setState(SyncState next);

    std::shared_ptr<SyncService> m_service;
    std::shared_ptr<SecureStorageService> m_secureStorage;
    SyncState m_state;
};

/// "Sync limit reached - will continue in a moment".
QString syncThrottledMessage();

/// The notifier of the sync state; the vault controller reads it at every unlock.
extern const ProviderKey<std::shared_ptr<SyncNotifier>> syncStateProvider;

} // namespace varnel
