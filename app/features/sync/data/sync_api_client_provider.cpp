#include "features/sync/data/sync_api_client_provider.h"

namespace varnel {

const ProviderKey<std::shared_ptr<SyncApiClient>> syncApiClientProvider{
    QStringLiteral("syncApiClientProvider"),
    [](ProviderRef&) { return std::make_shared<SyncApiClient>(); }};

} // namespace varnel
