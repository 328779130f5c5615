// A vault made by one process unlocks in a fresh one: the files and the real keyring entries
// are all it needs. Only under scripts/with-keyring.
#include "core/app_bootstrap.h"
#include "core/app_state.h"
#include "core/crypto/wiped_bytes.h"
#include "core/providers/settings_file.h"
#include "core/storage/app_database.h"
#include "core/storage/keychain_secure_storage_backend.h"
#include "core/storage/secure_storage_service.h"
#include "core/vault_environment.h"

#include "core/utils/uuid.h"
#include "features/sync/data/sync_api_client.h"
#include "features/sync/data/sync_api_client_provider.h"
#include "features/sync/data/sync_notifier.h"
#include "features/sync/data/sync_service.h"
#include "process_memory.h"
#include "remote_account.h"
#include "sync_test_support.h"
#include "test_account_server.h"
#include "test_app.h"
#include "vault_fixture.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTest>
#include <QUuid>

#include <qcoro/qcoroprocess.h>

#include <gtest/gtest.h>

using namespace varnel;
using varnel::test::await;
using varnel::test::VaultFixture;

namespace {

const QString kKeyringPassword = QStringLiteral("fresh process password");

/// Points the fixture's vault at `dataRoot` and the real keyring under `service`.
std::shared_ptr<SecureStorageService> useKeyring(VaultFixture& vault, const QString& service,
                                                 const QString& dataRoot)
{
    auto store = std::make_shared<SecureStorageService>(
        std::make_shared<KeychainSecureStorageBackend>(service, test::eventWaitLimit));
    vault.container().overrideWithValue(secureStorageServiceProvider, store);
    VaultEnvironment environment;
    environment.storage.dataRoot = dataRoot;
    environment.timers = std::shared_ptr<WaitSource>(&vault.timers(), [](WaitSource*) {});
    vault.container().overrideWithValue(vaultEnvironmentProvider, environment);
    vault.container().overrideWithValue(settingsFileProvider,
                                        std::make_shared<SettingsFile>(dataRoot));
    return store;
}

bool underKeyring()
{
    return !qEnvironmentVariableIsEmpty("VARNEL_KEYRING_WRAPPED");
}

} // namespace

TEST(VaultKeyringTest, AVaultUnlocksInAFreshProcess)
{
    if (!underKeyring()) {
        GTEST_SKIP() << "needs the private keyring of scripts/with-keyring";
    }
    const QString service =
        QStringLiteral("varnel-test-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    test::TempVaultDir dir;
    const QString dataRoot = dir.filePath(QStringLiteral("varnel"));
    std::shared_ptr<SecureStorageService> store;
    {
        VaultFixture vault;
        store = useKeyring(vault, service, dataRoot);
        await(vault.state().ready());
        ASSERT_EQ(vault.state().status(), AppStatus::noSetup);
        vault.state().startSetup();
        await(vault.state().completeSetup(kKeyringPassword));
        await(vault.state().lock());
    }

    QProcess child;
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("VARNEL_VAULT_CHILD_SERVICE"), service);
    environment.insert(QStringLiteral("VARNEL_VAULT_CHILD_ROOT"), dataRoot);
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=VaultKeyringChild.UnlocksTheVaultOfItsParent")});
    ASSERT_TRUE(child.waitForFinished(int(test::eventWaitLimit.count())));
    const QString output = QString::fromUtf8(child.readAll());
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << output.toStdString();
    await(store->clearAll());
}

/// The token as the process could hold it: UTF-16 text and UTF-8 bytes, masked so that the
/// search never finds the mask itself.
struct MaskedToken {
    std::vector<char16_t> text;
    std::vector<char> bytes;
};

MaskedToken masked(const std::optional<QString>& token)
{
    if (!token) {
        ADD_FAILURE() << "no token";
        return {};
    }
    QByteArray utf8 = token->toUtf8();
    MaskedToken out{test::maskedText(*token), test::maskedBytes(utf8)};
    wipeEveryCopy(utf8);
    return out;
}

// The bearer tokens of sync are zero-filled where the application held them: the account
// client, the engine, the login answer, and the keyring's answer when a later start reads one
// back. After the lock none of them is left in the process's memory, freed blocks included. The
// server runs in a process of its own, so its copies are not this process's.
TEST(VaultKeyringTest, ALockLeavesNoSyncTokenInMemory)
{
    if (!underKeyring()) {
        GTEST_SKIP() << "needs the private keyring of scripts/with-keyring";
    }
    QProcess program;
    const QString baseUrl = await(
        test::sync::startTestServer(&program, {"--max-requests", "200", "--max-seconds", "300"}));
    ASSERT_TRUE(baseUrl.startsWith("http://127.0.0.1:")) << baseUrl.toStdString();
    const QString service =
        QStringLiteral("varnel-test-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    test::TempVaultDir dir;
    const QString dataRoot = dir.filePath(QStringLiteral("varnel"));
    std::vector<MaskedToken> tokens;
    std::shared_ptr<SecureStorageService> store;
    {
        VaultFixture vault;
        store = useKeyring(vault, service, dataRoot);
        test::configureServer(vault, baseUrl);
        const auto remote = test::makeRemoteAccount(
            vault.container(), [](std::size_t i) { return std::uint8_t(91 + i * 7); }, 'T');
        SyncApiClient firstDevice;
        firstDevice.setBaseUrl(baseUrl);
        await(firstDevice.registerDevice(
            remote.userId, newUuidV4(), test::TestSigningKey::generate().publicKeyBase64(),
            "Desktop",
            {.authPubKey = QString::fromLatin1(remote.authPublicKey.toBase64()),
             .seedWrappedMasterKey = remote.seedWrappedB64}));
        await(vault.state().ready());
        await(vault.state().restoreFromSeed(remote.words, kKeyringPassword, "Laptop"));
        const auto client = vault.container().read(syncApiClientProvider);
        tokens.push_back(masked(client->jwt()));
        // Switching sync on signs in again and keeps the token in the keyring.
        const auto notifier = vault.container().read(syncStateProvider);
        await(notifier->enableSync("Laptop"));
        ASSERT_EQ(notifier->state().activity, SyncActivityStatus::idle);
        tokens.push_back(masked(client->jwt()));
        // The process ends here without a lock: the token stays in the keyring.
    }
    {
        VaultFixture vault;
        useKeyring(vault, service, dataRoot);
        await(vault.state().ready());
        await(vault.state().unlock(kKeyringPassword));
        // The first sync of this start goes with the token read back from the keyring.
        const auto client = vault.container().read(syncApiClientProvider);
        const auto engine = vault.container().read(syncServiceProvider);
        ASSERT_TRUE(test::waitUntil(
            [&] { return client->jwt().has_value() && engine->pendingOperations() == 0; }));
        tokens.push_back(masked(client->jwt()));
        ASSERT_TRUE(test::processMemoryHolds(tokens.back().text));
        await(vault.state().lock());
        VaultFixture::drainEvents();
    }
    VaultFixture::drainEvents();
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_FALSE(test::processMemoryHolds(tokens[i].text)) << "as text";
        // Qt's network stack writes each request's headers into buffers of its own and frees
        // them as they are: the token there, right after "Bearer ", is out of reach.
        EXPECT_FALSE(test::processMemoryHoldsBytes(tokens[i].bytes, "Bearer ")) << "as bytes";
    }
    await(store->clearAll());
    program.terminate();
    EXPECT_TRUE(await(qCoro(program).waitForFinished(test::eventWaitLimit)));
}

// Run only by the test above, in its own process.
TEST(VaultKeyringChild, UnlocksTheVaultOfItsParent)
{
    const QString service = qEnvironmentVariable("VARNEL_VAULT_CHILD_SERVICE");
    if (service.isEmpty()) {
        GTEST_SKIP() << "started by VaultKeyringTest.AVaultUnlocksInAFreshProcess";
    }
    VaultFixture vault;
    useKeyring(vault, service, qEnvironmentVariable("VARNEL_VAULT_CHILD_ROOT"));
    await(vault.state().ready());
    ASSERT_EQ(vault.state().status(), AppStatus::unauthenticated);
    await(vault.state().unlock(kKeyringPassword));
    EXPECT_EQ(vault.state().status(), AppStatus::authenticated);
    ASSERT_TRUE(AppDatabase::instance());
    EXPECT_TRUE(await(AppDatabase::instance()->getAllNotes()).empty());
}
