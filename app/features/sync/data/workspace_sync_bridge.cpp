#include "features/sync/data/workspace_sync_bridge.h"

#include "core/utils/exceptions.h"
#include "features/notes/data/note_repository.h"
#include "features/sync/data/sync_notifier.h"

namespace varnel {

LocalWorkspaceSyncBridge::LocalWorkspaceSyncBridge(std::shared_ptr<NoteRepository> repository,
                                                   std::shared_ptr<SyncNotifier> notifier)
    : m_repository(std::move(repository)), m_notifier(std::move(notifier))
{
    if (m_notifier) {
        connect(m_notifier.get(), &SyncNotifier::changed, this, &WorkspaceSyncBridge::stateChanged);
    }
}

SyncState LocalWorkspaceSyncBridge::state() const
{
    return m_notifier ? m_notifier->state() : SyncState{};
}

QCoro::Task<void> LocalWorkspaceSyncBridge::syncNow()
{
    co_return;
}

QCoro::Task<QStringList> LocalWorkspaceSyncBridge::conflictedNoteIds()
{
    auto ids = co_await m_repository->getConflictedNoteIds();
    co_return ids;
}

QCoro::Task<QStringList> LocalWorkspaceSyncBridge::conflictedFolderIds()
{
    auto ids = co_await m_repository->getConflictedFolderIds();
    co_return ids;
}

QCoro::Task<std::optional<FolderEntity>>
LocalWorkspaceSyncBridge::fetchServerFolderForConflict(QString)
{
    co_return std::nullopt;
}

QCoro::Task<void> LocalWorkspaceSyncBridge::resolveFolderConflict(QString, bool)
{
    // The dialog offers no keep button without a server copy, so this is never reached.
    throw StateError(QStringLiteral("Sync is not available"));
    co_return;
}

QCoro::Task<void> LocalWorkspaceSyncBridge::refreshConflicts()
{
    co_return;
}

const ProviderKey<std::shared_ptr<WorkspaceSyncBridge>> workspaceSyncBridgeProvider{
    QStringLiteral("workspaceSyncBridgeProvider"), [](ProviderRef& ref) {
        return std::shared_ptr<WorkspaceSyncBridge>(std::make_shared<LocalWorkspaceSyncBridge>(
            ref.watch(noteRepositoryProvider), ref.read(syncStateProvider)));
    }};

} // namespace varnel
