#pragma once

#include "core/providers/provider_container.h"
#include "features/sync/data/sync_api_client.h"

#include <chrono>
#include <memory>

namespace varnel {

/// How long a request of the shared client may transfer nothing before it fails.
inline constexpr std::chrono::milliseconds syncTransferTimeout{30000};
/// How long any request of the shared client may take as a whole.
inline constexpr std::chrono::milliseconds syncRequestDeadline{300000};
/// The largest answer the shared client reads whole: well above any answer but a pull's, well
/// below what would exhaust the memory.
inline constexpr qint64 syncMaxAnswerBytes = qint64(256) * 1024 * 1024;
/// The largest pull answer it takes. A pull is read as it arrives, a group of entries at a time,
/// so its size is not what bounds the memory: this only refuses what no vault can be.
inline constexpr qint64 syncMaxPullAnswerBytes = qint64(16) * 1024 * 1024 * 1024;

/// The one account-server client of the process, shared by the sync engine, the share service
/// and the restore flow. Depends on nothing.
extern const ProviderKey<std::shared_ptr<SyncApiClient>> syncApiClientProvider;

} // namespace varnel
