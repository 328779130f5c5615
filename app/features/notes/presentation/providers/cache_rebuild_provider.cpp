/*
 * Asks the vault maintenance whether the search cache is incomplete and, if so, rebuilds it while
 * publishing progress. The state lives in cacheRebuildProvider, so state() and the publishing
 * steps share it through the container. It goes from idle to rebuilding and back to idle, on
 * success or on a caught exception.
 */
#include "features/notes/presentation/providers/cache_rebuild_provider.h"

#include "core/utils/exceptions.h"
#include "features/notes/data/vault_maintenance.h"

#include <QDebug>
#include <QPointer>

namespace varnel {

CacheRebuildNotifier::CacheRebuildNotifier(ProviderContainer& container) : m_container(container) {}

const CacheRebuildState& CacheRebuildNotifier::state() const
{
    return m_container.read(cacheRebuildProvider);
}

QCoro::Task<void> CacheRebuildNotifier::rebuildIfNeeded()
{
    // The container outlives every task it starts; the notifier object may not.
    QPointer<ProviderContainer> container = &m_container;
    // Holds its own guarded pointer instead of `this`, so progress can still be published after
    // the notifier is gone.
    auto publish = [container](CacheRebuildState next) {
        if (container) {
            container->get(cacheRebuildProvider).set(next);
        }
    };
    try {
        // The last use of a member: after the first co_await the notifier may no longer exist.
        const auto maintenance = m_container.read(vaultMaintenanceProvider);
        const bool incomplete = co_await maintenance->searchCacheIncomplete();
        if (!incomplete) {
            co_return;
        }
        publish({true, 0, 0});
        VaultMaintenance::ProgressCallback onProgress = [publish](int processed, int total) {
            publish({true, processed, total});
        };
        auto rebuild = maintenance->rebuildSearchCache(onProgress);
        co_await std::move(rebuild);
        publish({false, 0, 0});
    } catch (const std::exception& e) {
        qDebug().noquote() << QStringLiteral("Cache rebuild failed: ") + errorText(e);
        // Without this the state would stay at rebuilding after a failure.
        publish({false, 0, 0});
    }
}

const ProviderKey<CacheRebuildState> cacheRebuildProvider{
    QStringLiteral("cacheRebuildProvider"), [](ProviderRef&) { return CacheRebuildState(); }};

} // namespace varnel
