// The features' wiring at start-up: what the core declares and the features fill. The vault
// controller, the application state and the sync state reach the features only through these
// providers; this file is the one place that names them together.

#include "core/app_state.h"
#include "core/utils/detached_task.h"
#include "core/vault_feature_steps.h"
#include "features/notes/presentation/providers/cache_rebuild_provider.h"
#include "features/notes/presentation/providers/notes_vault_steps.h"
#include "features/notes/presentation/providers/workspace.h"
#include "features/share/data/share_vault_steps.h"
#include "features/sync/data/sync_notifier.h"
#include "features/sync/data/sync_vault_steps.h"

namespace varnel {

namespace {

QCoro::Task<void> runSearchIndexCheck(std::shared_ptr<CacheRebuildNotifier> notifier)
{
    auto rebuilding = notifier->rebuildIfNeeded();
    co_await std::move(rebuilding);
}

} // namespace

const ProviderKey<std::shared_ptr<VaultFeatureSteps>> vaultFeatureStepsProvider{
    QStringLiteral("vaultFeatureStepsProvider"), [](ProviderRef& ref) {
        auto steps = std::make_shared<VaultFeatureSteps>();
        // In the features' order: what an unlock starts later stops earlier.
        addNotesVaultSteps(*steps, ref.container());
        addSyncVaultSteps(*steps, ref.container());
        addShareVaultSteps(*steps, ref.container());
        return steps;
    }};

const ProviderKey<std::function<void()>> searchIndexCheckProvider{
    QStringLiteral("searchIndexCheckProvider"), [](ProviderRef& ref) {
        ProviderContainer* container = &ref.container();
        return std::function<void()>([container] {
            runDetached(runSearchIndexCheck(std::make_shared<CacheRebuildNotifier>(*container)),
                        QStringLiteral("search index check"));
        });
    }};

const ProviderKey<std::function<void(const SyncService::PulledRowIds*)>> syncRowsChangedProvider{
    QStringLiteral("syncRowsChangedProvider"), [](ProviderRef& ref) {
        ProviderContainer* container = &ref.container();
        return std::function<void(const SyncService::PulledRowIds*)>(
            [container](const SyncService::PulledRowIds* rows) {
                if (rows == nullptr) {
                    Workspace(*container).signalRefresh();
                    return;
                }
                Workspace(*container)
                    .signalRowsChanged(
                        RefreshScope{.noteIds = rows->noteIds, .folderIds = rows->folderIds});
            });
    }};

} // namespace varnel
