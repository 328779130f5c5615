#include "features/sync/data/sync_notifier.h"

#include "core/utils/detached_task.h"
#include "core/utils/exceptions.h"

namespace varnel {

QString syncThrottledMessage()
{
    return QStringLiteral("Sync limit reached - will continue in a moment");
}

SyncNotifier::SyncNotifier(std::shared_ptr<SyncService> service,
                           std::shared_ptr<SecureStorageService> secureStorage)
    : m_service(std::move(service)), m_secureStorage(std::move(secureStorage))
{}

void SyncNotifier::setState(SyncState next)
{
    if (next == m_state) {
        return;
    }
    m_state = std::move(next);
    Q_EMIT changed();
}

QCoro::Task<void> SyncNotifier::loadInitialState()
{
    // Started without awaiting: the provider may drop the notifier while the store answers.
    const auto keepAlive = shared_from_this();
    auto reading = m_secureStorage->isSyncEnabled();
    const bool enabled = co_await std::move(reading);
    SyncState next = m_state;
    next.isEnabled = enabled;
    setState(std::move(next));
}

QCoro::Task<void> SyncNotifier::enableSync(QString deviceName)
{
    const auto keepAlive = shared_from_this();
    SyncState running = m_state;
    running.activity = SyncActivityStatus::running;
    running.errorMessage.reset();
    setState(std::move(running));
    std::optional<SyncState> failed;
    try {
        auto enabling = m_service->registerAndEnable(deviceName);
        co_await std::move(enabling);
    } catch (const SyncApiException& e) {
        failed = m_state;
        if (e.statusCode() == 429) {
            failed->activity = SyncActivityStatus::throttled;
            failed->errorMessage = syncThrottledMessage();
        } else {
            failed->activity = SyncActivityStatus::error;
            failed->errorMessage = errorText(e);
        }
    } catch (const std::exception& e) {
        failed = m_state;
        failed->activity = SyncActivityStatus::error;
        failed->errorMessage = errorText(e);
    }
    if (failed) {
        setState(*failed);
        co_return;
    }
    SyncState done = m_state;
    done.isEnabled = true;
    done.activity = SyncActivityStatus::idle;
    setState(std::move(done));
}

const ProviderKey<std::shared_ptr<SyncNotifier>> syncStateProvider{
    QStringLiteral("syncStateProvider"), [](ProviderRef& ref) {
        auto notifier = std::make_shared<SyncNotifier>(ref.read(syncServiceProvider),
                                                       ref.read(secureStorageServiceProvider));
        runDetached(notifier->loadInitialState(), QStringLiteral("sync state load"));
        return notifier;
    }};

} // namespace varnel
