// Restore on a new device against the loopback account server, and the sync and share pieces
// the vault controller drives.
#include "core/app_bootstrap.h"
#include "core/app_state.h"
#include "core/constants/key_wrap_labels.h"
#include "core/crypto/bip39_service.h"
#include "core/crypto/crypto_service.h"
#include "core/crypto/seed_key_service.h"
#include "core/providers/settings_file.h"
#include "core/storage/app_database.h"
#include "core/storage/image_repository.h"
#include "core/storage/search_cache_database.h"
#include "core/utils/exceptions.h"
#include "core/utils/uuid.h"
#include "features/notes/data/note_repository.h"
#include "features/share/data/share_metadata_notifier.h"
#include "features/sync/data/account_signatures.h"
#include "features/sync/data/sync_api_client_provider.h"
#include "features/sync/data/sync_notifier.h"
#include "features/sync/data/sync_server_config.h"
#include "features/sync/data/sync_service.h"
#include <QTest>

#include "db_test_support.h"
#include "recording_secure_storage_backend.h"
#include "remote_account.h"
#include "sync_test_support.h"
#include "test_account_server.h"
#include "test_app.h"
#include "vault_fixture.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <qcoro/qcoroprocess.h>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

using namespace varnel;
using varnel::test::await;
using varnel::test::failureOf;
using varnel::test::TestAccountServer;
using varnel::test::VaultFixture;

using varnel::test::configureServer;
using varnel::test::RemoteAccount;

namespace {

RemoteAccount makeRemoteAccount(ProviderContainer& container)
{
    return varnel::test::makeRemoteAccount(
        container, [](std::size_t i) { return std::uint8_t(200 - i * 11); }, 'M');
}

QStringList keysOf(const nlohmann::ordered_json& object)
{
    QStringList keys;
    for (auto it = object.begin(); it != object.end(); ++it) {
        keys << QString::fromStdString(it.key());
    }
    return keys;
}

/// Hands out blocks and counts those still live.
template <typename T> struct CountingAllocator {
    using value_type = T;
    int* live;
    explicit CountingAllocator(int* count) : live(count) {}
    template <typename U> CountingAllocator(const CountingAllocator<U>& other) : live(other.live) {}
    T* allocate(std::size_t n)
    {
        ++*live;
        return std::allocator<T>().allocate(n);
    }
    void deallocate(T* p, std::size_t n)
    {
        --*live;
        std::allocator<T>().deallocate(p, n);
    }
    template <typename U> bool operator==(const CountingAllocator<U>& other) const
    {
        return live == other.live;
    }
};

} // namespace

TEST(VaultRestoreTest, RestoreRegistersSignsInAndWritesTheVaultLast)
{
    VaultFixture vault;
    TestAccountServer server;
    const auto remote = makeRemoteAccount(vault.container());
    server.createAccount(remote.userId, remote.authPublicKey, remote.seedWrappedB64);
    configureServer(vault, server.baseUrl());
    auto& state = vault.state();
    await(state.ready());
    ASSERT_EQ(state.status(), AppStatus::noSetup);

    // Leftover files of an earlier vault go, but only once the restore has proven itself.
    QDir().mkpath(vault.dataRoot());
    QFile stale(QDir(vault.dataRoot()).filePath("notes.db"));
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.write("old");
    stale.close();

    // The server refusing the device: its error, nothing written, the old file kept.
    server.failNext("POST", "/devices/register", 500, "nope");
    EXPECT_EQ(failureOf(state.restoreFromSeed(remote.words, "pw", "Laptop")),
              "SyncApiException: registerDevice failed: 500 nope");
    EXPECT_TRUE(vault.writtenKeys().isEmpty());
    EXPECT_TRUE(QFile::exists(stale.fileName()));
    EXPECT_EQ(state.status(), AppStatus::noSetup);
    server.clearRequests();

    vault.store().clearLog();
    await(state.restoreFromSeed(remote.words, "pw", "Laptop"));
    EXPECT_EQ(state.status(), AppStatus::authenticated);
    EXPECT_EQ(vault.indexChecks(), 1);
    EXPECT_EQ(
        vault.writtenKeys(),
        (QStringList{"varnel_master_salt", "varnel_user_id", "varnel_password_wrapped_entropy",
                     "varnel_seed_wrapped_master_key", "varnel_device_id", "varnel_device_pub_key",
                     "varnel_device_name", "varnel_is_setup"}));
    const auto& entries = vault.store().entries();
    EXPECT_EQ(entries.value("varnel_user_id"), remote.userId);
    EXPECT_EQ(entries.value("varnel_seed_wrapped_master_key"), remote.seedWrappedB64);
    EXPECT_EQ(entries.value("varnel_device_name"), "Laptop");
    ASSERT_TRUE(vault.bootstrap().masterKey());
    EXPECT_EQ(vault.bootstrap().masterKey()->read().toByteArray(), remote.masterKey);
    EXPECT_TRUE(AppDatabase::instance());

    // The registration of a joining device, signed with the account key.
    const auto registrations = server.requestsTo("POST", "/devices/register");
    ASSERT_EQ(registrations.size(), 1u);
    const auto body = registrations[0].json();
    EXPECT_EQ(keysOf(body), (QStringList{"userId", "deviceId", "devicePubKey", "deviceName",
                                         "signature", "timestamp"}));
    const QString deviceId = QString::fromStdString(body["deviceId"].get<std::string>());
    const QString devicePubKey = QString::fromStdString(body["devicePubKey"].get<std::string>());
    EXPECT_EQ(entries.value("varnel_device_id"), deviceId);
    EXPECT_EQ(entries.value("varnel_device_pub_key"), devicePubKey);
    EXPECT_EQ(QByteArray::fromBase64(devicePubKey.toLatin1()).size(), 32);
    EXPECT_TRUE(test::verifyEd25519(
        buildJoinMessage(remote.userId, deviceId, devicePubKey, body["timestamp"].get<qint64>()),
        QByteArray::fromBase64(QByteArray::fromStdString(body["signature"].get<std::string>())),
        remote.authPublicKey));
    EXPECT_EQ(server.requestsTo("POST", "/auth/login").size(), 1u);
    const auto keyFetches = server.requestsTo("GET", "/account/key");
    ASSERT_EQ(keyFetches.size(), 1u);
    EXPECT_TRUE(keyFetches[0].header("Authorization")->startsWith("Bearer "));
    EXPECT_TRUE(vault.container().read(syncApiClientProvider)->jwt().has_value());

    // The stored user id is the one the phrase gives.
    await(vault.bootstrap().verifyMnemonic(remote.words));
    // A vault is now set up here: a second restore is refused before anything happens. The
    // unlock's detached work (the share refresh) ends first, so that only the restore counts.
    VaultFixture::drainEvents();
    server.clearRequests();
    EXPECT_EQ(failureOf(state.restoreFromSeed(remote.words, "pw", "Laptop")),
              "Exception: " + AppBootstrap::vaultAlreadySetUpMessage());
    EXPECT_TRUE(server.requests().empty());
}

// A restore over what this device kept of an earlier vault (its files, and in the keyring the
// sync state of a vault synced before) starts sync from the beginning: switching sync on then
// brings every note the server holds, not only what changed after the old cursor.
TEST(VaultRestoreTest, ARestoreStartsSyncFromTheBeginning)
{
    VaultFixture vault;
    TestAccountServer server;
    const auto remote = makeRemoteAccount(vault.container());
    auto& account =
        server.createAccount(remote.userId, remote.authPublicKey, remote.seedWrappedB64);
    QStringList titles;
    for (int i = 1; i <= 3; ++i) {
        const QString id = QStringLiteral("bbbbbbbb-0000-4000-8000-00000000000%1").arg(i);
        titles << QStringLiteral("On the server %1").arg(i);
        account.notes[id] = {test::sealedNoteBlob(vault.container(), remote, id, titles.last()),
                             account.stamp(server.nowMs())};
    }
    // What the vault whose files are replaced left in the keyring: a cursor past every note, its
    // token and its switch.
    vault.store().put("varnel_last_sync_at", QString::number(account.lastStamp));
    vault.store().put("varnel_last_sync_wall_time", QString::number(server.nowMs()));
    vault.store().put("varnel_sync_enabled", "true");
    vault.store().put("varnel_jwt", "token of the old vault");
    configureServer(vault, server.baseUrl());
    await(vault.state().ready());
    ASSERT_EQ(vault.state().status(), AppStatus::noSetup);

    await(vault.state().restoreFromSeed(remote.words, "pw", "Laptop"));
    VaultFixture::drainEvents();
    const auto& entries = vault.store().entries();
    for (const char* key : {"varnel_last_sync_at", "varnel_last_sync_wall_time",
                            "varnel_sync_enabled", "varnel_jwt"}) {
        EXPECT_FALSE(entries.contains(key)) << key;
    }
    // Sync stays off until it is switched on; nothing was pulled with the old state.
    EXPECT_TRUE(server.requestsTo("GET", "/sync/pull").empty());
    const auto notifier = vault.container().read(syncStateProvider);
    EXPECT_FALSE(notifier->state().isEnabled);

    await(notifier->enableSync("Laptop"));
    EXPECT_EQ(notifier->state().activity, SyncActivityStatus::idle)
        << notifier->state().errorMessage.value_or("").toStdString();
    QStringList listed;
    for (const NoteEntity& note :
         await(vault.container().read(noteRepositoryProvider)->getAllNotes())) {
        listed << note.title;
    }
    listed.sort();
    EXPECT_EQ(listed, titles);
}

TEST(VaultRestoreTest, RestoreAgainstTheStandaloneTestServer)
{
    QTemporaryDir dumps;
    QProcess program;
    const QString baseUrl = await(test::sync::startTestServer(
        &program, {"--max-requests", "40", "--max-seconds", "120", "--dump", dumps.path()}));
    ASSERT_TRUE(baseUrl.startsWith("http://127.0.0.1:")) << baseUrl.toStdString();

    VaultFixture vault;
    const auto remote = makeRemoteAccount(vault.container());
    // The account's first device registers it, as sync switched on elsewhere would.
    SyncApiClient firstDevice;
    firstDevice.setBaseUrl(baseUrl);
    await(firstDevice.registerDevice(
        remote.userId, newUuidV4(), test::TestSigningKey::generate().publicKeyBase64(), "Desktop",
        {.authPubKey = QString::fromLatin1(remote.authPublicKey.toBase64()),
         .seedWrappedMasterKey = remote.seedWrappedB64}));

    configureServer(vault, baseUrl);
    await(vault.state().ready());
    await(vault.state().restoreFromSeed(remote.words, "pw", "Laptop"));
    EXPECT_EQ(vault.state().status(), AppStatus::authenticated);
    ASSERT_TRUE(vault.bootstrap().masterKey());
    EXPECT_EQ(vault.bootstrap().masterKey()->read().toByteArray(), remote.masterKey);

    // The restored device holds a token the program accepts, and share uploads reach --dump.
    const auto client = vault.container().read(syncApiClientProvider);
    const auto devices = await(client->listDevices());
    ASSERT_EQ(devices.size(), 2u);
    EXPECT_EQ(devices[1].deviceName, "Laptop");
    EXPECT_TRUE(devices[1].isCurrent);
    const QString shareId = QStringLiteral("ABCDEFGHJKLMNPQR");
    await(client->createOrUpdateShare(shareId, newUuidV4(), "Title", "auto", "encrypted bundle"));
    QFile dumped(QDir(dumps.path()).filePath(shareId + ".blob"));
    ASSERT_TRUE(dumped.open(QIODevice::ReadOnly));
    EXPECT_EQ(dumped.readAll(), "encrypted bundle");

    program.terminate();
    EXPECT_TRUE(await(qCoro(program).waitForFinished(test::eventWaitLimit)));
}

TEST(VaultRestoreTest, RestoreWithoutAConfiguredServerFailsPlainly)
{
    VaultFixture vault;
    const auto remote = makeRemoteAccount(vault.container());
    await(vault.state().ready());
    EXPECT_EQ(failureOf(vault.state().restoreFromSeed(remote.words, "pw", "Laptop")),
              "Exception: No sync server is configured");
    EXPECT_TRUE(vault.writtenKeys().isEmpty());
}

TEST(SyncServiceTest, SwitchedOffSyncStaysQuietAndLockForgetsTheToken)
{
    VaultFixture vault;
    TestAccountServer server;
    configureServer(vault, server.baseUrl());
    vault.setUpThroughWizard("pw");
    VaultFixture::drainEvents();
    const auto sync = vault.container().read(syncServiceProvider);
    const auto client = vault.container().read(syncApiClientProvider);
    await(sync->onUnlock());
    EXPECT_TRUE(server.requests().empty());
    EXPECT_EQ(sync->pendingOperations(), 0);

    client->setJwt(QStringLiteral("token"));
    vault.store().put("varnel_jwt", "token");
    sync->onLock();
    EXPECT_FALSE(client->jwt().has_value());
    VaultFixture::drainEvents();
    EXPECT_FALSE(vault.store().entries().contains("varnel_jwt"));

    EXPECT_EQ(syncServerUrlFromSettings(nlohmann::ordered_json::parse(
                  R"({"app":{},"sync":{"serverUrl":"https://sync.example"}})")),
              "https://sync.example");
    EXPECT_EQ(
        syncServerUrlFromSettings(nlohmann::ordered_json::parse(R"({"sync":{"serverUrl":3}})")),
        "");
    EXPECT_EQ(syncServerUrlFromSettings(nlohmann::ordered_json::parse(R"([1])")), "");
}

// A locked engine keeps nothing waiting for its next 30 s tick: its memory goes with its last
// owner at once, not when the tick would have come (or never, at the process's exit).
TEST(SyncServiceTest, ALockedEngineGoesWithItsLastOwnerAtOnce)
{
    VaultFixture vault;
    TestAccountServer server;
    const auto remote = makeRemoteAccount(vault.container());
    server.createAccount(remote.userId, remote.authPublicKey, remote.seedWrappedB64);
    configureServer(vault, server.baseUrl());
    await(vault.state().ready());
    await(vault.state().restoreFromSeed(remote.words, "pw", "Laptop"));
    auto& container = vault.container();
    await(container.read(secureStorageServiceProvider)->setSyncEnabled(true));

    int live = 0;
    auto engine = std::allocate_shared<SyncService>(
        CountingAllocator<SyncService>(&live), container.read(syncApiClientProvider),
        container.read(noteRepositoryProvider), container.read(imageRepositoryProvider),
        container.read(secureStorageServiceProvider), container.read(settingsFileProvider));
    engine->authKeyPair = vault.bootstrap().authKeyPair();
    std::optional<QDateTime> nextSync;
    engine->onSyncScheduled = [&nextSync](std::optional<QDateTime> at) { nextSync = at; };
    await(engine->onUnlock());
    ASSERT_TRUE(nextSync.has_value()) << "the timer runs";
    ASSERT_FALSE(server.requestsTo("GET", "/sync/pull").empty());

    engine->onLock();
    EXPECT_FALSE(nextSync.has_value());
    engine.reset();
    test::settleEvents();
    EXPECT_EQ(live, 0);
}

TEST(SyncServiceTest, EnablingSyncWithoutAServerReportsTheError)
{
    VaultFixture vault;
    vault.setUpThroughWizard("pw");
    const auto notifier = vault.container().read(syncStateProvider);
    await(notifier->enableSync("Laptop"));
    EXPECT_EQ(notifier->state().activity, SyncActivityStatus::error);
    EXPECT_EQ(notifier->state().errorMessage, "Exception: No sync server is configured");
    EXPECT_FALSE(notifier->state().isEnabled);
}

// A lock at any step of Enable on a new device: after the next unlock the stored switch and the
// screen agree (sync off, nothing sent, no error to show), and Enable works again.
TEST(SyncServiceTest, ALockAtAnyStepOfEnableLeavesTheSwitchAndTheScreenAgreeing)
{
    VaultFixture vault;
    vault.setUpThroughWizard("pw");
    VaultFixture::drainEvents();
    auto& state = vault.state();
    const auto notifier = vault.container().read(syncStateProvider);
    struct Case {
        const char* method;
        const char* path;
    };
    const Case steps[] = {{"POST", "/devices/register"},
                          {"POST", "/auth/challenge"},
                          {"POST", "/auth/login"},
                          {"GET", "/sync/pull"},
                          {"POST", "/sync/push"}};
    std::unique_ptr<TestAccountServer> server;
    for (const Case& step : steps) {
        SCOPED_TRACE(step.path);
        // A new device on a new account each time: nothing of an earlier Enable is known.
        server = std::make_unique<TestAccountServer>();
        configureServer(vault, server->baseUrl());
        for (const QString& key :
             {SecureStorageService::deviceIdKey, SecureStorageService::devicePubKeyKey,
              SecureStorageService::deviceNameKey}) {
            await(vault.store().remove(key));
        }
        await(vault.container().read(noteRepositoryProvider)->createNote("Before Enable", ""));

        server->holdNext(step.method, step.path);
        auto enabling = notifier->enableSync("Laptop");
        ASSERT_TRUE(
            test::waitUntil([&] { return !server->requestsTo(step.method, step.path).empty(); }));
        await(state.lock());
        server->releaseHeld();
        await(std::move(enabling));
        await(state.unlock("pw"));
        VaultFixture::drainEvents();

        EXPECT_NE(vault.store().entries().value(SecureStorageService::syncEnabledKey), "true");
        EXPECT_FALSE(notifier->state().isEnabled);
        EXPECT_EQ(notifier->state().activity, SyncActivityStatus::idle);
        EXPECT_FALSE(notifier->state().errorMessage);
        // Nothing reaches the server: no sync at the unlock, no push after a save.
        server->clearRequests();
        await(vault.container().read(noteRepositoryProvider)->createNote("After the lock", ""));
        await(vault.container().read(syncServiceProvider)->triggerPush());
        VaultFixture::drainEvents();
        EXPECT_TRUE(server->requests().empty());
    }
    await(notifier->enableSync("Laptop"));
    EXPECT_TRUE(notifier->state().isEnabled);
    EXPECT_EQ(vault.store().entries().value(SecureStorageService::syncEnabledKey), "true");
    EXPECT_FALSE(server->requestsTo("POST", "/sync/push").empty());
}

TEST(SyncServiceTest, AStateStillLoadingWhenItsContainerGoesTouchesNothing)
{
    // The real keychain answers on a later turn: the load must outlive the container quietly.
    auto backend = std::make_shared<test::RecordingSecureStorageBackend>();
    backend->put(SecureStorageService::syncEnabledKey, QStringLiteral("true"));
    std::weak_ptr<SyncNotifier> left;
    {
        ProviderContainer container;
        container.overrideWithValue(secureStorageServiceProvider,
                                    std::make_shared<SecureStorageService>(backend));
        const auto notifier = container.read(syncStateProvider);
        left = notifier;
        ASSERT_FALSE(notifier->state().isEnabled);
    }
    EXPECT_FALSE(left.expired()) << "the store has not answered yet";
    VaultFixture::drainEvents();
    EXPECT_TRUE(left.expired());
}

TEST(ShareMetadataTest, RecordsFollowTheServersLiveShares)
{
    VaultFixture vault;
    DatabaseOptions options;
    options.dataRoot = vault.dataRoot();
    await(SearchCacheDatabase::initialize(test::testKey(), options));
    ShareMetadataNotifier records;

    auto share = [](QString id, QString note, bool revoked) {
        SharedNoteInfo info;
        info.shareId = id;
        info.sourceNoteId = note;
        info.publicTitle = "Title " + id;
        info.updateMode = "auto";
        info.viewCount = 2;
        info.createdAt = QDateTime::fromSecsSinceEpoch(1700000000);
        info.updatedAt = QDateTime::fromSecsSinceEpoch(1700000100);
        if (revoked) {
            info.revokedAt = QDateTime::fromSecsSinceEpoch(1700000200);
        }
        return info;
    };
    await(records.syncFromServer({share("s1", "n1", false), share("s4", "n4", false)}));
    await(records.markError("n1", "upload failed"));
    await(records.markError("unknown", "ignored"));
    EXPECT_FALSE(records.state().contains("unknown"));

    await(records.syncFromServer({share("s1b", "n1", false), share("s2", "n2", true),
                                  share("s3", "n3", false), share("s3b", "n3", false)}));
    EXPECT_EQ(records.state().keys(), (QList<QString>{"n1", "n3"}));
    EXPECT_EQ(records.state().value("n1").shareId, "s1b");
    EXPECT_EQ(records.state().value("n1").lastError, "upload failed");
    EXPECT_EQ(records.state().value("n3").shareId, "s3b");

    const auto rows = await(SearchCacheDatabase::instance()->getAllShareMetadata());
    QStringList notes;
    for (const auto& row : rows) {
        notes << row.noteId;
    }
    notes.sort();
    EXPECT_EQ(notes, (QStringList{"n1", "n3"}));

    ShareMetadataNotifier reloaded;
    await(reloaded._load());
    EXPECT_EQ(reloaded.state(), records.state());

    await(records.reset());
    EXPECT_TRUE(records.state().isEmpty());
    EXPECT_TRUE(await(SearchCacheDatabase::instance()->getAllShareMetadata()).empty());
}

// The refresh at unlock reads the stored records before it applies the server's list: what only
// this device knows (its last upload, the last error) survives, and a share revoked on the server
// loses its row.
TEST(ShareMetadataTest, TheRefreshAtUnlockKeepsWhatOnlyThisDeviceKnows)
{
    VaultFixture vault;
    TestAccountServer server;
    configureServer(vault, server.baseUrl());
    auto& state = vault.state();
    await(state.ready());
    state.startSetup();
    await(state.completeSetup("pw"));
    const auto& entries = vault.store().entries();
    const QString userId = entries.value("varnel_user_id");
    server.createAccount(userId, vault.bootstrap().authKeyPair()->publicKey,
                         entries.value("varnel_seed_wrapped_master_key"));

    // The server's list is read strictly: its ids have the real shapes.
    const QString n1 = newUuidV4();
    const QString n2 = newUuidV4();
    const QString s1 = QStringLiteral("S1aaaaaaaaaaaaaa");
    const QString s2 = QStringLiteral("S2aaaaaaaaaaaaaa");
    auto info = [](QString shareId, QString noteId) {
        SharedNoteInfo i;
        i.shareId = shareId;
        i.sourceNoteId = noteId;
        i.publicTitle = "Title";
        i.updateMode = "auto";
        i.createdAt = QDateTime::fromSecsSinceEpoch(1700000000);
        i.updatedAt = QDateTime::fromSecsSinceEpoch(1700000100);
        return i;
    };
    auto json = [](QString shareId, QString noteId, bool revoked) {
        nlohmann::ordered_json share{{"shareId", shareId.toStdString()},
                                     {"sourceNoteId", noteId.toStdString()},
                                     {"publicTitle", "Title"},
                                     {"updateMode", "auto"},
                                     {"cryptoVersion", 1},
                                     {"blobSize", 10},
                                     {"viewCount", 3},
                                     {"createdAt", 1700000000000},
                                     {"updatedAt", 1700000200000}};
        if (revoked) {
            share["revokedAt"] = 1700000300000;
        }
        return share;
    };
    const QDateTime uploadedAt = QDateTime::fromSecsSinceEpoch(1700000150);
    {
        const auto records = vault.container().read(shareMetadataProvider);
        await(records->markUploaded(n1, info(s1, n1), uploadedAt));
        await(records->markError(n1, "Share password unavailable"));
        await(records->markUploaded(n2, info(s2, n2), uploadedAt));
    }
    await(state.lock());
    server.addShare(userId, json(s1, n1, false));
    server.addShare(userId, json(s2, n2, true));
    // As in a new process: the records are read again from the file at the next unlock.
    vault.container().invalidate(shareMetadataProvider);
    vault.container().read(syncApiClientProvider)->setJwt(server.issueToken(userId, "device-1"));

    await(state.unlock("pw"));
    // Nothing asks the server before the engine has logged in.
    VaultFixture::drainEvents();
    EXPECT_TRUE(server.requestsTo("GET", "/shares").empty());
    const auto sync = vault.container().read(syncServiceProvider);
    Q_EMIT sync->loggedIn();
    // The refresh runs after the login and talks to the server's own thread: wait on its
    // result, not on a number of event rounds.
    std::vector<ShareMetadataCacheData> rows;
    const bool refreshed = test::waitUntil([&] {
        if (server.requestsTo("GET", "/shares").empty()) {
            return false;
        }
        rows = await(SearchCacheDatabase::instance()->getAllShareMetadata());
        return rows.size() == 1 && rows[0].viewCount == 3;
    });
    EXPECT_TRUE(refreshed);
    ASSERT_EQ(server.requestsTo("GET", "/shares").size(), 1u);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].noteId, n1);
    EXPECT_EQ(rows[0].viewCount, 3);
    EXPECT_EQ(rows[0].lastUploadedNoteUpdatedAt, uploadedAt);
    EXPECT_EQ(rows[0].lastError, "Share password unavailable");

    // Once per unlock: a later login of the same unlock, or one after the lock, asks nothing.
    Q_EMIT sync->loggedIn();
    await(state.lock());
    Q_EMIT sync->loggedIn();
    VaultFixture::drainEvents();
    EXPECT_EQ(server.requestsTo("GET", "/shares").size(), 1u);
}
