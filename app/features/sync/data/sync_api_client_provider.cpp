#include "features/sync/data/sync_api_client_provider.h"

namespace varnel {

const ProviderKey<std::shared_ptr<SyncApiClient>> syncApiClientProvider{
    QStringLiteral("syncApiClientProvider"), [](ProviderRef&) {
        auto client = std::make_shared<SyncApiClient>();
        // With one serial queue for every pass, a request that stalls would hold back all sync
        // until a restart; a stalled transfer fails as a lost connection instead.
        client->setTransferTimeout(syncTransferTimeout);
        client->setDeadline(syncRequestDeadline, realWaitSource());
        client->setMaxAnswerBytes(syncMaxAnswerBytes);
        client->setMaxPullAnswerBytes(syncMaxPullAnswerBytes);
        return client;
    }};

} // namespace varnel
