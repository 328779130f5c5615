#pragma once

#include "core/providers/provider_container.h"
#include "features/sync/data/sync_api_client.h"

#include <memory>

namespace varnel {

/// The one account-server client of the process, shared by the sync engine, the share service
/// and the restore flow. Depends on nothing.
extern const ProviderKey<std::shared_ptr<SyncApiClient>> syncApiClientProvider;

} // namespace varnel
