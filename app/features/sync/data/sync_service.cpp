#include "features/sync/data/sync_service.h"

#include "core/utils/detached_task.h"
#include "core/utils/exceptions.h"
#include "features/sync/data/account_signatures.h"
#include "features/sync/data/sync_api_client_provider.h"
#include "features/sync/data/sync_server_config.h"

#include <QDateTime>
#include <QDebug>

namespace varnel {

SyncService::SyncService(std::shared_ptr<SyncApiClient> client,
                         std::shared_ptr<SecureStorageService> secureStorage,
                         std::shared_ptr<SettingsFile> settings, std::function<qint64()> nowMs)
    : m_client(std::move(client)), m_secureStorage(std::move(secureStorage)),
      m_settings(std::move(settings)), m_nowMs(std::move(nowMs))
{}

void SyncService::setAuthKeyPair(std::shared_ptr<Ed25519KeyPair> keyPair)
{
    m_authKeyPair = std::move(keyPair);
}

void SyncService::setBusy(bool busy)
{
    if (m_busy != busy) {
        m_busy = busy;
        Q_EMIT busyChanged(busy);
    }
}

qint64 SyncService::nowSeconds() const
{
    const qint64 ms = m_nowMs ? m_nowMs() : QDateTime::currentMSecsSinceEpoch();
    return ms / 1000;
}

QCoro::Task<void> SyncService::useConfiguredServer()
{
    auto reading = configuredSyncServerUrl(m_settings);
    const QString url = co_await std::move(reading);
    if (url.isEmpty()) {
        throw VarnelException(noSyncServerMessage());
    }
    m_client->setBaseUrl(url);
}

QCoro::Task<void> SyncService::onUnlock()
{
    auto checking = m_secureStorage->isSyncEnabled();
    const bool enabled = co_await std::move(checking);
    if (!enabled) {
        co_return;
    }
    setBusy(true);
    try {
        auto configuring = useConfiguredServer();
        co_await std::move(configuring);
        auto readingToken = m_secureStorage->getJwt();
        const auto stored = co_await std::move(readingToken);
        if (stored.has_value() && !stored->isEmpty()) {
            m_client->setJwt(*stored);
        } else {
            auto loggingIn = authenticate();
            co_await std::move(loggingIn);
        }
    } catch (const std::exception& e) {
        // Error texts of this path carry no secrets: messages and server statuses only.
        qDebug().noquote() << QStringLiteral("Sync on unlock failed: ") + errorText(e);
    }
    setBusy(false);
}

void SyncService::onLock()
{
    m_client->setJwt(std::nullopt);
    runDetached(m_secureStorage->clearJwt(), QStringLiteral("forget the sync token"));
    setBusy(false);
}

QCoro::Task<void> SyncService::triggerPull()
{
    auto checking = m_secureStorage->isSyncEnabled();
    const bool enabled = co_await std::move(checking);
    if (!enabled) {
        co_return;
    }
}

QCoro::Task<void> SyncService::registerAndEnable(QString deviceName)
{
    Q_UNUSED(deviceName);
    auto configuring = useConfiguredServer();
    co_await std::move(configuring);
    throw UnimplementedError(QStringLiteral("Switching sync on is not available yet"));
}

QCoro::Task<void> SyncService::authenticate()
{
    const auto keyPair = m_authKeyPair;
    if (!keyPair) {
        throw StateError(QStringLiteral("No authentication key available"));
    }
    auto readingUser = m_secureStorage->getUserId();
    const auto userId = co_await std::move(readingUser);
    auto readingDevice = m_secureStorage->getDeviceId();
    const auto deviceId = co_await std::move(readingDevice);
    if (!userId.has_value() || !deviceId.has_value()) {
        throw StateError(QStringLiteral("This device is not registered for sync"));
    }
    auto loggingIn =
        runLoginExchange(m_client, *userId, *deviceId, keyPair, [this] { return nowSeconds(); });
    const QString token = co_await std::move(loggingIn);
    m_client->setJwt(token);
    auto storing = m_secureStorage->storeJwt(token);
    co_await std::move(storing);
}

QCoro::Task<QByteArray> SyncService::_fetchImageFromServer(QString imageId)
{
    if (!m_client->jwt().has_value()) {
        auto loggingIn = authenticate();
        co_await std::move(loggingIn);
    }
    auto downloading = m_client->downloadImage(imageId);
    auto bytes = co_await std::move(downloading);
    co_return bytes;
}

const ProviderKey<std::shared_ptr<SyncService>> syncServiceProvider{
    QStringLiteral("syncServiceProvider"), [](ProviderRef& ref) {
        return std::make_shared<SyncService>(ref.read(syncApiClientProvider),
                                             ref.read(secureStorageServiceProvider),
                                             ref.read(settingsFileProvider));
    }};

} // namespace varnel
