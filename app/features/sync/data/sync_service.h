#pragma once

#include "core/crypto/secure_key.h"
#include "core/providers/provider_container.h"
#include "core/providers/settings_file.h"
#include "core/storage/secure_storage_service.h"
#include "core/storage/sql/wait_source.h"
#include "core/utils/exceptions.h"
#include "core/utils/serial_queue.h"
#include "features/notes/domain/folder_entity.h"
#include "features/notes/domain/note_entity.h"
#include "features/sync/data/sync_api_client.h"

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace varnel {

class ImageRepository;
class NoteRepository;
class WaitStop;

/// Where the sync engine takes its timer and its clock from; tests override it.
struct SyncEngineEnvironment {
    /// The waits of the periodic timer.
    std::shared_ptr<WaitSource> timers;
    /// Milliseconds since the Unix epoch: wall times, login timestamps, the next sync time and
    /// the titles of conflict copies.
    std::function<qint64()> nowMs;
};

/// Raised inside an operation of an engine that was stopped (lock, reset, sync switched off)
/// or replaced while the operation waited: it ends without touching anything.
class SyncStoppedError : public StateError
{
public:
    SyncStoppedError();
};

/// The sync engine of one unlock: carries the vault's changes to the account server and other
/// devices' changes back through one serial queue, starts a pass every 30 seconds, detects and
/// settles conflicts, and reports through six callbacks. Made anew at every unlock; an engine
/// that was stopped or disposed never writes again, whatever its requests still deliver.
class SyncService : public QObject, public std::enable_shared_from_this<SyncService>
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds syncInterval{30000};

    SyncService(std::shared_ptr<SyncApiClient> client, std::shared_ptr<NoteRepository> notes,
                std::shared_ptr<ImageRepository> images,
                std::shared_ptr<SecureStorageService> secureStorage,
                std::shared_ptr<SettingsFile> settings, SyncEngineEnvironment environment = {});
    ~SyncService() override;

    /// The account key pair that signs logins; set by the vault controller while unlocked and
    /// never disposed here.
    std::shared_ptr<Ed25519KeyPair> authKeyPair;

    // The six callbacks, set by the sync state.
    std::function<void()> onPullComplete;
    std::function<void()> onSyncSuccess;
    std::function<void()> onConflictStateChanged;
    std::function<void(bool busy)> onBusyChanged;
    std::function<void(std::exception_ptr error)> onQueueError;
    std::function<void(std::optional<QDateTime> next)> onSyncScheduled;

    /// The note and folder ids that the newest pull stored, marked or deleted: what the views
    /// showing them reload after `onPullComplete`.
    struct PulledRowIds {
        QStringList noteIds;
        QStringList folderIds;
        /// Rows were written under ids the pull did not name (kept texts of deleted notes).
        bool wholeVault = false;
    };
    const PulledRowIds& lastPulledRows() const { return m_lastPulledRows; }

    int pendingOperations() const { return m_pendingOperations; }
    bool timerRunActive() const { return m_timerRunActive; }
    bool isDisposed() const { return m_disposed; }
    /// Pulled notes and folders set aside since the unlock because their blobs do not open.
    int unopenedItemCount() const { return int(m_unopenedItems.size()); }
    /// Notes deleted on another device since the unlock whose unsynced local text was kept as
    /// a new note.
    int keptDeletedNoteCount() const { return m_keptDeletedNotes; }

    /// The first sync after an unlock; nothing while sync is off. Never fails: a failure is
    /// only logged as "Sync on unlock failed: " and its text form.
    QCoro::Task<void> onUnlock();
    /// Stops sync: forgets the token (the stored one without waiting), removes the image
    /// fetcher, stops the timer and reports idle. Operations already queued end untouched.
    void onLock();
    /// Cancels the timer and clears the callbacks; the engine is done.
    void dispose();

    /// A pull's answer is read and stored a group at a time: at most this many entries, or
    /// fewer once their blobs reach this many bytes. The memory holds one group, whatever the
    /// answer's size; each group costs a commit of the search index.
    static constexpr std::size_t pullGroupEntries = 2048;
    static constexpr qsizetype pullGroupBlobBytes = 4 * 1024 * 1024;
    /// Other group limits than those (for tests of answers that span groups).
    void setPullGroupLimits(std::size_t entries, qsizetype blobBytes)
    {
        m_pullGroupEntries = entries;
        m_pullGroupBlobBytes = blobBytes;
    }

    /// The login exchange with the account key; stores the token in the client and the store.
    QCoro::Task<void> authenticate();
    /// One queued push pass when sync is on; its failure goes to `onQueueError`.
    QCoro::Task<void> triggerPush();
    /// One queued pull pass, then `onPullComplete`; its failure goes to `onQueueError`.
    QCoro::Task<void> triggerPull();
    /// Pull, `onPullComplete`, push, `onSyncSuccess` in the queue; fails with the pass's error.
    QCoro::Task<void> syncAll();
    /// The passes themselves, for the engine's own sequences.
    QCoro::Task<void> push(bool notifySuccess = true);
    /// With `strictOpen`, a pull none of whose items opens fails with a DecryptionException
    /// before it stores anything (a registration's check of the key); otherwise an item that
    /// does not open is set aside and counted.
    QCoro::Task<void> pull(bool notifySuccess = true, bool strictOpen = false);
    /// Registers this device (or signs it in again), switches sync on, runs a first sync and
    /// starts the timer, in the queue; fails with the error.
    QCoro::Task<void> registerAndEnable(QString deviceName);

    QCoro::Task<std::vector<DeviceInfo>> listDevices();
    QCoro::Task<void> revokeDevice(QString deviceId);
    QCoro::Task<std::int64_t> getPendingConflictCount();

    // Conflicts: outside the queue; nothing (none) while sync is off.
    QCoro::Task<std::optional<NoteEntity>> fetchServerNoteForConflict(QString noteId);
    QCoro::Task<std::optional<FolderEntity>> fetchServerFolderForConflict(QString folderId);
    QCoro::Task<void> resolveNoteConflictKeepServer(QString noteId);
    QCoro::Task<void> resolveNoteConflictKeepLocal(QString noteId);
    QCoro::Task<void> resolveNoteConflictKeepBoth(QString noteId);
    QCoro::Task<void> resolveFolderConflictKeepServer(QString folderId);
    QCoro::Task<void> resolveFolderConflictKeepLocal(QString folderId);

    /// "<title> (conflict yyyy-MM-dd HH:mm)" in the local time of `when`.
    static QString conflictCopyTitle(const QString& title, const QDateTime& when);
    /// The message a registration's pull gives when the server's notes are under another key.
    static QString encryptionKeyMismatchMessage();
    /// The message of "Enable" on a device the account revoked.
    static QString deviceRevokedMessage();
    /// Whether a refusal says that this device was revoked (401 or 403 with an "error" that
    /// names it).
    static bool isRevokedAnswer(const SyncApiException& error);

Q_SIGNALS:
    /// The engine holds a token the server accepted, for the first time since the unlock (or
    /// since sync was switched on): the moment to refresh what else needs the server.
    void loggedIn();

private:
    PulledRowIds m_lastPulledRows;
    /// What an operation checks after each wait: its engine still lives and has not been
    /// stopped since the operation began.
    struct Run {
        std::shared_ptr<SyncService> self;
        std::uint64_t generation = 0;
    };
    Run begin();
    void ensureLive(const Run& run) const;
    bool isLive(const Run& run) const;

    QCoro::Task<void> _enqueue(std::function<QCoro::Task<void>()> operation,
                               bool swallowErrors = true);
    QCoro::Task<void> timedPass();
    /// Pull, `onPullComplete`, push, `onSyncSuccess`. A pull that fails does not keep local
    /// changes from the push: the push still runs, then the pull's failure is raised. With
    /// `reportLogin`, a pull that succeeded reports the login first.
    QCoro::Task<void> pullThenPush(bool reportLogin = false);
    void _startSyncTimer();
    void publishNextSync();
    void onTimerTick();
    static QCoro::Task<void> timedRun(std::shared_ptr<SyncService> self,
                                      std::uint64_t timerGeneration);
    static QCoro::Task<void> timerLoop(std::weak_ptr<SyncService> engine,
                                       std::shared_ptr<WaitSource> timers,
                                       std::weak_ptr<WaitStop> stop, std::uint64_t timerGeneration);
    /// Cancels the timer: its waiting tick ends at once.
    void stopSyncTimer();

    QCoro::Task<void> useConfiguredServer();
    void installImageFetcher();
    QCoro::Task<void> ensureToken(const Run& run);
    void markLoggedIn();
    QCoro::Task<void> onUnlockSequence();
    QCoro::Task<void> firstSync();
    QCoro::Task<void> guardedPull();
    QCoro::Task<void> _registerAndEnable(QString deviceName);
    QCoro::Task<void> registerAndFirstSync(QString deviceName);
    QCoro::Task<void> freshRegistration(QString userId, QString deviceName);
    QCoro::Task<QByteArray> fetchImage(QString imageId);
    /// Reads the switch; throws SyncStoppedError when the engine stopped meanwhile.
    QCoro::Task<bool> syncEnabled(const Run& run);
    /// Takes the items a push answer showed gone from the server (their copies do not open) as
    /// a pull takes deletions; whether there were any. Ids with the reason, as logged.
    QCoro::Task<bool> takeGoneFromServer(const Run& run,
                                         const std::vector<std::pair<QString, QString>>& notes,
                                         const std::vector<std::pair<QString, QString>>& folders);
    /// The titles of the copies that keep unsynced text of deleted notes, stamped now.
    std::function<QString(QString)> copyTitles() const;

    // The conflict steps a note and a folder share; `Kind` names the store and server calls of
    // one of them (sync_service_conflicts.cpp).
    /// The run of a conflict operation, with a token; none while sync is off.
    QCoro::Task<std::optional<Run>> beginConflictRun();
    /// The server's copy, opened, and its server time.
    template <typename Kind>
    QCoro::Task<std::pair<typename Kind::Entity, qint64>> openServerCopy(const Run& run,
                                                                         QString id);
    /// Stores the server's copy as synced.
    template <typename Kind> QCoro::Task<void> takeServerCopy(const Run& run, QString id);
    /// Writes the conflict state and reports the change.
    template <typename Kind>
    QCoro::Task<void> settleConflict(const Run& run, QString id, std::int64_t state);
    template <typename Kind>
    QCoro::Task<std::optional<typename Kind::Entity>> fetchServerCopy(QString id);
    template <typename Kind> QCoro::Task<void> keepServerCopy(QString id);
    template <typename Kind> QCoro::Task<void> keepLocalCopy(QString id);

    qint64 now() const;
    void notify(const std::function<void()>& callback) const;
    void reportBusy(bool busy) const;

    std::shared_ptr<SyncApiClient> m_client;
    std::shared_ptr<NoteRepository> m_notes;
    std::shared_ptr<ImageRepository> m_images;
    std::shared_ptr<SecureStorageService> m_secureStorage;
    std::shared_ptr<SettingsFile> m_settings;
    SyncEngineEnvironment m_environment;
    SerialQueue m_queue;
    int m_pendingOperations = 0;
    bool m_timerRunActive = false;
    bool m_loggedInReported = false;
    bool m_disposed = false;
    /// Counts stops (lock, dispose); an operation begun under an older one ends untouched.
    std::uint64_t m_generation = 0;
    /// Counts timer starts and cancels; a waiting tick of an older timer does nothing.
    std::uint64_t m_timerGeneration = 0;
    /// Ends the wait of the running timer's next tick.
    std::shared_ptr<WaitStop> m_timerStop;
    /// An Enable runs that found sync off: a stop switches it back off.
    bool m_enablingFromOff = false;
    QSet<QString> m_unopenedItems;
    int m_keptDeletedNotes = 0;
    std::size_t m_pullGroupEntries = pullGroupEntries;
    qsizetype m_pullGroupBlobBytes = pullGroupBlobBytes;
};

/// The text form of a sync failure as the sync state shows it.
QString syncErrorText(const std::exception_ptr& error);
/// Whether the failure is a server refusal with this status.
bool isSyncStatus(const std::exception_ptr& error, int status);

extern const ProviderKey<SyncEngineEnvironment> syncEngineEnvironmentProvider;
/// The engine of the current unlock: rebuilt with the repositories (so each unlock gets a fresh
/// one) and disposed when replaced.
extern const ProviderKey<std::shared_ptr<SyncService>> syncServiceProvider;

} // namespace varnel
