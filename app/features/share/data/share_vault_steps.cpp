/*
 * Ties the share records to the vault's life. At unlock it arms a one-time refresh for the sync
 * engine's next login, at stopping it disarms that refresh, and when data is deleted it resets the
 * local records. The unlocked and stopping steps work on one connection handle, held by shared
 * pointer because the steps outlive the function that adds them.
 */
#include "features/share/data/share_vault_steps.h"

#include "core/utils/detached_task.h"
#include "features/share/data/share_controller.h"
#include "features/share/data/share_metadata_notifier.h"
#include "features/sync/data/sync_service.h"

#include <QMetaObject>

namespace varnel {

namespace {

QCoro::Task<void> clearShareRecords(ProviderContainer* container)
{
    const auto shares = container->read(shareMetadataProvider);
    auto clearing = shares->reset();
    co_await std::move(clearing);
}

} // namespace

void addShareVaultSteps(VaultFeatureSteps& steps, ProviderContainer& container)
{
    ProviderContainer* c = &container;
    // The share refresh waiting for this unlock's first login.
    auto refresh = std::make_shared<QMetaObject::Connection>();
    steps.unlocked.push_back([c, refresh](const std::shared_ptr<Ed25519KeyPair>&) {
        // The share list needs the engine's token: refresh once, at this unlock's first login.
        const auto sync = c->read(syncServiceProvider);
        // A second unlock before a login would otherwise leave two connections and refresh twice.
        QObject::disconnect(*refresh);
        *refresh = QObject::connect(
            sync.get(), &SyncService::loggedIn, sync.get(),
            [c] {
                runDetached(refreshShareRecordsFromServer(*c), QStringLiteral("share refresh"));
            },
            Qt::SingleShotConnection);
    });
    steps.stopping.push_back([refresh] { QObject::disconnect(*refresh); });
    steps.deleteData.push_back([c] { return clearShareRecords(c); });
}

} // namespace varnel
