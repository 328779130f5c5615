#pragma once

#include "core/providers/provider_container.h"
#include "core/providers/settings_file.h"
#include "features/sync/data/shared_note_info.h"
#include "features/sync/data/sync_api_client.h"

#include <qcoro/qcorotask.h>

#include <memory>
#include <vector>

namespace varnel {

/// The public-share calls of the account server.
class ShareService
{
public:
    ShareService(std::shared_ptr<SyncApiClient> client, std::shared_ptr<SettingsFile> settings);

    /// Every share of the account (revoked ones included), on the configured server.
    QCoro::Task<std::vector<SharedNoteInfo>> listShares();

private:
    QCoro::Task<void> useConfiguredServer();

    std::shared_ptr<SyncApiClient> m_client;
    std::shared_ptr<SettingsFile> m_settings;
};

extern const ProviderKey<std::shared_ptr<ShareService>> shareServiceProvider;

} // namespace varnel
