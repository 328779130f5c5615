#include "features/sync/data/sync_vault_steps.h"

#include "core/crypto/wiped_bytes.h"
#include "core/providers/settings_file.h"
#include "core/storage/secure_storage_service.h"
#include "core/utils/detached_task.h"
#include "core/utils/exceptions.h"
#include "core/vault_environment.h"
#include "features/sync/data/account_signatures.h"
#include "features/sync/data/sync_api_client_provider.h"
#include "features/sync/data/sync_notifier.h"
#include "features/sync/data/sync_server_config.h"
#include "features/sync/data/sync_service.h"

#include <QLoggingCategory>
#include <QPointer>
#include <QUuid>

#include <sodium.h>

namespace varnel {

namespace {

Q_LOGGING_CATEGORY(lcSyncSteps, "varnel.vault")

QCoro::Task<RestoreResult> restoreDevice(ProviderContainer* container,
                                         std::shared_ptr<Ed25519KeyPair> keyPair,
                                         QString deviceName, QString userId)
{
    const auto client = container->read(syncApiClientProvider);
    auto readingUrl = configuredSyncServerUrl(container->read(settingsFileProvider));
    const QString serverUrl = co_await std::move(readingUrl);
    client->setBaseUrl(serverUrl);

    QByteArray devicePublic(crypto_sign_PUBLICKEYBYTES, '\0');
    SecureKey deviceSecret;
    {
        WipedBytes secret(crypto_sign_SECRETKEYBYTES);
        crypto_sign_keypair(reinterpret_cast<unsigned char*>(devicePublic.data()), secret.data());
        deviceSecret = SecureKey(secret);
    }
    const QString deviceId = QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
    const QString devicePubKey = QString::fromLatin1(devicePublic.toBase64());

    const auto nowSeconds = [container] {
        return container->read(vaultEnvironmentProvider).now() / 1000;
    };
    const DeviceRegistrationExtras extras =
        joinRegistration(userId, deviceId, devicePubKey, keyPair->secretKey, nowSeconds());
    {
        auto registering =
            client->registerDevice(userId, deviceId, devicePubKey, deviceName, extras);
        // The device's own secret key is not needed beyond the registration.
        deviceSecret.dispose();
        co_await std::move(registering);
    }

    auto loggingIn = runLoginExchange(client, userId, deviceId, keyPair, nowSeconds);
    QString token = co_await std::move(loggingIn);
    client->setJwt(token);
    // The client keeps its own copy.
    wipeEveryCopy(token);

    auto fetching = client->fetchSeedWrappedMasterKey();
    const QString seedWrapped = co_await std::move(fetching);
    co_return RestoreResult{deviceId, devicePubKey, seedWrapped};
}

/// A new vault, or one restored, starts sync from the beginning: a cursor, a token or a switch
/// left by the vault whose files were replaced would make the first pull skip what the server
/// holds, or sign in as a device of another account.
QCoro::Task<void> forgetSyncState(ProviderContainer* container)
{
    const QPointer<ProviderContainer> alive(container);
    const auto store = container->read(secureStorageServiceProvider);
    auto clearing = store->clearSyncState();
    co_await std::move(clearing);
    // A vault that went meanwhile has no sync state left to show.
    if (alive) {
        alive->invalidate(syncStateProvider);
    }
}

void stopSync(ProviderContainer& container)
{
    // A lock always completes: a failure here is logged and the lock goes on. Only an engine
    // that exists can be running; none is made just to be stopped.
    auto& provider = container.get(syncServiceProvider);
    if (!provider.hasValue()) {
        return;
    }
    try {
        const auto sync = provider.read();
        sync->authKeyPair = nullptr;
        sync->onLock();
    } catch (const std::exception& e) {
        qCWarning(lcSyncSteps).noquote() << "Stopping sync failed:" << errorText(e);
    } catch (...) {
        qCWarning(lcSyncSteps).noquote() << "Stopping sync failed";
    }
}

} // namespace

void addSyncVaultSteps(VaultFeatureSteps& steps, ProviderContainer& container)
{
    ProviderContainer* c = &container;
    steps.unlocked.push_back([c](const std::shared_ptr<Ed25519KeyPair>& authKeyPair) {
        // The repositories were just rebuilt, so this is a fresh engine; the sync state
        // attaches its callbacks to it before the first pass.
        const auto sync = c->read(syncServiceProvider);
        sync->authKeyPair = authKeyPair;
        (void)c->read(syncStateProvider);
        runDetached(sync->onUnlock(), QStringLiteral("sync on unlock"));
    });
    steps.stopping.push_back([c] { stopSync(*c); });
    steps.reset.push_back([c] {
        c->invalidate(syncStateProvider);
        c->invalidate(syncServiceProvider);
    });
    steps.deleteData.push_back([c] { return forgetSyncState(c); });
    steps.restoreDevice = [c](std::shared_ptr<Ed25519KeyPair> keyPair, QString deviceName,
                              QString userId) {
        return restoreDevice(c, std::move(keyPair), std::move(deviceName), std::move(userId));
    };
}

} // namespace varnel
