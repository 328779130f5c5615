// A vault made by one process unlocks in a fresh one: the files and the real keyring entries
// are all it needs. Only under scripts/with-keyring.
#include "core/app_bootstrap.h"
#include "core/app_state.h"
#include "core/providers/settings_file.h"
#include "core/storage/app_database.h"
#include "core/storage/keychain_secure_storage_backend.h"
#include "core/storage/secure_storage_service.h"
#include "core/vault_environment.h"

#include "test_app.h"
#include "vault_fixture.h"

#include <QCoreApplication>
#include <QProcess>
#include <QUuid>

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
        std::make_shared<KeychainSecureStorageBackend>(service, std::chrono::seconds(20)));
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
