#pragma once

#include "core/providers/provider_container.h"
#include "features/sync/data/sync_service.h"
#include "features/sync/data/sync_state.h"

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <memory>

namespace varnel {

/// Keeps the `SyncState` the screens read and offers the sync commands. Lives for the whole
/// run: attaches itself to each unlock's engine through the engine's six callbacks, and is the
/// one place where sync failures become visible.
class SyncNotifier : public QObject, public std::enable_shared_from_this<SyncNotifier>
{
    Q_OBJECT
public:
    SyncNotifier(ProviderContainer& container, std::shared_ptr<SecureStorageService> secureStorage);
    ~SyncNotifier() override;

    const SyncState& state() const { return m_state; }

    /// Starts loading the saved state, attaches to the current engine and follows every engine
    /// that replaces it. Called once by the provider.
    void build();
    /// Stops following engines and detaches from the current one.
    void detach();

    /// One full sync. Never fails: a failure becomes activity `error` (or `throttled` for the
    /// server's request limit) with its text in `errorMessage`. Nothing while one runs.
    QCoro::Task<void> syncNow();
    /// Registers this device and switches sync on; never fails (as `syncNow`).
    QCoro::Task<void> enableSync(QString deviceName);
    /// Switches sync off and forgets the cursors; the device stays registered.
    QCoro::Task<void> disableSync();
    /// Recounts the conflicts and waits for the count.
    QCoro::Task<void> refreshConflicts();
    /// Conflict marks changed outside a pass (a save met another device's version): a recount,
    /// fresh conflict ids and a reload of the views, as the engine's report of a change does.
    void conflictsChanged();

    /// Reads the saved state into the state (run by `build`, not awaited).
    QCoro::Task<void> _loadInitialState();

Q_SIGNALS:
    void changed();

private:
    void setState(SyncState next);
    void update(const std::function<void(SyncState&)>& change);
    void attachTo(const std::shared_ptr<SyncService>& engine);
    void followEngine();
    /// The current engine; fails as its provider does while the vault is locked.
    std::shared_ptr<SyncService> engine();
    void signalRefresh();
    void recountDetached();
    void showFailure(const std::exception_ptr& error);

    void _onSyncSuccess();
    void _onTimerPullComplete();
    /// Takes the engine's counts of set-aside items and kept deleted notes.
    void readPassCounts();
    void _onConflictStateChanged();
    void _onQueueError(const std::exception_ptr& error);
    QCoro::Task<void> _refreshConflictCount();

    ProviderContainer& m_container;
    std::shared_ptr<SecureStorageService> m_secureStorage;
    SyncState m_state;
    std::weak_ptr<SyncService> m_attached;
    ProviderSubscription m_engineSubscription;
    bool m_detached = false;
};

/// "Sync limit reached - will continue in a moment".
QString syncThrottledMessage();

/// The notifier of the sync state; built at the first unlock and kept for the run (a vault
/// reset drops it).
extern const ProviderKey<std::shared_ptr<SyncNotifier>> syncStateProvider;

/// Where the sync state tells what a pass changed: the rows a pull wrote, or every row when
/// given none. The start-up wiring defines it (the notes workspace reloads what it names).
extern const ProviderKey<std::function<void(const SyncService::PulledRowIds*)>>
    syncRowsChangedProvider;

} // namespace varnel
