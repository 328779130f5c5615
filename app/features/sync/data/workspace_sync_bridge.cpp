/*
 * Connects the workspace to sync by passing its calls on to the notifier, the engine and the
 * conflict id providers. State, manual passes and conflict refreshes go through the notifier,
 * whose change signal the bridge repeats; folder conflicts go straight to the engine.
 */
#include "features/sync/data/workspace_sync_bridge.h"

#include "features/sync/data/sync_conflict_providers.h"
#include "features/sync/data/sync_notifier.h"
#include "features/sync/data/sync_service.h"

namespace varnel {

namespace {

/// Reads the ids afresh: the provider is invalidated first, so a tree load never shows the
/// marks of an earlier count.
QCoro::Task<QStringList> freshIds(ProviderContainer& container,
                                  const ProviderKey<ConflictIds>& provider)
{
    container.invalidate(provider);
    const ConflictIds future = container.read(provider);
    const QSet<QString> ids = co_await future->result();
    // A set has no defined order, so callers cannot rely on the order of this list.
    co_return QStringList(ids.begin(), ids.end());
}

} // namespace

EngineWorkspaceSyncBridge::EngineWorkspaceSyncBridge(ProviderContainer& container,
                                                     std::shared_ptr<SyncService> engine,
                                                     std::shared_ptr<SyncNotifier> notifier)
    : m_container(container), m_engine(std::move(engine)), m_notifier(std::move(notifier))
{
    // With the bridge as receiver, Qt drops the connection when the bridge is destroyed, even if
    // the notifier lives on.
    connect(m_notifier.get(), &SyncNotifier::changed, this, &WorkspaceSyncBridge::stateChanged);
}

SyncState EngineWorkspaceSyncBridge::state() const
{
    return m_notifier->state();
}

QCoro::Task<void> EngineWorkspaceSyncBridge::syncNow()
{
    // The copy lives in the coroutine frame and keeps the notifier alive until the pass ends, even
    // if the bridge goes while this is suspended.
    const auto notifier = m_notifier;
    co_await notifier->syncNow();
}

QCoro::Task<QStringList> EngineWorkspaceSyncBridge::conflictedNoteIds()
{
    // The returned task holds a reference to the container, so the container must outlive it; the
    // bridge need not.
    return freshIds(m_container, conflictedNoteIdsProvider);
}

QCoro::Task<QStringList> EngineWorkspaceSyncBridge::conflictedFolderIds()
{
    return freshIds(m_container, conflictedFolderIdsProvider);
}

QCoro::Task<std::optional<FolderEntity>>
EngineWorkspaceSyncBridge::fetchServerFolderForConflict(QString id)
{
    const auto engine = m_engine;
    auto folder = co_await engine->fetchServerFolderForConflict(id);
    co_return folder;
}

// The id is taken by value so that it stays valid across the await.
QCoro::Task<void> EngineWorkspaceSyncBridge::resolveFolderConflict(QString folderId, bool keepLocal)
{
    const auto engine = m_engine;
    if (keepLocal) {
        co_await engine->resolveFolderConflictKeepLocal(folderId);
    } else {
        co_await engine->resolveFolderConflictKeepServer(folderId);
    }
}

QCoro::Task<void> EngineWorkspaceSyncBridge::refreshConflicts()
{
    const auto notifier = m_notifier;
    co_await notifier->refreshConflicts();
}

const ProviderKey<std::shared_ptr<WorkspaceSyncBridge>> workspaceSyncBridgeProvider{
    QStringLiteral("workspaceSyncBridgeProvider"), [](ProviderRef& ref) {
        return std::shared_ptr<WorkspaceSyncBridge>(std::make_shared<EngineWorkspaceSyncBridge>(
            ref.container(), ref.watch(syncServiceProvider), ref.watch(syncStateProvider)));
    }};

} // namespace varnel
