#pragma once

#include "core/crypto/secure_key.h"
#include "core/providers/provider_container.h"
#include "core/providers/settings_file.h"
#include "core/storage/secure_storage_service.h"
#include "features/sync/data/sync_api_client.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

namespace varnel {

/// The sync engine of the process: logs in with the account key, keeps the access token and
/// follows the vault's unlock and lock. Passes run one after another on its queue.
class SyncService : public QObject
{
    Q_OBJECT
public:
    SyncService(std::shared_ptr<SyncApiClient> client,
                std::shared_ptr<SecureStorageService> secureStorage,
                std::shared_ptr<SettingsFile> settings, std::function<qint64()> nowMs = {});

    /// The account key pair that signs logins; set by the vault controller while unlocked.
    const std::shared_ptr<Ed25519KeyPair>& authKeyPair() const { return m_authKeyPair; }
    void setAuthKeyPair(std::shared_ptr<Ed25519KeyPair> keyPair);

    bool isBusy() const { return m_busy; }

    /// Nothing while sync is off. Otherwise points the client at the configured server and
    /// logs in unless a stored token is there. Never fails: failures become a debug line.
    QCoro::Task<void> onUnlock();
    /// Forgets the token (also the stored one, without waiting) and ends the busy state.
    void onLock();
    /// Queues one pull; nothing while sync is off.
    QCoro::Task<void> triggerPull();
    /// Switches sync on for this device under `deviceName`.
    QCoro::Task<void> registerAndEnable(QString deviceName);

    /// The login exchange with the account key; stores the token in the client and the store.
    QCoro::Task<void> authenticate();
    /// The image file as the server keeps it (logs in first when there is no token).
    QCoro::Task<QByteArray> _fetchImageFromServer(QString imageId);

Q_SIGNALS:
    void busyChanged(bool busy);
    /// A login succeeded and the client holds a token; what needs the server at unlock
    /// (the share refresh) starts from here.
    void loggedIn();

private:
    QCoro::Task<void> useConfiguredServer();
    void setBusy(bool busy);
    qint64 nowSeconds() const;

    std::shared_ptr<SyncApiClient> m_client;
    std::shared_ptr<SecureStorageService> m_secureStorage;
    std::shared_ptr<SettingsFile> m_settings;
    std::function<qint64()> m_nowMs;
    std::shared_ptr<Ed25519KeyPair> m_authKeyPair;
    bool m_busy = false;
};

/// The one sync engine; the vault reset invalidates it so the next read builds a fresh one.
extern const ProviderKey<std::shared_ptr<SyncService>> syncServiceProvider;

} // namespace varnel
