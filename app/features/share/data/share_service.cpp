#include "features/share/data/share_service.h"

#include "features/sync/data/sync_api_client_provider.h"
#include "features/sync/data/sync_server_config.h"

namespace varnel {

ShareService::ShareService(std::shared_ptr<SyncApiClient> client,
                           std::shared_ptr<SettingsFile> settings)
    : m_client(std::move(client)), m_settings(std::move(settings))
{}

QCoro::Task<void> ShareService::useConfiguredServer()
{
    auto reading = configuredSyncServerUrl(m_settings);
    const QString url = co_await std::move(reading);
    m_client->setBaseUrl(url);
}

QCoro::Task<std::vector<SharedNoteInfo>> ShareService::listShares()
{
    auto configuring = useConfiguredServer();
    co_await std::move(configuring);
    auto listing = m_client->listShares();
    auto shares = co_await std::move(listing);
    co_return shares;
}

const ProviderKey<std::shared_ptr<ShareService>> shareServiceProvider{
    QStringLiteral("shareServiceProvider"), [](ProviderRef& ref) {
        return std::make_shared<ShareService>(ref.read(syncApiClientProvider),
                                              ref.read(settingsFileProvider));
    }};

} // namespace varnel
