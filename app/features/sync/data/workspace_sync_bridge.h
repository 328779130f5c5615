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

class SyncNotifier;
class SyncService;

/// What the workspace window asks of sync: the sync state for the footer, a sync at once, the
/// ids in conflict for the tree, and the folder conflict's server copy and resolutions.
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

/// The unlocked vault's bridge: the state and commands of the sync state, the conflict id
/// providers, and the engine's folder conflict operations (none and nothing while sync is off).
class EngineWorkspaceSyncBridge : public WorkspaceSyncBridge
{
    Q_OBJECT
public:
    EngineWorkspaceSyncBridge(ProviderContainer& container, std::shared_ptr<SyncService> engine,
                              std::shared_ptr<SyncNotifier> notifier);

    SyncState state() const override;
    QCoro::Task<void> syncNow() override;
    QCoro::Task<QStringList> conflictedNoteIds() override;
    QCoro::Task<QStringList> conflictedFolderIds() override;
    QCoro::Task<std::optional<FolderEntity>> fetchServerFolderForConflict(QString id) override;
    QCoro::Task<void> resolveFolderConflict(QString folderId, bool keepLocal) override;
    QCoro::Task<void> refreshConflicts() override;

private:
    ProviderContainer& m_container;
    std::shared_ptr<SyncService> m_engine;
    std::shared_ptr<SyncNotifier> m_notifier;
};

/// The window's view of sync; rebuilt with the engine of each unlock.
extern const ProviderKey<std::shared_ptr<WorkspaceSyncBridge>> workspaceSyncBridgeProvider;

} // namespace varnel
