// Runs the secure store on the real platform keychain. Only under scripts/with-keyring, which
// gives it a private, unlocked gnome-keyring in its own D-Bus session.
#include "core/storage/keychain_secure_storage_backend.h"
#include "core/storage/secure_storage_service.h"
#include "core/utils/exceptions.h"

#include "test_app.h"

#include <QUuid>

#include <gtest/gtest.h>

using namespace varnel;
using varnel::test::await;

namespace {

// Members initialise in declaration order, so serviceName must stay above backend and backend
// above service. GoogleTest builds a new fixture for each test, which gives each one its own
// service name.
class SecureStorageKeyringTest : public ::testing::Test
{
protected:
    // An empty variable counts as unset. Skipping here also skips the test body, though the
    // members above have already been constructed by then.
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("VARNEL_KEYRING_WRAPPED")) {
            GTEST_SKIP() << "needs the private keyring of scripts/with-keyring";
        }
    }

    // A service name of its own, so nothing here can meet another program's entries.
    QString serviceName =
        QStringLiteral("varnel-test-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    std::shared_ptr<KeychainSecureStorageBackend> backend =
        std::make_shared<KeychainSecureStorageBackend>(serviceName, test::eventWaitLimit);
    SecureStorageService service{backend};
};

} // namespace

TEST_F(SecureStorageKeyringTest, AbsentEntriesReadAsOnAFreshMachine)
{
    // A missing counter or cursor reads as 0 rather than as an error, while a missing salt or user
    // ID reads as an empty optional.
    EXPECT_FALSE(await(service.isSetup()));
    EXPECT_FALSE(await(service.hasPin()));
    EXPECT_EQ(await(service.getPinAttemptsRemaining()), 0);
    EXPECT_EQ(await(service.getLastSyncCursor()), 0);
    EXPECT_FALSE(await(service.getSalt()).has_value());
    EXPECT_FALSE(await(service.getUserId()).has_value());
    // Deleting what was never stored is no error.
    await(service.clearJwt());
    await(service.clearPin());
}

TEST_F(SecureStorageKeyringTest, ValuesSurviveAFreshServiceOnTheSameStore)
{
    // The zero byte at the front and the bytes above 0x7f would come back changed if the value
    // were cut at a null or handled as plain text.
    const QByteArray salt = QByteArray::fromHex("00112233445566778899aabbccddeeff");
    const QByteArray wrapped(56, '\xa5');
    await(service.storeSalt(salt));
    await(service.storeUserId("0123456789abcdef0123456789abcdef"));
    await(service.storePasswordWrappedEntropy(wrapped));
    await(service.storeDeviceName("Büro PC"));
    await(service.setLastSyncCursor(1234567890123LL));
    await(service.markSetup());

    // The second service has a backend of its own and shares just the service name, so equal
    // values must come from the keychain and not from the first object's memory.
    SecureStorageService again(
        std::make_shared<KeychainSecureStorageBackend>(serviceName, test::eventWaitLimit));
    EXPECT_TRUE(await(again.isSetup()));
    EXPECT_EQ(await(again.getSalt()), salt);
    EXPECT_EQ(await(again.getPasswordWrappedEntropy()), wrapped);
    EXPECT_EQ(await(again.getUserId()), QStringLiteral("0123456789abcdef0123456789abcdef"));
    EXPECT_EQ(await(again.getDeviceName()), QStringLiteral("Büro PC"));
    EXPECT_EQ(await(again.getLastSyncCursor()), 1234567890123LL);

    await(again.clearAll());
    // Reading through the first service shows that it does not go on answering with values it
    // stored before the other one cleared them.
    EXPECT_FALSE(await(service.isSetup()));
    EXPECT_FALSE(await(service.getSalt()).has_value());
    EXPECT_FALSE(await(service.getDeviceName()).has_value());
}

TEST_F(SecureStorageKeyringTest, QueuedOperationsKeepTheirOrder)
{
    await(service.storeJwt("old"));
    // Nothing is awaited until all six operations have been requested, so the results depend on
    // request order alone.
    auto read = service.getJwt();
    auto write = service.storeJwt("new");
    auto remove = service.clearJwt();
    auto readAgain = service.getJwt();
    auto pin = service.storePin("salt", "secret", "entropy", 6);
    auto attempts = service.getPinAttemptsRemaining();

    EXPECT_EQ(await(std::move(read)), QStringLiteral("old"));
    await(std::move(write));
    await(std::move(remove));
    EXPECT_FALSE(await(std::move(readAgain)).has_value());
    await(std::move(pin));
    // Requested before the PIN's later steps, so it sees no counter yet.
    EXPECT_EQ(await(std::move(attempts)), 0);
    // With the whole PIN stored, the counter stands at 5; the 6 passed to storePin is the PIN
    // length.
    EXPECT_EQ(await(service.getPinAttemptsRemaining()), 5);
    EXPECT_EQ(await(service.getPinLength()), 6);
    await(service.clearAll());
    EXPECT_FALSE(await(service.hasPin()));
}
