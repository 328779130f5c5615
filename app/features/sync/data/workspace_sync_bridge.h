#pragma once

#include "core/providers/provider_container.h"
#include "features/notes/domain/folder_entity.h"
#include "features/sync/data/sync_state.h"

#include <QObject>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace varnel {

class NoteRepository;
class SyncNotifier;

/// What the workspace window asks of sync: the sync state for the footer, a sync at once, the
/// ids in conflict for the tree, and the folder conflict's server copy and resolutions. The
/// sync engine implements it; until then `LocalWorkspaceSyncBridge` answers from the sync
/// state and the note store, as sync switched off does.
class WorkspaceSyncBridge : public QObject
{
    Q_OBJECT
public:
    virtual SyncState state() const = 0;
    /// A sync pass at once; ignored while one runs. Never fails.
    virtual QCoro::Task<void> syncNow() = 0;
    virtual QCoro::Task<QStringList> conflictedNoteIds() = 0;
    virtual QCoro::Task<QStringList> conflictedFolderIds() = 0;
    /// The server's copy of a folder in conflict; none while sync is off.
    virtual QCoro::Task<std::optional<FolderEntity>> fetchServerFolderForConflict(QString id) = 0;
    /// Keep Local or Keep Server.
    virtual QCoro::Task<void> resolveFolderConflict(QString folderId, bool keepLocal) = 0;
    /// Counts the conflicts of the sync state again.
    virtual QCoro::Task<void> refreshConflicts() = 0;

Q_SIGNALS:
    void stateChanged();
};

/// Sync as it stands without the engine: the state of `syncStateProvider`, conflict ids from
/// the store, no server copy, and no way to resolve.
class LocalWorkspaceSyncBridge : public WorkspaceSyncBridge
{
    Q_OBJECT
public:
    LocalWorkspaceSyncBridge(std::shared_ptr<NoteRepository> repository,
                             std::shared_ptr<SyncNotifier> notifier);

    SyncState state() const override;
    QCoro::Task<void> syncNow() override;
    QCoro::Task<QStringList> conflictedNoteIds() override;
    QCoro::Task<QStringList> conflictedFolderIds() override;
    QCoro::Task<std::optional<FolderEntity>> fetchServerFolderForConflict(QString id) override;
    QCoro::Task<void> resolveFolderConflict(QString folderId, bool keepLocal) override;
    QCoro::Task<void> refreshConflicts() override;

private:
    std::shared_ptr<NoteRepository> m_repository;
    std::shared_ptr<SyncNotifier> m_notifier;
};

/// The window's view of sync; rebuilt with the repository of each unlock.
extern const ProviderKey<std::shared_ptr<WorkspaceSyncBridge>> workspaceSyncBridgeProvider;

} // namespace varnel
