/*
 * Drives sync with the account server: passes started by the unlock, the timer, a trigger or
 * Enable go through one operation queue, while callbacks tell a listener about busy state, results
 * and the next planned pass. A coroutine takes a `Run` when it starts and checks it after waits;
 * `onLock` and `dispose` raise the generation, so that a run begun earlier ends in
 * SyncStoppedError at its next check. The unlock and Enable first set the client's server address,
 * then get a token from the keyring or a login, and only then pull and push.
 */
#include "features/sync/data/sync_service.h"

#include "core/crypto/wiped_bytes.h"
#include "core/storage/image_repository.h"
#include "core/storage/sql/wait_stop.h"
#include "core/utils/attempt.h"
#include "core/utils/detached_task.h"
#include "core/utils/exceptions.h"
#include "core/utils/uuid.h"
#include "core/vault_environment.h"
#include "features/notes/data/note_repository.h"
#include "features/sync/data/account_signatures.h"
#include "features/sync/data/sync_api_client_provider.h"
#include "features/sync/data/sync_log.h"
#include "features/sync/data/sync_server_config.h"

#include <QScopeGuard>

#include <nlohmann/json.hpp>
#include <sodium.h>

namespace varnel {

SyncStoppedError::SyncStoppedError() : StateError(QStringLiteral("Sync was stopped")) {}

QString syncErrorText(const std::exception_ptr& error)
{
    return errorText(error);
}

// `error` must hold an exception: rethrowing a null pointer is undefined. Failures of other types
// give false, whatever their text says.
bool isSyncStatus(const std::exception_ptr& error, int status)
{
    try {
        std::rethrow_exception(error);
    } catch (const SyncApiException& e) {
        return e.statusCode() == status;
    } catch (...) {
        return false;
    }
}

namespace {

bool isStopped(const std::exception_ptr& error)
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

SyncService::SyncService(std::shared_ptr<SyncApiClient> client,
                         std::shared_ptr<NoteRepository> notes,
                         std::shared_ptr<ImageRepository> images,
                         std::shared_ptr<SecureStorageService> secureStorage,
                         std::shared_ptr<SettingsFile> settings, SyncEngineEnvironment environment)
    : m_client(std::move(client)), m_notes(std::move(notes)), m_images(std::move(images)),
      m_secureStorage(std::move(secureStorage)), m_settings(std::move(settings)),
      m_environment(std::move(environment))
{
    // Only a missing timer source is filled in here; a missing clock is handled by `now` on each
    // call.
    if (!m_environment.timers) {
        m_environment.timers = realWaitSource();
    }
}

SyncService::~SyncService() = default;

QString SyncService::conflictCopyTitle(const QString& title, const QDateTime& when)
{
    // The two-argument `arg` fills both places in one pass, so a title that itself contains "%2"
    // is kept as written.
    return QStringLiteral("%1 (conflict %2)")
        .arg(title, when.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")));
}

QString SyncService::deviceRevokedMessage()
{
    return QStringLiteral("This device was revoked and no longer syncs. To reconnect it again, use "
                          "the reset & restore flow on this device.");
}

// Needs both the status and the server's own word. A plain 401 must give false, because
// `registerAndFirstSync` answers that one with a new registration and this one with a refusal.
bool SyncService::isRevokedAnswer(const SyncApiException& error)
{
    const int status = error.statusCode();
    if (status != 401 && status != 403) {
        return false;
    }
    // "<operation> failed: <status> <body>"; the body is the server's {"error": "..."}.
    const QString prefix = QStringLiteral(" failed: %1 ").arg(status);
    const QString message = error.message();
    // For "listDevices failed: 401 {...}" the prefix " failed: 401 " is found at 11 and is 13
    // long, so the body starts at 24.
    const qsizetype at = message.indexOf(prefix);
    if (at < 0) {
        return false;
    }
    const QByteArray body = message.mid(at + prefix.size()).toUtf8();
    // With exceptions switched off, a body that is not JSON gives a discarded value, which fails
    // the `is_object` test below.
    const auto json = nlohmann::json::parse(body.begin(), body.end(), nullptr, false);
    if (!json.is_object() || !json.contains("error") || !json["error"].is_string()) {
        return false;
    }
    return QString::fromStdString(json["error"].get<std::string>())
        .contains(QLatin1String("revoked"), Qt::CaseInsensitive);
}

QString SyncService::encryptionKeyMismatchMessage()
{
    return QStringLiteral(
        "Encryption key mismatch: the server has notes encrypted with a different key. Reset the "
        "app and use \"Restore Vault\" with your seed phrase to recover your data.");
}

// Liveness.

SyncService::Run SyncService::begin()
{
    // The shared pointer in the run keeps the engine alive for as long as the coroutine holds it.
    // The engine must therefore be owned by a shared pointer, or `shared_from_this` throws.
    return {shared_from_this(), m_generation};
}

// A run begun at generation 4 is live until `onLock` makes it 5; from then on it stays dead, even
// after the next unlock.
bool SyncService::isLive(const Run& run) const
{
    return !m_disposed && run.generation == m_generation;
}

void SyncService::ensureLive(const Run& run) const
{
    if (!isLive(run)) {
        throw SyncStoppedError();
    }
}

qint64 SyncService::now() const
{
    return m_environment.nowMs ? m_environment.nowMs() : QDateTime::currentMSecsSinceEpoch();
}

void SyncService::notify(const std::function<void()>& callback) const
{
    if (callback && !m_disposed) {
        callback();
    }
}

void SyncService::reportBusy(bool busy) const
{
    if (onBusyChanged && !m_disposed) {
        onBusyChanged(busy);
    }
}

// The queue.

QCoro::Task<void> SyncService::_enqueue(std::function<QCoro::Task<void>()> operation,
                                        bool swallowErrors)
{
    const Run run = begin();
    // Only the edges are reported. With two operations the count goes 0, 1, 2, 1, 0: busy is told
    // at the first step and idle at the last.
    if (m_pendingOperations++ == 0) {
        reportBusy(true);
    }
    // `attempt` holds the failure back, so that the count below is lowered for a failed operation
    // as well.
    const auto queued = co_await attempt([&] {
        // The job is a local: g++ 12 mishandles temporaries around a co_await.
        std::function<QCoro::Task<void>()> job = [this, run, operation]() -> QCoro::Task<void> {
            // An operation queued before a stop never starts.
            ensureLive(run);
            auto running = operation();
            co_await std::move(running);
        };
        return m_queue.run<void>(std::move(job));
    });
    // A stop has already reported idle and reset the count; what it left running counts no
    // more.
    if (isLive(run) && m_pendingOperations > 0 && --m_pendingOperations == 0) {
        reportBusy(false);
    }
    if (!queued.failed()) {
        co_return;
    }
    // The caller asked to see failures, and a stop reaches it too, as SyncStoppedError.
    if (!swallowErrors) {
        std::rethrow_exception(queued.failure());
    }
    // A stop is no sync failure, and one that arrives after a stop concerns nobody any more, so
    // neither is reported.
    if (!isStopped(queued.failure()) && isLive(run) && onQueueError) {
        onQueueError(queued.failure());
    }
}

QCoro::Task<void> SyncService::timedPass()
{
    co_await pullThenPush();
}

// A failed pull does not hold back local changes: its failure is kept, the push runs, and the
// failure is thrown afterwards. Two failures skip the push: a stop and a 401.
QCoro::Task<void> SyncService::pullThenPush(bool reportLogin)
{
    const Run run = begin();
    std::exception_ptr pullFailure;
    try {
        co_await pull(false);
    } catch (const SyncStoppedError&) {
        throw;
    } catch (const SyncApiException& e) {
        // A refused token refuses the push too; the unlock logs in again on this status.
        if (e.statusCode() == 401) {
            throw;
        }
        pullFailure = std::current_exception();
    } catch (...) {
        pullFailure = std::current_exception();
    }
    // The pull may have failed because of a stop without saying so; this check keeps the push from
    // starting then.
    ensureLive(run);
    if (!pullFailure) {
        if (reportLogin) {
            markLoggedIn();
        }
        notify(onPullComplete);
    } else {
        syncDebugLine(QStringLiteral("[sync] pull failed, pushing local changes all the same: ") +
                      errorText(pullFailure));
    }
    // If the push fails as well, its failure is the one that leaves here and the kept pull failure
    // is dropped.
    co_await push(false);
    ensureLive(run);
    // Thrown before `onSyncSuccess`, so that a pass with a failed pull never counts as a success,
    // even when its push got through.
    if (pullFailure) {
        std::rethrow_exception(pullFailure);
    }
    notify(onSyncSuccess);
}

// The timer.

void SyncService::publishNextSync()
{
    if (onSyncScheduled && !m_disposed) {
        onSyncScheduled(QDateTime::fromMSecsSinceEpoch(now() + syncInterval.count()));
    }
}

void SyncService::_startSyncTimer()
{
    stopSyncTimer();
    // Read after `stopSyncTimer` has raised it, so that the new loop carries the current number
    // and an older loop finds a mismatch.
    const std::uint64_t generation = m_timerGeneration;
    m_timerStop = std::make_shared<WaitStop>();
    publishNextSync();
    runDetached(timerLoop(weak_from_this(), m_environment.timers, m_timerStop, generation),
                QStringLiteral("sync timer"));
}

void SyncService::stopSyncTimer()
{
    ++m_timerGeneration;
    if (const auto stop = std::exchange(m_timerStop, nullptr)) {
        stop->stop();
    }
}

QCoro::Task<void> SyncService::timerLoop(std::weak_ptr<SyncService> engine,
                                         std::shared_ptr<WaitSource> timers,
                                         std::weak_ptr<WaitStop> stop,
                                         std::uint64_t timerGeneration)
{
    // Holds the engine only between ticks, so that a dropped engine is not kept for a wait; a
    // stop ends the wait at once, so that a stopped engine is not kept by its weak pointer.
    for (;;) {
        auto waiting = sleepUnlessStopped(timers, syncInterval, stop);
        const bool due = co_await std::move(waiting);
        if (!due) {
            co_return;
        }
        const auto self = engine.lock();
        // Checked again after the wait, since the timer may have been stopped or replaced between
        // the end of the wait and this point.
        if (!self || self->m_disposed || self->m_timerGeneration != timerGeneration) {
            co_return;
        }
        self->onTimerTick();
    }
}

void SyncService::onTimerTick()
{
    // Comes before the check below, so that the announced time moves on even when this tick starts
    // no pass.
    publishNextSync();
    if (m_timerRunActive) {
        return;
    }
    m_timerRunActive = true;
    runDetached(timedRun(shared_from_this(), m_timerGeneration), QStringLiteral("timed sync"));
}

QCoro::Task<void> SyncService::timedRun(std::shared_ptr<SyncService> self,
                                        std::uint64_t timerGeneration)
{
    auto queued = self->_enqueue([self] { return self->timedPass(); });
    co_await std::move(queued);
    // A stop or a new timer has already cleared the flag for its own passes.
    if (self->m_timerGeneration == timerGeneration) {
        self->m_timerRunActive = false;
    }
}

// Unlock, lock, dispose.

QCoro::Task<void> SyncService::useConfiguredServer()
{
    // Read anew at each unlock and each Enable, so a changed address takes effect at the next of
    // these without a restart.
    auto reading = configuredSyncServerUrl(m_settings);
    const QString url = co_await std::move(reading);
    if (url.isEmpty()) {
        throw VarnelException(noSyncServerMessage());
    }
    m_client->setBaseUrl(url);
}

void SyncService::installImageFetcher()
{
    // The engine holds the image repository, which will hold this function: a strong pointer here
    // would close a circle and neither would be freed.
    std::weak_ptr<SyncService> weak = weak_from_this();
    m_images->setServerFetcher([weak](QString imageId) -> QCoro::Task<QByteArray> {
        // The captured pointer is read only before the first wait. Captures live in the function
        // object, which `setServerFetcher` may replace during a download, while `self` lives in
        // the coroutine.
        const auto self = weak.lock();
        if (!self || self->m_disposed) {
            throw SyncStoppedError();
        }
        auto fetching = self->fetchImage(std::move(imageId));
        auto bytes = co_await std::move(fetching);
        co_return bytes;
    });
}

QCoro::Task<QByteArray> SyncService::fetchImage(QString imageId)
{
    const Run run = begin();
    // An image may be asked for before the first login of this unlock is through.
    co_await ensureToken(run);
    auto downloading = m_client->downloadImage(imageId);
    auto bytes = co_await std::move(downloading);
    // Bytes that arrive after a lock are dropped here instead of being handed to the repository.
    ensureLive(run);
    co_return bytes;
}

// Reports nothing to its caller: with sync off it returns, and a failure in reading the switch or
// the address is logged. In these cases neither the image fetcher nor the timer is set up.
QCoro::Task<void> SyncService::onUnlock()
{
    const Run run = begin();
    try {
        const bool enabled = co_await syncEnabled(run);
        if (!enabled) {
            co_return;
        }
        co_await useConfiguredServer();
        ensureLive(run);
    } catch (const SyncStoppedError&) {
        co_return;
    } catch (const std::exception& e) {
        // Texts of these failures are messages and server statuses; they hold no secret.
        syncDebugLine(QStringLiteral("Sync on unlock failed: ") + errorText(e));
        co_return;
    }
    installImageFetcher();
    // The lambda shares ownership, so the engine outlives its time in the queue.
    const auto self = run.self;
    auto queued = _enqueue([self] { return self->onUnlockSequence(); });
    co_await std::move(queued);
}

QCoro::Task<void> SyncService::onUnlockSequence()
{
    const Run run = begin();
    try {
        auto readingToken = m_secureStorage->getJwt();
        auto stored = co_await std::move(readingToken);
        // The client keeps its own copy; this one, the keyring's answer, goes at once.
        const bool hadToken = stored && !stored->isEmpty();
        if (hadToken) {
            m_client->setJwt(stored);
        }
        if (stored) {
            wipeEveryCopy(*stored);
        }
        ensureLive(run);
        bool signedIn = false;
        if (hadToken) {
            // A catch block may not contain `co_await`, so the refusal is only noted there and the
            // token is cleared after it.
            bool refused = false;
            try {
                co_await firstSync();
                signedIn = true;
            } catch (const SyncApiException& e) {
                if (e.statusCode() != 401) {
                    throw;
                }
                refused = true;
            }
            if (refused) {
                // The stored token is no longer good: one fresh login, no second retry.
                m_client->setJwt(std::nullopt);
                auto forgetting = m_secureStorage->clearJwt();
                co_await std::move(forgetting);
                ensureLive(run);
            }
        }
        if (!signedIn) {
            // Reached without a stored token or after a refused one. A 401 from this second
            // attempt goes to the log below, so there is no loop of logins.
            co_await authenticate();
            co_await firstSync();
        }
    } catch (const SyncStoppedError&) {
        co_return;
    } catch (const std::exception& e) {
        // C++ exceptions carry no stack trace: the text form is the whole report.
        syncDebugLine(QStringLiteral("Sync on unlock failed: ") + errorText(e));
    }
    // Runs after a failure too: the exception was caught above, so an unlock without a network
    // still gets its timed passes.
    if (isLive(run)) {
        _startSyncTimer();
    }
}

QCoro::Task<void> SyncService::firstSync()
{
    // A pull that succeeds with a stored token proves the token good, hence the login is reported
    // from there without a login exchange.
    co_await pullThenPush(true);
}

void SyncService::markLoggedIn()
{
    // Emitted once per unlock: after a fresh login the first pull comes here again and finds the
    // flag set. `onLock` clears it.
    if (!m_loggedInReported && !m_disposed) {
        m_loggedInReported = true;
        Q_EMIT loggedIn();
    }
}

// Ends the work of this unlock but leaves the engine usable. Raising the generation comes first,
// so that whatever resumes later finds its run dead. Nothing is awaited: the store writes run
// detached.
void SyncService::onLock()
{
    ++m_generation;
    if (std::exchange(m_enablingFromOff, false)) {
        // An Enable stopped part-way: sync stays off, as the screen shows it. Queued in the
        // store now, this write comes before anything the lock or a reset does to it.
        runDetached(m_secureStorage->setSyncEnabled(false),
                    QStringLiteral("switch sync back off after a stopped Enable"));
    }
    m_client->setJwt(std::nullopt);
    runDetached(m_secureStorage->clearJwt(), QStringLiteral("forget the sync token"));
    m_images->setServerFetcher(std::nullopt);
    stopSyncTimer();
    m_timerRunActive = false;
    m_loggedInReported = false;
    if (onSyncScheduled && !m_disposed) {
        onSyncScheduled(std::nullopt);
    }
    // Operations still unwinding no longer lower the count, as their runs are dead. Without this
    // reset the busy report would never end.
    if (m_pendingOperations > 0) {
        m_pendingOperations = 0;
        reportBusy(false);
    }
}

// Ends the engine for good: with `m_disposed` set, runs begun later are dead as well. Unlike
// `onLock` it leaves the stored token alone, and it drops the callbacks without a last idle
// report.
void SyncService::dispose()
{
    ++m_generation;
    stopSyncTimer();
    m_timerRunActive = false;
    m_disposed = true;
    onPullComplete = nullptr;
    onSyncSuccess = nullptr;
    onConflictStateChanged = nullptr;
    onBusyChanged = nullptr;
    onQueueError = nullptr;
    onSyncScheduled = nullptr;
}

// Login.

QCoro::Task<bool> SyncService::syncEnabled(const Run& run)
{
    auto reading = m_secureStorage->isSyncEnabled();
    const bool enabled = co_await std::move(reading);
    ensureLive(run);
    co_return enabled;
}

QCoro::Task<void> SyncService::authenticate()
{
    const Run run = begin();
    auto readingUser = m_secureStorage->getUserId();
    const auto userId = co_await std::move(readingUser);
    auto readingDevice = m_secureStorage->getDeviceId();
    const auto deviceId = co_await std::move(readingDevice);
    ensureLive(run);
    if (!userId || !deviceId) {
        throw StateError(QStringLiteral("Device not registered"));
    }
    const auto keyPair = authKeyPair;
    if (!keyPair) {
        throw StateError(QStringLiteral("Not unlocked"));
    }
    // The engine's clock counts milliseconds and the login takes seconds: 5000 is passed on as 5.
    auto loggingIn =
        runLoginExchange(m_client, *userId, *deviceId, keyPair, [this] { return now() / 1000; });
    QString token = co_await std::move(loggingIn);
    // The client and the keyring keep their own copies; this one, with every copy made on the
    // way here, is zero-filled once the keyring has it.
    const auto wipeToken = qScopeGuard([&token] { wipeEveryCopy(token); });
    // A token that arrives after a stop belongs to nobody: the next unlock logs in itself.
    ensureLive(run);
    m_client->setJwt(token);
    auto storing = m_secureStorage->storeJwt(token);
    co_await std::move(storing);
    ensureLive(run);
    markLoggedIn();
}

// Looks only at whether the client has a token, not whether the server still takes it; a refused
// one shows up as a 401 of the request that follows.
QCoro::Task<void> SyncService::ensureToken(const Run& run)
{
    if (!m_client->jwt()) {
        co_await authenticate();
        ensureLive(run);
    }
}

// Triggers.

QCoro::Task<void> SyncService::triggerPush()
{
    // The switch is read before queueing, so that with sync off a save does not flash the busy
    // state. A failure of the store itself still reaches the caller.
    const Run run = begin();
    bool enabled = false;
    try {
        enabled = co_await syncEnabled(run);
    } catch (const SyncStoppedError&) {
        co_return;
    }
    if (!enabled) {
        co_return;
    }
    const auto self = run.self;
    auto queued = _enqueue([self] { return self->push(true); });
    co_await std::move(queued);
}

QCoro::Task<void> SyncService::triggerPull()
{
    const auto self = shared_from_this();
    auto queued = _enqueue([self]() -> QCoro::Task<void> {
        // The run is taken when the operation starts, not when it was queued; `_enqueue` has
        // already refused it if a stop came in between.
        const Run run = self->begin();
        auto pulling = self->pull(true);
        co_await std::move(pulling);
        self->ensureLive(run);
        self->notify(self->onPullComplete);
    });
    co_await std::move(queued);
}

QCoro::Task<void> SyncService::syncAll()
{
    const auto self = shared_from_this();
    // The `false` hands the failure to the caller instead of to `onQueueError`, so it is reported
    // in one place only.
    auto queued = _enqueue([self] { return self->timedPass(); }, false);
    co_await std::move(queued);
}

// Registration.

QCoro::Task<void> SyncService::registerAndEnable(QString deviceName)
{
    const Run run = begin();
    // Done outside the queue, so a missing address fails at once, without waiting for a running
    // pass or reporting busy.
    co_await useConfiguredServer();
    ensureLive(run);
    installImageFetcher();
    const auto self = run.self;
    auto queued =
        _enqueue([self, deviceName] { return self->_registerAndEnable(deviceName); }, false);
    co_await std::move(queued);
}

// During Enable, notes that cannot be decrypted mean another key, so the failure gets a text that
// tells the user what to do. As it stops the sequence, nothing is pushed into that account.
QCoro::Task<void> SyncService::guardedPull()
{
    try {
        co_await pull(false, true);
    } catch (const DecryptionException&) {
        throw SyncApiException(encryptionKeyMismatchMessage());
    }
}

QCoro::Task<void> SyncService::_registerAndEnable(QString deviceName)
{
    const Run run = begin();
    const bool wasEnabled = co_await syncEnabled(run);
    // The switch is written before the first sync: an Enable that does not finish writes it
    // back, so that the store agrees with the screen, which shows sync off. A stop does it at
    // once (`onLock`), ahead of whatever the lock or a reset does to the store next.
    m_enablingFromOff = !wasEnabled;
    const auto registered = co_await attempt([&] { return registerAndFirstSync(deviceName); });
    // The exchange must stand first: it clears the flag on success too, where a later `&&` operand
    // would be skipped. If `onLock` has taken the flag already, it gives false and the switch is
    // not written twice.
    const bool switchBack =
        std::exchange(m_enablingFromOff, false) && registered.failed() && isLive(run);
    if (!registered.failed()) {
        co_return;
    }
    if (!isLive(run)) {
        // Whatever a stopped Enable met after the stop (a closed store, a dropped token) is the
        // stop's doing.
        throw SyncStoppedError();
    }
    if (switchBack) {
        // A failed write is only logged, so that the caller still gets the reason why Enable
        // failed.
        try {
            auto switchingBack = m_secureStorage->setSyncEnabled(false);
            co_await std::move(switchingBack);
        } catch (const std::exception& e) {
            syncDebugLine(QStringLiteral("[sync] switching sync back off failed: ") + errorText(e));
        }
    }
    std::rethrow_exception(registered.failure());
}

QCoro::Task<void> SyncService::registerAndFirstSync(QString deviceName)
{
    const Run run = begin();
    auto readingUser = m_secureStorage->getUserId();
    const auto userId = co_await std::move(readingUser);
    ensureLive(run);
    if (!userId) {
        throw StateError(QStringLiteral("No userId — account not set up"));
    }
    // Checked before the keyring and the server are used, so a locked vault changes nothing.
    if (!authKeyPair) {
        throw StateError(QStringLiteral("Not unlocked"));
    }
    auto readingDevice = m_secureStorage->getDeviceId();
    const auto knownDevice = co_await std::move(readingDevice);
    ensureLive(run);
    // A stored device id means this device was registered before: it logs in under that id and is
    // renamed. Only a 401 that does not speak of a revocation leads on to a fresh registration
    // below.
    if (knownDevice) {
        try {
            co_await authenticate();
            auto naming = m_secureStorage->storeDeviceName(deviceName);
            co_await std::move(naming);
            ensureLive(run);
            auto renaming = m_client->updateDeviceName(*knownDevice, deviceName);
            co_await std::move(renaming);
            // Checked right before the write: a stop has switched sync back off already.
            ensureLive(run);
            auto enabling = m_secureStorage->setSyncEnabled(true);
            co_await std::move(enabling);
            ensureLive(run);
            // The switch is already on here; if the pull or the push fails, `_registerAndEnable`
            // turns it off again.
            co_await guardedPull();
            ensureLive(run);
            co_await push(false);
            ensureLive(run);
            notify(onSyncSuccess);
            _startSyncTimer();
            co_return;
        } catch (const SyncApiException& e) {
            // A revoked device stays out: registering it again with the account key would
            // push its queued edits into the account it was taken out of.
            if (isRevokedAnswer(e)) {
                throw VarnelException(deviceRevokedMessage());
            }
            // The server no longer knows this device (the account was reset).
            if (e.statusCode() != 401) {
                throw;
            }
        }
        // Reached only after such a 401. The token belonged to the old device id, and the
        // registration below stores a new one.
        m_client->setJwt(std::nullopt);
    }
    co_await freshRegistration(*userId, deviceName);
    ensureLive(run);
    // Must follow the registration, which stores the device id that the login reads.
    co_await authenticate();
    co_await guardedPull();
    ensureLive(run);
    co_await push(false);
    ensureLive(run);
    notify(onSyncSuccess);
    _startSyncTimer();
}

QCoro::Task<void> SyncService::freshRegistration(QString userId, QString deviceName)
{
    const Run run = begin();
    QByteArray devicePublic(crypto_sign_PUBLICKEYBYTES, '\0');
    SecureKey deviceSecret;
    {
        WipedBytes secret(crypto_sign_SECRETKEYBYTES);
        crypto_sign_keypair(reinterpret_cast<unsigned char*>(devicePublic.data()), secret.data());
        deviceSecret = SecureKey(secret);
    }
    const QString deviceId = newUuidV4();
    const QString devicePubKey = QString::fromLatin1(devicePublic.toBase64());
    // The device key is this registration's alone: disposed on every way out.
    struct Disposer {
        SecureKey& key;
        ~Disposer() { key.dispose(); }
    } disposer{deviceSecret};

    auto readingWrapped = m_secureStorage->getSeedWrappedMasterKey();
    const auto wrapped = co_await std::move(readingWrapped);
    ensureLive(run);
    if (!wrapped) {
        throw StateError(QStringLiteral("No seed wrapped master key"));
    }
    const auto keyPair = authKeyPair;
    if (!keyPair) {
        throw StateError(QStringLiteral("Not unlocked"));
    }
    DeviceRegistrationExtras first;
    first.authPubKey = QString::fromLatin1(keyPair->publicKey.toBase64());
    first.seedWrappedMasterKey = QString::fromLatin1(wrapped->toBase64());
    // The second request cannot be awaited inside the catch block, so the handler only sets this
    // flag.
    bool joinExisting = false;
    try {
        auto registering =
            m_client->registerDevice(userId, deviceId, devicePubKey, deviceName, first);
        co_await std::move(registering);
    } catch (const SyncApiException& e) {
        // Only the server's own 409 answer means "the account exists": the message of a
        // registration failure begins with its status, and a body may say anything.
        if (!e.message().startsWith(QStringLiteral("registerDevice failed: 409 "))) {
            throw;
        }
        joinExisting = true;
    }
    ensureLive(run);
    if (joinExisting) {
        // The same device id and key are offered again; only the extras differ, now made with the
        // account's secret key and the time in seconds.
        const DeviceRegistrationExtras join =
            joinRegistration(userId, deviceId, devicePubKey, keyPair->secretKey, now() / 1000);
        auto joining = m_client->registerDevice(userId, deviceId, devicePubKey, deviceName, join);
        co_await std::move(joining);
        ensureLive(run);
    }
    deviceSecret.dispose();

    // The id is stored before the switch goes on, since a login fails without it. If the sequence
    // breaks off after this write, the next Enable finds the id and takes the known-device way.
    auto w1 = m_secureStorage->storeDeviceId(deviceId);
    co_await std::move(w1);
    auto w2 = m_secureStorage->storeDevicePubKey(devicePubKey);
    co_await std::move(w2);
    auto w3 = m_secureStorage->storeDeviceName(deviceName);
    co_await std::move(w3);
    // Stopped meanwhile: the switch stays off (the stop has switched it back already).
    ensureLive(run);
    auto w4 = m_secureStorage->setSyncEnabled(true);
    co_await std::move(w4);
    ensureLive(run);
}

// Devices and counts.

QCoro::Task<std::vector<DeviceInfo>> SyncService::listDevices()
{
    // Runs outside the queue, so the device list does not wait for a running pass; failures go
    // straight to the caller.
    const Run run = begin();
    co_await ensureToken(run);
    auto listing = m_client->listDevices();
    auto devices = co_await std::move(listing);
    co_return devices;
}

QCoro::Task<void> SyncService::revokeDevice(QString deviceId)
{
    const Run run = begin();
    co_await ensureToken(run);
    auto revoking = m_client->revokeDevice(deviceId);
    co_await std::move(revoking);
}

QCoro::Task<std::int64_t> SyncService::getPendingConflictCount()
{
    // The local pointer keeps the engine, and with it the note repository, alive during the wait.
    const auto keepAlive = shared_from_this();
    auto counting = m_notes->getPendingConflictCount();
    const auto count = co_await std::move(counting);
    co_return count;
}

// Providers.

const ProviderKey<SyncEngineEnvironment> syncEngineEnvironmentProvider{
    QStringLiteral("syncEngineEnvironmentProvider"), [](ProviderRef&) {
        // The empty second member leaves the clock unset, which makes `now` use the system time.
        return SyncEngineEnvironment{realWaitSource(), {}};
    }};

const ProviderKey<std::shared_ptr<SyncService>> syncServiceProvider{
    QStringLiteral("syncServiceProvider"), [](ProviderRef& ref) {
        auto engine = std::make_shared<SyncService>(
            ref.read(syncApiClientProvider), ref.watch(noteRepositoryProvider),
            ref.watch(imageRepositoryProvider), ref.read(secureStorageServiceProvider),
            ref.read(settingsFileProvider), ref.read(syncEngineEnvironmentProvider));
        // Weak, so that the hook does not keep the engine alive. The explicit `dispose` is needed
        // because running coroutines own the engine through their `Run` and would otherwise carry
        // on after it was replaced.
        std::weak_ptr<SyncService> weak = engine;
        ref.onDispose([weak] {
            if (const auto old = weak.lock()) {
                old->dispose();
            }
        });
        return engine;
    }};

} // namespace varnel
