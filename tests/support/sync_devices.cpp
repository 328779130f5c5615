/*
 * Runs two complete devices of one account against a loopback server, for tests of what one
 * device's changes do on the other. The pair owns the world time, and the server and both devices
 * read it live, so moving worldMs moves them together while clockOffsetMs skews a single device. A
 * is set up and synced first, its databases are taken out of the process-wide slot, and B is then
 * restored from A's words. Tests call push() and pull() by hand and look at the results through
 * the repositories or the raw rows.
 */
#include "sync_devices.h"

#include "core/storage/app_database.h"
#include "core/storage/image_repository.h"
#include "core/storage/search_cache_database.h"
#include "core/vault_environment.h"
#include "features/notes/data/note_repository.h"
#include "features/sync/data/sync_notifier.h"
#include "features/sync/data/sync_service.h"
#include "remote_account.h"
#include "test_app.h"

#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QTest>
#include <QTime>

#include <gtest/gtest.h>

namespace varnel::test {

using namespace std::chrono_literals;

bool spinUntil(const std::function<bool()>& done)
{
    // The answers come from the server's and the databases' threads, which a loaded machine can
    // hold back for a while.
    return waitUntil(done);
}

SyncDevice::SyncDevice(const QString& serverUrl, const qint64& worldMs) : m_worldMs(worldMs)
{
    configureServer(vault, serverUrl);
    auto environment = vault.container().read(vaultEnvironmentProvider);
    // The rest of the environment stays as the vault made it; only the clock is replaced. Both
    // overrides must be in place before the first read of the engine, or it could start with the
    // real time.
    environment.nowMs = [this] { return now(); };
    vault.container().overrideWithValue(vaultEnvironmentProvider, environment);
    vault.container().overrideWithValue(syncEngineEnvironmentProvider,
                                        SyncEngineEnvironment{timers, [this] { return now(); }});
}

SyncDevice::~SyncDevice()
{
    // This device's engine waits on its own clock: stopped, and the clock run ahead, its timer
    // returns instead of outliving the test.
    if (auto& sync = vault.container().get(syncServiceProvider); sync.hasValue()) {
        sync.read()->dispose();
    }
    // The databases are closed after this drain, so work that was still queued can finish against
    // open ones.
    timers->advance(std::chrono::hours(24));
    VaultFixture::drainEvents();
    if (db) {
        await(db->close());
    }
    if (search) {
        await(search->close());
    }
}

void SyncDevice::keepDatabases()
{
    db = AppDatabase::releaseLiveInstance();
    search = SearchCacheDatabase::releaseLiveInstance();
}

std::shared_ptr<SyncService> SyncDevice::engine()
{
    // Read from the container at the call, not cached in the device, so tests get the instance the
    // application itself uses.
    return vault.container().read(syncServiceProvider);
}

std::shared_ptr<SyncNotifier> SyncDevice::state()
{
    return vault.container().read(syncStateProvider);
}

std::shared_ptr<NoteRepository> SyncDevice::notes()
{
    return vault.container().read(noteRepositoryProvider);
}

std::shared_ptr<ImageRepository> SyncDevice::images()
{
    return vault.container().read(imageRepositoryProvider);
}

SecureStorageService& SyncDevice::store()
{
    return *vault.container().read(secureStorageServiceProvider);
}

void SyncDevice::pull()
{
    await(engine()->pull(false));
}

void SyncDevice::push()
{
    await(engine()->push(false));
}

NoteEntity SyncDevice::note(const QString& id)
{
    const auto found = await(notes()->getNoteById(id));
    EXPECT_TRUE(found.has_value()) << id.toStdString();
    // EXPECT_TRUE lets the test go on, so a missing note is reported and a blank one returned
    // instead of throwing here.
    return found.value_or(NoteEntity{});
}

std::optional<Note> SyncDevice::row(const QString& id)
{
    // Reads the stored row past the repository. `db` is null until keepDatabases() has run, so
    // that call must come first.
    return await(db->getNoteById(id));
}

bool SyncDevice::isPending(const QString& id)
{
    for (const auto& record : await(notes()->getPendingNotesForSync())) {
        if (record.note.id == id) {
            return true;
        }
    }
    return false;
}

namespace {

const QString kTwoDevicePassword = QStringLiteral("two devices, one account");

} // namespace

SyncDevicePair::SyncDevicePair()
    : worldMs(QDateTime(QDate(2025, 3, 7), QTime(8, 0)).toMSecsSinceEpoch())
{
    TestAccountServer::Limits limits;
    // The pair serves a whole suite, and past this count the server answers 503.
    limits.maxRequests = 100000;
    server = std::make_unique<TestAccountServer>(limits);
    server->setClock([this] { return worldMs; });
    a = std::make_unique<SyncDevice>(server->baseUrl(), worldMs);
    b = std::make_unique<SyncDevice>(server->baseUrl(), worldMs);

    // A: the set-up wizard, then "Enable sync" registers the account.
    const QStringList words = a->vault.setUpThroughWizard(kTwoDevicePassword);
    VaultFixture::drainEvents();
    await(a->state()->enableSync(QStringLiteral("Desktop")));
    // This has to happen before B's restore opens databases: A's would otherwise still fill the
    // process-wide slot.
    a->keepDatabases();

    // B: the restore flow with A's phrase, then "Enable sync" on the restored device.
    AppState& second = b->vault.state();
    await(second.ready());
    await(second.restoreFromSeed(words, kTwoDevicePassword, QStringLiteral("Laptop")));
    VaultFixture::drainEvents();
    await(b->state()->enableSync(QStringLiteral("Laptop")));
    b->keepDatabases();
}

SyncDevicePair::~SyncDevicePair()
{
    // The devices go before the server they talk to, and all of them before worldMs, which they
    // hold by reference.
    b.reset();
    a.reset();
    server.reset();
}

void SyncDevicePair::bringInStep()
{
    // Time moves first, so the stamps of these pushes are later than those of the last round. B
    // pulls A's changes before pushing its own, and A's final pull brings B's back.
    worldMs += 60000;
    a->push();
    b->pull();
    b->push();
    a->pull();
    // Tests that follow see only the requests they cause themselves.
    server->clearRequests();
}

} // namespace varnel::test
