/*
 * Keeps one SyncState in step with the secure store and the current sync engine. Commands reach
 * the engine through engine(), and the engine reports back through the callbacks that attachTo
 * installs; both change the state through setState, which signals only a real difference. A
 * shared_ptr must own the object before build runs, because the coroutines and callbacks rely on
 * shared_from_this and weak_from_this. Once detach has run the container is off limits, which
 * m_detached and the cancelled subscription enforce.
 */
#include "features/sync/data/sync_notifier.h"

#include "core/utils/detached_task.h"
#include "core/utils/exceptions.h"
#include "features/sync/data/sync_conflict_providers.h"
#include "features/sync/data/sync_log.h"

namespace varnel {

namespace {

// Rethrowing is the way to learn the type inside an exception_ptr; the pointer must not be null.
bool isStoppedSync(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const SyncStoppedError&) {
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace

QString syncThrottledMessage()
{
    return QStringLiteral("Sync limit reached - will continue in a moment");
}

SyncNotifier::SyncNotifier(ProviderContainer& container,
                           std::shared_ptr<SecureStorageService> secureStorage)
    : m_container(container), m_secureStorage(std::move(secureStorage))
{}

SyncNotifier::~SyncNotifier()
{
    detach();
}

void SyncNotifier::setState(SyncState next)
{
    // An equal state is dropped here, so callers may update freely without waking listeners. The
    // new value is in place before the signal, so a slot reads the current state.
    if (next == m_state) {
        return;
    }
    m_state = std::move(next);
    Q_EMIT changed();
}

void SyncNotifier::update(const std::function<void(SyncState&)>& change)
{
    // The change works on a copy, so several fields set in one call reach listeners as a single
    // signal, and setState can still compare old with new.
    SyncState next = m_state;
    change(next);
    setState(std::move(next));
}

void SyncNotifier::build()
{
    // The load runs on its own while the engine is attached. The direct followEngine call takes an
    // engine that already exists; the subscription after it covers later replacements.
    runDetached(_loadInitialState(), QStringLiteral("sync state load"));
    followEngine();
    m_engineSubscription =
        listen(m_container, syncServiceProvider, this, [this] { followEngine(); });
}

void SyncNotifier::detach()
{
    // A load or count still waiting on the store keeps this notifier alive after its provider,
    // or the whole container, is gone: from here on nothing may reach the container.
    m_detached = true;
    // No new engine can be attached after this. Emptying m_attached at the end makes a second call
    // harmless: when the destructor runs detach again, it finds no engine and leaves alone
    // callbacks that a newer notifier may have installed on the same one.
    m_engineSubscription.cancel();
    if (const auto engine = m_attached.lock()) {
        engine->onPullComplete = nullptr;
        engine->onSyncSuccess = nullptr;
        engine->onConflictStateChanged = nullptr;
        engine->onBusyChanged = nullptr;
        engine->onQueueError = nullptr;
        engine->onSyncScheduled = nullptr;
    }
    m_attached.reset();
}

void SyncNotifier::followEngine()
{
    try {
        attachTo(m_container.read(syncServiceProvider));
    } catch (const std::exception& e) {
        // No engine while the vault is locked or reset; the next unlock's engine is attached
        // when it is made.
        qCDebug(lcSync).noquote() << QStringLiteral("sync state waits for an engine: ") +
                                         errorText(e);
    }
}

std::shared_ptr<SyncService> SyncNotifier::engine()
{
    if (m_detached) {
        throw VarnelException(QStringLiteral("The sync state was closed"));
    }
    // The engine may have been replaced since the last attach, so it is read afresh on each call
    // and attached if it differs. That way a command never runs on an engine whose callbacks are
    // not installed. The read can throw, for example while the vault is locked, and callers have
    // to expect that.
    auto current = m_container.read(syncServiceProvider);
    if (current != m_attached.lock()) {
        attachTo(current);
    }
    return current;
}

void SyncNotifier::attachTo(const std::shared_ptr<SyncService>& engine)
{
    // Both followEngine and engine() come through here, so an engine that is already attached is
    // left as it is. Only a weak reference is kept, and this notifier does not prolong the
    // engine's life.
    if (m_attached.lock() == engine) {
        return;
    }
    m_attached = engine;
    const std::weak_ptr<SyncNotifier> weak = weak_from_this();
    // Wraps a handler so that the engine holds the notifier weakly: a call after the notifier is
    // gone does nothing, and during a call the locked pointer keeps it alive.
    const auto with = [weak](auto fn) {
        return [weak, fn](auto&&... args) {
            if (const auto self = weak.lock()) {
                fn(*self, std::forward<decltype(args)>(args)...);
            }
        };
    };
    // Busy reports move the state only between running and the rest. After a 429 the activity is
    // throttled, so the busy=false that follows changes nothing; the next busy=true sets running
    // and clears the message.
    engine->onBusyChanged = with([](SyncNotifier& self, bool busy) {
        if (busy && self.m_state.activity != SyncActivityStatus::running) {
            self.update([](SyncState& s) {
                s.activity = SyncActivityStatus::running;
                s.errorMessage.reset();
            });
        } else if (!busy && self.m_state.activity == SyncActivityStatus::running) {
            // A throttled or error state stays until the next operation.
            self.update([](SyncState& s) { s.activity = SyncActivityStatus::idle; });
        }
    });
    engine->onSyncSuccess = with([](SyncNotifier& self) { self._onSyncSuccess(); });
    engine->onPullComplete = with([](SyncNotifier& self) { self._onTimerPullComplete(); });
    engine->onConflictStateChanged =
        with([](SyncNotifier& self) { self._onConflictStateChanged(); });
    engine->onQueueError =
        with([](SyncNotifier& self, std::exception_ptr error) { self._onQueueError(error); });
    engine->onSyncScheduled = with([](SyncNotifier& self, std::optional<QDateTime> next) {
        self.update([&](SyncState& s) { s.nextSyncAt = next; });
    });
}

void SyncNotifier::signalRefresh()
{
    if (m_detached) {
        return;
    }
    // A null row set stands for a change of unknown extent, in contrast to the exact rows passed
    // after a pull.
    m_container.read(syncRowsChangedProvider)(nullptr);
}

void SyncNotifier::recountDetached()
{
    runDetached(_refreshConflictCount(), QStringLiteral("conflict count"));
}

void SyncNotifier::_onSyncSuccess()
{
    // Only the time and the message change here; the activity returns to idle through
    // onBusyChanged. The time is this device's clock at the moment of the report.
    update([](SyncState& s) {
        s.lastSyncAt = QDateTime::currentDateTime();
        s.errorMessage.reset();
    });
}

void SyncNotifier::_onTimerPullComplete()
{
    readPassCounts();
    recountDetached();
    if (m_detached) {
        return;
    }
    // The views reload only the rows the pull wrote: a pull that brought nothing reloads
    // nothing, and one note from another device reads one row, not the whole vault.
    const auto engine = m_attached.lock();
    // Without an engine, or when the engine marks the whole vault as changed, there is no usable
    // row list, so the general refresh is sent. The local shared pointer also keeps the engine
    // alive while the row set is in use below.
    if (!engine || engine->lastPulledRows().wholeVault) {
        signalRefresh();
        return;
    }
    const auto& pulled = engine->lastPulledRows();
    if (pulled.noteIds.isEmpty() && pulled.folderIds.isEmpty()) {
        return;
    }
    m_container.read(syncRowsChangedProvider)(&pulled);
}

void SyncNotifier::readPassCounts()
{
    const auto current = m_attached.lock();
    if (!current) {
        return;
    }
    // Both counts are taken from the same engine and published in one update. With no engine
    // attached, the earlier counts stay.
    const qint64 unopened = current->unopenedItemCount();
    const qint64 kept = current->keptDeletedNoteCount();
    update([unopened, kept](SyncState& s) {
        s.unopenedCount = unopened;
        s.keptDeletedCount = kept;
    });
}

void SyncNotifier::_onConflictStateChanged()
{
    recountDetached();
    if (m_detached) {
        return;
    }
    // The id sets are invalidated before the refresh signal, so that whoever reacts to the signal
    // by reading them gets a new reading.
    m_container.invalidate(conflictedNoteIdsProvider);
    m_container.invalidate(conflictedFolderIdsProvider);
    signalRefresh();
}

void SyncNotifier::conflictsChanged()
{
    _onConflictStateChanged();
}

void SyncNotifier::_onQueueError(const std::exception_ptr& error)
{
    showFailure(error);
}

void SyncNotifier::showFailure(const std::exception_ptr& error)
{
    // A command that a lock or a switch-off stopped did not fail: there is nothing to show,
    // and the state stays what the stop left.
    if (isStoppedSync(error)) {
        // Only running is turned back to idle; a throttled or error state from an earlier failure
        // keeps its activity and message.
        update([](SyncState& s) {
            if (s.activity == SyncActivityStatus::running) {
                s.activity = SyncActivityStatus::idle;
            }
        });
        return;
    }
    // A 429 is told by the fixed text only, never by the server's body.
    if (isSyncStatus(error, 429)) {
        update([](SyncState& s) {
            s.activity = SyncActivityStatus::throttled;
            s.errorMessage = syncThrottledMessage();
        });
        return;
    }
    const QString text = syncErrorText(error);
    update([&](SyncState& s) {
        s.activity = SyncActivityStatus::error;
        s.errorMessage = text;
    });
}

QCoro::Task<void> SyncNotifier::_refreshConflictCount()
{
    // The coroutine's own reference keeps this object alive across the wait, when the caller may
    // already have let go. The local engine pointer below does the same for the engine while it
    // counts.
    const auto keepAlive = shared_from_this();
    if (m_detached) {
        co_return;
    }
    const auto current = engine();
    auto counting = current->getPendingConflictCount();
    const auto count = co_await std::move(counting);
    update([count](SyncState& s) { s.conflictCount = count; });
}

QCoro::Task<void> SyncNotifier::refreshConflicts()
{
    const auto keepAlive = shared_from_this();
    co_await _refreshConflictCount();
}

QCoro::Task<void> SyncNotifier::_loadInitialState()
{
    // Started without awaiting: the provider may drop the notifier while the store answers.
    const auto keepAlive = shared_from_this();
    auto readingSwitch = m_secureStorage->isSyncEnabled();
    const bool enabled = co_await std::move(readingSwitch);
    auto readingWallTime = m_secureStorage->getLastSyncWallTime();
    const qint64 wallTime = co_await std::move(readingWallTime);
    if (m_detached) {
        co_return;
    }
    // Zero stands in when there is no engine or the count fails, so the stored switch and last
    // sync time are still shown while the vault is locked.
    std::int64_t conflicts = 0;
    try {
        const auto current = engine();
        auto counting = current->getPendingConflictCount();
        conflicts = co_await std::move(counting);
    } catch (const std::exception& e) {
        qCDebug(lcSync).noquote() << QStringLiteral("sync state without a conflict count: ") +
                                         errorText(e);
    }
    SyncState loaded;
    loaded.isEnabled = enabled;
    // Zero means no sync time is stored, as after disableSync; it would otherwise show as 1
    // January 1970.
    if (wallTime >= 1) {
        loaded.lastSyncAt = QDateTime::fromMSecsSinceEpoch(wallTime);
    }
    loaded.conflictCount = conflicts;
    setState(std::move(loaded));
}

QCoro::Task<void> SyncNotifier::syncNow()
{
    const auto keepAlive = shared_from_this();
    // A second request while anything runs is dropped, not queued. The engine's own work counts
    // too, because onBusyChanged sets the same activity.
    if (m_state.activity == SyncActivityStatus::running) {
        co_return;
    }
    update([](SyncState& s) {
        s.activity = SyncActivityStatus::running;
        s.errorMessage.reset();
    });
    try {
        const auto current = engine();
        auto syncing = current->syncAll();
        co_await std::move(syncing);
        auto counting = current->getPendingConflictCount();
        const auto count = co_await std::move(counting);
        // Idle and the new count go out together. A failure in the sync or in the count skips this
        // and the refresh, and ends in showFailure.
        update([count](SyncState& s) {
            s.activity = SyncActivityStatus::idle;
            s.conflictCount = count;
        });
        signalRefresh();
    } catch (...) {
        showFailure(std::current_exception());
    }
}

// The name is taken by value so that the coroutine holds its own copy across the waits.
QCoro::Task<void> SyncNotifier::enableSync(QString deviceName)
{
    const auto keepAlive = shared_from_this();
    update([](SyncState& s) {
        s.activity = SyncActivityStatus::running;
        s.errorMessage.reset();
    });
    // Declared outside the try block because the conflict count below needs the same engine after
    // enabling has succeeded.
    std::shared_ptr<SyncService> current;
    try {
        current = engine();
        auto enabling = current->registerAndEnable(deviceName);
        co_await std::move(enabling);
    } catch (...) {
        showFailure(std::current_exception());
        co_return;
    }
    // Sync is on from here, as the store says: what follows cannot turn the screen back.
    update([](SyncState& s) {
        s.isEnabled = true;
        s.activity = SyncActivityStatus::idle;
    });
    // The items the first pull set aside are counted from the start, as after any pull.
    readPassCounts();
    try {
        auto counting = current->getPendingConflictCount();
        const auto count = co_await std::move(counting);
        update([count](SyncState& s) { s.conflictCount = count; });
    } catch (const std::exception& e) {
        qCDebug(lcSync).noquote() << QStringLiteral("conflict count after Enable failed: ") +
                                         errorText(e);
    }
    signalRefresh();
}

QCoro::Task<void> SyncNotifier::disableSync()
{
    const auto keepAlive = shared_from_this();
    // The stored switch goes off first, then the cursor and the time return to 0, and only then is
    // the engine stopped with onLock. A cursor of 0 makes a later pull start from the beginning.
    auto switching = m_secureStorage->setSyncEnabled(false);
    co_await std::move(switching);
    auto clearingCursor = m_secureStorage->setLastSyncCursor(0);
    co_await std::move(clearingCursor);
    auto clearingWallTime = m_secureStorage->setLastSyncWallTime(0);
    co_await std::move(clearingWallTime);
    engine()->onLock();
    // The whole state is replaced, so counts, times and any error text return to their defaults in
    // one signal.
    setState(SyncState{});
}

const ProviderKey<std::shared_ptr<SyncNotifier>> syncStateProvider{
    QStringLiteral("syncStateProvider"), [](ProviderRef& ref) {
        auto notifier =
            std::make_shared<SyncNotifier>(ref.container(), ref.read(secureStorageServiceProvider));
        // Runs after make_shared, since build needs the shared owner that does not exist yet
        // inside the constructor.
        notifier->build();
        std::weak_ptr<SyncNotifier> weak = notifier;
        // A notifier dropped by a reset must not take the callbacks of the next one's engines.
        ref.onDispose([weak] {
            if (const auto old = weak.lock()) {
                old->detach();
            }
        });
        return notifier;
    }};

} // namespace varnel
