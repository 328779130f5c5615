/*
 * Checks the text form of stored secrets, the order of backend calls and the effect of failures,
 * using a backend that records what it is asked. A table pairs getters with their key and their
 * result on an empty store, reduced to text so that getters of different types fit together.
 * Format tests either plant raw text with put and read it through the service, or write through
 * the service and inspect entries(). Ordering tests request several operations before awaiting
 * them, then compare log() and maxConcurrent(). The rest cover a service released while operations
 * run, and clearing.
 */
#include "core/storage/secure_storage_service.h"
#include "core/utils/exceptions.h"

#include "recording_secure_storage_backend.h"
#include "test_app.h"

#include <gtest/gtest.h>

#include <functional>

using namespace varnel;
using varnel::test::await;
using varnel::test::RecordingSecureStorageBackend;

namespace {

// The prefix keeps a present but empty value apart from a missing one: an empty array gives
// "bytes:", a missing one "none". Hex makes a mismatch readable in the test output.
QString show(const std::optional<QByteArray>& v)
{
    return v ? QStringLiteral("bytes:") + QString::fromLatin1(v->toHex()) : QStringLiteral("none");
}
QString show(const std::optional<QString>& v)
{
    return v ? QStringLiteral("text:") + *v : QStringLiteral("none");
}
QString show(const std::optional<int>& v)
{
    return v ? QString::number(*v) : QStringLiteral("none");
}
// Without this overload a bool would be promoted to int and print as 1 or 0, which would not match
// the "true" and "false" in the tables.
QString show(bool v)
{
    return v ? QStringLiteral("true") : QStringLiteral("false");
}
QString show(qint64 v)
{
    return QString::number(v);
}
QString show(int v)
{
    return QString::number(v);
}

using Reader = std::function<QString(SecureStorageService&)>;

/// A read run to its end, its result as text ("error:<text form>" when it failed).
template <typename T> Reader reader(QCoro::Task<T> (SecureStorageService::*op)())
{
    // The member pointer is captured by value, so the reader can sit in a static table and run
    // later on whichever service it is given. T follows from the getter's return type and selects
    // the show overload. A failure becomes text too, so an expected error is compared like an
    // ordinary result.
    return [op](SecureStorageService& s) -> QString {
        try {
            return show(await((s.*op)()));
        } catch (const std::exception& e) {
            return QStringLiteral("error:") + errorText(e);
        }
    };
}

// The service is built from backend, which must therefore stay declared first. Tests keep their
// own pointer to the same backend to plant text, cause failures and look at what arrived.
class SecureStorageServiceTest : public ::testing::Test
{
protected:
    std::shared_ptr<RecordingSecureStorageBackend> backend =
        std::make_shared<RecordingSecureStorageBackend>();
    SecureStorageService service{backend};
};

// One getter with the key it reads and, in absent, the text it must give when nothing is stored
// there.
struct ReadCase {
    const char* name;
    Reader read;
    QString key;
    QString absent;
};

// The table is built on the first call and lives until the program ends, so the references
// readCase hands out stay valid.
const std::vector<ReadCase>& readCases()
{
    using S = SecureStorageService;
    // hasPin shares its key with getPinWrappedEntropy: a PIN counts as set when the wrapped
    // entropy is present. Missing numbers differ as well, since the attempt counter and the two
    // sync values read as 0 but the PIN length reads as "none".
    static const std::vector<ReadCase> cases{
        {"isSetup", reader(&S::isSetup), S::isSetupKey, "false"},
        {"getSalt", reader(&S::getSalt), S::masterSaltKey, "none"},
        {"getPasswordWrappedEntropy", reader(&S::getPasswordWrappedEntropy),
         S::passwordWrappedEntropyKey, "none"},
        {"getSeedWrappedMasterKey", reader(&S::getSeedWrappedMasterKey), S::seedWrappedMasterKeyKey,
         "none"},
        {"getUserId", reader(&S::getUserId), S::userIdKey, "none"},
        {"getPinSalt", reader(&S::getPinSalt), S::pinSaltKey, "none"},
        {"getPinDeviceSecret", reader(&S::getPinDeviceSecret), S::pinDeviceSecretKey, "none"},
        {"getPinWrappedEntropy", reader(&S::getPinWrappedEntropy), S::pinWrappedEntropyKey, "none"},
        {"hasPin", reader(&S::hasPin), S::pinWrappedEntropyKey, "false"},
        {"getPinAttemptsRemaining", reader(&S::getPinAttemptsRemaining), S::pinAttemptsRemainingKey,
         "0"},
        {"getPinLength", reader(&S::getPinLength), S::pinLengthKey, "none"},
        {"getJwt", reader(&S::getJwt), S::jwtKey, "none"},
        {"getDeviceId", reader(&S::getDeviceId), S::deviceIdKey, "none"},
        {"getDeviceName", reader(&S::getDeviceName), S::deviceNameKey, "none"},
        {"isSyncEnabled", reader(&S::isSyncEnabled), S::syncEnabledKey, "false"},
        {"getLastSyncCursor", reader(&S::getLastSyncCursor), S::lastSyncAtKey, "0"},
        {"getLastSyncWallTime", reader(&S::getLastSyncWallTime), S::lastSyncWallTimeKey, "0"},
    };
    return cases;
}

const ReadCase& readCase(const char* name)
{
    for (const auto& c : readCases()) {
        if (QLatin1String(c.name) == QLatin1String(name)) {
            return c;
        }
    }
    // The function returns a reference and has nothing to return for an unknown name, so a
    // mistyped reader in a table fails its test at once.
    throw std::logic_error(name);
}

} // namespace

TEST_F(SecureStorageServiceTest, FreshStoreReadsAsAbsent)
{
    for (const auto& c : readCases()) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.read(service), c.absent);
    }
}

TEST_F(SecureStorageServiceTest, WritesStoreTheDocumentedFormAndReadBack)
{
    using S = SecureStorageService;
    const QByteArray salt(16, '\x01');
    const QByteArray wrapped56(56, '\xfe');
    const QByteArray wrapped72(72, '\x7f');
    // name is just the label in the failure trace. reader must match a name in readCases exactly,
    // which is why the two setSyncEnabled rows can share one getter.
    struct Case {
        const char* name;
        std::function<QCoro::Task<void>(S&)> write;
        QString key;
        QString stored;
        const char* reader;
        QString readBack;
    };
    // Sixteen bytes of 0x01 are five groups of three and one byte over, hence 20 characters, then
    // "AQ==". The cursor 9007199254740993 is 2^53 + 1, which a double cannot hold, so a detour
    // through floating point would come back as 9007199254740992.
    const std::vector<Case> cases{
        {"markSetup", [](S& s) { return s.markSetup(); }, S::isSetupKey, "true", "isSetup", "true"},
        {"storeSalt", [&](S& s) { return s.storeSalt(salt); }, S::masterSaltKey,
         "AQEBAQEBAQEBAQEBAQEBAQ==", "getSalt", show(std::optional(salt))},
        {"storePasswordWrappedEntropy",
         [&](S& s) { return s.storePasswordWrappedEntropy(wrapped56); },
         S::passwordWrappedEntropyKey, QString::fromLatin1(wrapped56.toBase64()),
         "getPasswordWrappedEntropy", show(std::optional(wrapped56))},
        {"storeSeedWrappedMasterKey", [&](S& s) { return s.storeSeedWrappedMasterKey(wrapped72); },
         S::seedWrappedMasterKeyKey, QString::fromLatin1(wrapped72.toBase64()),
         "getSeedWrappedMasterKey", show(std::optional(wrapped72))},
        {"storeUserId", [](S& s) { return s.storeUserId("0123456789abcdef0123456789abcdef"); },
         S::userIdKey, "0123456789abcdef0123456789abcdef", "getUserId",
         "text:0123456789abcdef0123456789abcdef"},
        {"setPinAttemptsRemaining", [](S& s) { return s.setPinAttemptsRemaining(3); },
         S::pinAttemptsRemainingKey, "3", "getPinAttemptsRemaining", "3"},
        {"storeJwt", [](S& s) { return s.storeJwt("eyJ.a.b"); }, S::jwtKey, "eyJ.a.b", "getJwt",
         "text:eyJ.a.b"},
        {"storeDeviceId",
         [](S& s) { return s.storeDeviceId("6f1c2b1e-3a4d-4e5f-8a9b-0c1d2e3f4a5b"); },
         S::deviceIdKey, "6f1c2b1e-3a4d-4e5f-8a9b-0c1d2e3f4a5b", "getDeviceId",
         "text:6f1c2b1e-3a4d-4e5f-8a9b-0c1d2e3f4a5b"},
        {"storeDeviceName", [](S& s) { return s.storeDeviceName("Büro PC"); }, S::deviceNameKey,
         "Büro PC", "getDeviceName", "text:Büro PC"},
        {"setSyncEnabled true", [](S& s) { return s.setSyncEnabled(true); }, S::syncEnabledKey,
         "true", "isSyncEnabled", "true"},
        {"setSyncEnabled false", [](S& s) { return s.setSyncEnabled(false); }, S::syncEnabledKey,
         "false", "isSyncEnabled", "false"},
        {"setLastSyncCursor", [](S& s) { return s.setLastSyncCursor(9007199254740993LL); },
         S::lastSyncAtKey, "9007199254740993", "getLastSyncCursor", "9007199254740993"},
        {"setLastSyncWallTime", [](S& s) { return s.setLastSyncWallTime(1709625600123LL); },
         S::lastSyncWallTimeKey, "1709625600123", "getLastSyncWallTime", "1709625600123"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        await(c.write(service));
        // The raw entry is checked before the read-back, because a setter and getter that agreed
        // on a different form would pass a round trip unnoticed.
        EXPECT_EQ(backend->entries().value(c.key), c.stored);
        EXPECT_EQ(readCase(c.reader).read(service), c.readBack);
    }
    // This key has no row in readCases, so only its stored text is compared.
    await(service.storeDevicePubKey("AAAA"));
    EXPECT_EQ(backend->entries().value(S::devicePubKeyKey), "AAAA");
}

TEST_F(SecureStorageServiceTest, StoredTextsParseAsDocumented)
{
    using S = SecureStorageService;
    struct Case {
        const char* reader;
        QString key;
        QString stored;
        QString expected;
    };
    const QString badNumber =
        QStringLiteral("error:FormatException: Invalid radix-10 number: \"six\"");
    const QString badBase64 = QStringLiteral("error:FormatException: Invalid Base64 data");
    // Flags are true for the exact text "true" alone: other case, "1" or a trailing space give
    // false. Unparsable numbers are errors except for the PIN length, which reads as "none", and
    // "-1" passes through unclamped. hasPin does not decode, so the "####" that fails
    // getPinWrappedEntropy still gives true. An empty text is a present user ID but an invalid
    // number.
    const std::vector<Case> cases{
        {"isSetup", S::isSetupKey, "TRUE", "false"},
        {"isSetup", S::isSetupKey, "1", "false"},
        {"isSetup", S::isSetupKey, "true ", "false"},
        {"isSyncEnabled", S::syncEnabledKey, "yes", "false"},
        {"getSalt", S::masterSaltKey, "not base64!", badBase64},
        {"getPasswordWrappedEntropy", S::passwordWrappedEntropyKey, "@@@@", badBase64},
        {"getSeedWrappedMasterKey", S::seedWrappedMasterKeyKey, "A", badBase64},
        {"getPinSalt", S::pinSaltKey, "****", badBase64},
        {"getPinDeviceSecret", S::pinDeviceSecretKey, "%%%%", badBase64},
        {"getPinWrappedEntropy", S::pinWrappedEntropyKey, "####", badBase64},
        {"hasPin", S::pinWrappedEntropyKey, "####", "true"},
        {"getPinAttemptsRemaining", S::pinAttemptsRemainingKey, "six", badNumber},
        {"getPinAttemptsRemaining", S::pinAttemptsRemainingKey, "-1", "-1"},
        {"getPinLength", S::pinLengthKey, "6", "6"},
        {"getPinLength", S::pinLengthKey, "six", "none"},
        {"getPinLength", S::pinLengthKey, "6.0", "none"},
        {"getLastSyncCursor", S::lastSyncAtKey, "six", badNumber},
        {"getLastSyncCursor", S::lastSyncAtKey, "1.5",
         "error:FormatException: Invalid radix-10 number: \"1.5\""},
        {"getLastSyncWallTime", S::lastSyncWallTimeKey, "six", badNumber},
        {"getLastSyncWallTime", S::lastSyncWallTimeKey, "",
         "error:FormatException: Invalid radix-10 number: \"\""},
        {"getUserId", S::userIdKey, "", "text:"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.reader) + " on \"" + c.stored.toStdString() + "\"");
        // put goes round the service's setters, so a row can plant text in a form they would not
        // produce. Rows that share a key replace one another's text.
        backend->put(c.key, c.stored);
        EXPECT_EQ(readCase(c.reader).read(service), c.expected);
    }
}

TEST_F(SecureStorageServiceTest, OperationsRunOneAtATimeInRequestOrderAcrossCallers)
{
    // Three callers interleave without awaiting; a multi-step operation lets the others' steps
    // run between its own.
    backend->put(SecureStorageService::userIdKey, "old");
    // An operation takes its place when it is requested, not when it is awaited, so this read must
    // still return "old" although the write of "new" is requested before the first await.
    auto read = service.getUserId();
    auto write = service.storeUserId("new");
    auto pin = service.storePin(QByteArray(16, 'a'), QByteArray(32, 'b'), QByteArray(56, 'c'), 6);
    auto jwt = service.storeJwt("token");
    auto flag = service.isSetup();

    EXPECT_EQ(show(await(std::move(read))), "text:old");
    await(std::move(write));
    await(std::move(pin));
    await(std::move(jwt));
    EXPECT_FALSE(await(std::move(flag)));

    // A maximum of 1 means that no two backend calls overlapped.
    EXPECT_EQ(backend->maxConcurrent(), 1);
    // storePin queues its first write with the request and each further one after the previous has
    // finished. By then the JWT write and the setup read are already waiting, so both land between
    // the PIN salt and the device secret. With no other callers left, the remaining four PIN
    // writes follow one another.
    const QStringList expected{
        "read varnel_user_id",
        "write varnel_user_id=new",
        "write varnel_pin_salt=" + QString::fromLatin1(QByteArray(16, 'a').toBase64()),
        "write varnel_jwt=token",
        "read varnel_is_setup",
        "write varnel_pin_device_secret=" + QString::fromLatin1(QByteArray(32, 'b').toBase64()),
        "write varnel_pin_wrapped_entropy=" + QString::fromLatin1(QByteArray(56, 'c').toBase64()),
        "write varnel_pin_attempts_remaining=5",
        "write varnel_pin_length=6",
    };
    EXPECT_EQ(backend->log(), expected);
}

TEST_F(SecureStorageServiceTest, AFailureReachesOnlyItsOwnCaller)
{
    // The failing key is used by both a read and a write, with operations on other keys before,
    // between and after them.
    backend->failOn(SecureStorageService::jwtKey);
    auto before = service.storeUserId("u");
    auto failing = service.getJwt();
    auto after = service.storeDeviceName("laptop");
    auto failingWrite = service.storeJwt("t");
    auto last = service.getDeviceName();

    await(std::move(before));
    // EXPECT_THROW cannot look at the message, hence the explicit catch. FAIL covers the case
    // where the read returns normally.
    try {
        await(std::move(failing));
        FAIL() << "the failing read completed";
    } catch (const VarnelException& e) {
        EXPECT_EQ(e.message(), "Secure storage failed for varnel_jwt");
    }
    await(std::move(after));
    EXPECT_THROW(await(std::move(failingWrite)), VarnelException);
    // This was requested behind both failures, so the value shows that the queue went on past
    // them.
    EXPECT_EQ(show(await(std::move(last))), "text:laptop");
    EXPECT_EQ(backend->maxConcurrent(), 1);

    // The same service recovers once the backend does: a failure is not remembered for the key.
    backend->stopFailing();
    await(service.storeJwt("t2"));
    EXPECT_EQ(show(await(service.getJwt())), "text:t2");
}

TEST_F(SecureStorageServiceTest, AFailedStepEndsAMultiStepOperation)
{
    // storePin writes salt, device secret, wrapped entropy, attempts and length in that order.
    // With the third failing, the first two entries stay in the store and the last two are not
    // attempted.
    backend->failOn(SecureStorageService::pinWrappedEntropyKey);
    EXPECT_THROW(await(service.storePin("s", "d", "e", 4)), VarnelException);
    EXPECT_TRUE(backend->entries().contains(SecureStorageService::pinSaltKey));
    EXPECT_TRUE(backend->entries().contains(SecureStorageService::pinDeviceSecretKey));
    EXPECT_FALSE(backend->entries().contains(SecureStorageService::pinAttemptsRemainingKey));
    EXPECT_FALSE(backend->entries().contains(SecureStorageService::pinLengthKey));
}

// The last owner may let go while the store is still answering (a lock or a teardown meanwhile):
// the operation then runs to its end on a service that is still there.
TEST(SecureStorageServiceLifetimeTest, AnOperationOutlivesTheLastOwnerOfItsService)
{
    // The service is held by shared_ptr here, unlike in the fixture, so the test can drop its last
    // owner and watch the lifetime through a weak_ptr.
    auto backend = std::make_shared<RecordingSecureStorageBackend>();
    auto service = std::make_shared<SecureStorageService>(backend);
    std::weak_ptr<SecureStorageService> watch = service;
    // Holding the next backend call stops storePin at its first write, so both operations are
    // still unfinished when the owner goes. This has to be set before storePin is requested.
    backend->holdNext();
    auto pin = service->storePin(QByteArray(16, 'a'), QByteArray(32, 'b'), QByteArray(56, 'c'), 6);
    auto clearing = service->clearSyncState();
    ASSERT_TRUE(backend->isHolding());
    service.reset();
    // The test's own pointer is gone, so the pending operations must be what keeps the service
    // alive.
    EXPECT_FALSE(watch.expired());
    backend->release();
    await(std::move(pin));
    await(std::move(clearing));
    // Once both tasks are done the service must be destroyed, which rules out a reference that an
    // operation failed to give back.
    EXPECT_TRUE(watch.expired());
    EXPECT_EQ(backend->entries().value(SecureStorageService::pinLengthKey), "6");
    // Five of the nine calls are the writes of storePin, which leaves four for clearSyncState; all
    // of them ran after the owner had let go or were released then.
    EXPECT_EQ(backend->log().size(), 9);
}

TEST_F(SecureStorageServiceTest, PinLifecycle)
{
    // A leftover counter of 1 from an earlier PIN must not carry over: storePin sets it back to 5.
    backend->put(SecureStorageService::pinAttemptsRemainingKey, "1");
    await(service.storePin(QByteArray(16, 's'), QByteArray(32, 'd'), QByteArray(56, 'e'), 8));
    EXPECT_TRUE(await(service.hasPin()));
    EXPECT_EQ(await(service.getPinAttemptsRemaining()), 5);
    EXPECT_EQ(await(service.getPinLength()), 8);
    EXPECT_EQ(await(service.getPinDeviceSecret()), QByteArray(32, 'd'));

    // Emptying the log first leaves just the deletions of clearPin to compare; they run in the
    // same order as the writes of storePin.
    backend->clearLog();
    await(service.clearPin());
    EXPECT_EQ(backend->log(),
              (QStringList{"delete varnel_pin_salt", "delete varnel_pin_device_secret",
                           "delete varnel_pin_wrapped_entropy",
                           "delete varnel_pin_attempts_remaining", "delete varnel_pin_length"}));
    EXPECT_FALSE(await(service.hasPin()));
    EXPECT_EQ(await(service.getPinAttemptsRemaining()), 0);

    // Clearing again, with nothing stored, is no error.
    await(service.clearPin());
    EXPECT_FALSE(await(service.hasPin()));
}

TEST_F(SecureStorageServiceTest, ClearAllLeavesAFreshStore)
{
    await(service.storeSalt("0123456789abcdef"));
    await(service.storeUserId("u"));
    await(service.storePin("s", "d", "e", 4));
    await(service.storeJwt("t"));
    await(service.storeDeviceId("d"));
    await(service.storeDevicePubKey("k"));
    await(service.setSyncEnabled(true));
    await(service.setLastSyncCursor(7));
    await(service.setLastSyncWallTime(8));
    await(service.markSetup());
    await(service.clearAll());
    // Looking at the entries directly also covers the device public key, which no getter in the
    // table reads.
    EXPECT_TRUE(backend->entries().isEmpty());
    for (const auto& c : readCases()) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.read(service), c.absent);
    }
}

TEST(SecureStorageKnownKeysTest, EveryNameHasThePrefixAndIsUnique)
{
    // The read table uses 16 different keys, as hasPin shares one, and the device public key makes
    // 17. A new key needs this count raised. A set drops duplicates, so equal sizes mean that no
    // name is listed twice.
    const auto& keys = SecureStorageService::knownKeys();
    EXPECT_EQ(keys.size(), 17);
    EXPECT_EQ(QSet<QString>(keys.begin(), keys.end()).size(), keys.size());
    for (const auto& key : keys) {
        EXPECT_TRUE(key.startsWith("varnel_")) << key.toStdString();
    }
}
