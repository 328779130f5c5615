// The vault controller through the status machine: set-up, password and PIN unlock, recovery,
// lock (also racing a slow close) and reset, on a temporary folder and the in-memory store.
#include "core/app_bootstrap.h"
#include "core/app_state.h"
#include "core/constants/key_wrap_labels.h"
#include "core/crypto/bip39_service.h"
#include "core/crypto/crypto_service.h"
#include "core/crypto/seed_key_service.h"
#include "core/storage/app_database.h"
#include "core/storage/search_cache_database.h"
#include "core/utils/exceptions.h"

#include "test_app.h"
#include "vault_fixture.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace varnel;
using namespace std::chrono_literals;
using varnel::test::await;
using varnel::test::VaultFixture;

namespace {

/// The text form of what the task throws, or "no failure".
template <typename T> QString failureOf(QCoro::Task<T>&& task)
{
    try {
        await(std::move(task));
    } catch (const std::exception& e) {
        return errorText(e);
    }
    return QStringLiteral("no failure");
}

QStringList phraseOf(char seed)
{
    WipedBytes entropy(16);
    for (std::size_t i = 0; i < entropy.size(); ++i) {
        entropy[i] = std::uint8_t(seed * 7 + i * 13);
    }
    return Bip39Service().entropyToMnemonic(entropy);
}

const QString kPassword = QStringLiteral("correct horse battery");

QStringList setUpVault(VaultFixture& vault)
{
    await(vault.state().ready());
    vault.state().startSetup();
    const QStringList words = *vault.bootstrap().wizard().words;
    vault.state().confirmSeedWrittenDown();
    vault.state().verifySeedWords();
    await(vault.state().completeSetup(kPassword));
    return words;
}

} // namespace

TEST(AppBootstrapTest, PinPatternTakesExactlyFourToEightAsciiDigits)
{
    struct Case {
        const char* name;
        QString pin;
        bool accepted;
    };
    const Case cases[] = {
        {"four digits", QStringLiteral("1234"), true},
        {"eight digits", QStringLiteral("12345678"), true},
        {"three digits", QStringLiteral("123"), false},
        {"nine digits", QStringLiteral("123456789"), false},
        {"a letter", QStringLiteral("12a4"), false},
        {"trailing line break", QStringLiteral("1234\n"), false},
        {"leading blank", QStringLiteral(" 1234"), false},
        {"Arabic-Indic digits", QString::fromUtf8("\u0661\u0662\u0663\u0664"), false},
        {"fullwidth digits", QString::fromUtf8("\uff11\uff12\uff13\uff14"), false},
        {"empty", QString(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AppBootstrap::pinFormatRegExp().match(c.pin).hasMatch(), c.accepted);
    }
}

TEST(AppBootstrapTest, LabelsAreTheFixedTexts)
{
    EXPECT_STREQ(key_wrap_labels::seedWrappedMasterKeyAad, "varnel-seed-wrapped-mk1");
    EXPECT_STREQ(key_wrap_labels::passwordWrappedEntropyAad, "varnel-password-entropy1");
    EXPECT_STREQ(key_wrap_labels::pinWrappedEntropyAad, "varnel-pin-entropy1");
}

TEST(VaultFlowTest, SetupLockAndPasswordUnlock)
{
    VaultFixture vault;
    auto& state = vault.state();
    await(state.ready());
    EXPECT_EQ(state.status(), AppStatus::noSetup);
    EXPECT_EQ(failureOf(state.completeSetup(kPassword)), "Exception: No seed generated");

    // The wizard's steps back and forth, and a cancel that forgets the phrase.
    state.startSetup();
    EXPECT_EQ(state.status(), AppStatus::setupSeedDisplay);
    state.cancelSetup();
    EXPECT_EQ(state.status(), AppStatus::noSetup);
    EXPECT_FALSE(vault.bootstrap().wizard().entropy.has_value());
    state.startSetup();
    const QStringList words = *vault.bootstrap().wizard().words;
    ASSERT_EQ(words.size(), 12);
    state.confirmSeedWrittenDown();
    EXPECT_EQ(state.status(), AppStatus::setupSeedVerify);
    state.backToSeedDisplay();
    EXPECT_EQ(state.status(), AppStatus::setupSeedDisplay);
    state.confirmSeedWrittenDown();
    state.verifySeedWords();
    EXPECT_EQ(state.status(), AppStatus::setupPassword);

    // Leftovers of an earlier vault are deleted before the new one opens its files.
    QDir().mkpath(vault.dataRoot());
    QFile stale(QDir(vault.dataRoot()).filePath("notes.db"));
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.write("not a database of this vault");
    stale.close();

    vault.store().clearLog();
    await(state.completeSetup(kPassword));
    EXPECT_EQ(state.status(), AppStatus::authenticated);
    EXPECT_EQ(vault.indexChecks(), 1);
    EXPECT_EQ(vault.writtenKeys(),
              (QStringList{"varnel_master_salt", "varnel_user_id", "varnel_seed_wrapped_master_key",
                           "varnel_password_wrapped_entropy", "varnel_is_setup"}));
    EXPECT_EQ(vault.store().entries().value("varnel_is_setup"), "true");
    ASSERT_TRUE(vault.bootstrap().masterKey());
    ASSERT_TRUE(vault.bootstrap().authKeyPair());
    EXPECT_FALSE(vault.bootstrap().wizard().words.has_value());
    ASSERT_TRUE(AppDatabase::instance());
    ASSERT_TRUE(SearchCacheDatabase::isInitialized());
    EXPECT_TRUE(await(AppDatabase::instance()->getAllNotes()).empty());
    EXPECT_EQ(vault.container().read(databaseProvider), AppDatabase::instance());
    EXPECT_FALSE(vault.container().read(pinEnabledProvider));
    // No secret in the store in the clear: every item is wrapped or random.
    const QByteArray userIdLine = vault.store().entries().value("varnel_user_id").toUtf8();
    EXPECT_EQ(userIdLine.size(), 32);
    for (const auto& value : vault.store().entries()) {
        EXPECT_FALSE(value.contains(words.join(' ')));
    }
    EXPECT_EQ(failureOf(state.completeSetup(kPassword)), "Exception: No seed generated");

    // Lock, with a second lock in the same moment ignored.
    auto first = state.lock();
    EXPECT_EQ(state.status(), AppStatus::unauthenticated);
    EXPECT_TRUE(state.hasPendingLock());
    await(state.lock());
    await(std::move(first));
    EXPECT_FALSE(state.hasPendingLock());
    EXPECT_FALSE(vault.bootstrap().masterKey());
    EXPECT_FALSE(vault.bootstrap().authKeyPair());
    EXPECT_FALSE(AppDatabase::instance());
    EXPECT_FALSE(SearchCacheDatabase::isInitialized());
    await(state.lock()); // already locked: completes without error

    EXPECT_EQ(failureOf(state.unlock("wrong password")), "Exception: Invalid password");
    EXPECT_EQ(state.status(), AppStatus::unauthenticated);
    EXPECT_FALSE(vault.bootstrap().masterKey());

    await(state.unlock(kPassword));
    EXPECT_EQ(state.status(), AppStatus::authenticated);
    EXPECT_EQ(vault.indexChecks(), 2);
    EXPECT_TRUE(AppDatabase::instance());

    // The phrase again, and checks of phrases against the vault.
    EXPECT_EQ(await(vault.bootstrap().revealMnemonic(kPassword)), words);
    await(vault.bootstrap().verifyMnemonic(words));
    EXPECT_EQ(failureOf(vault.bootstrap().verifyMnemonic(phraseOf('x'))),
              "Exception: This phrase doesn't match this vault");
    EXPECT_EQ(failureOf(vault.bootstrap().verifyMnemonic(words.mid(0, 11))).left(27),
              "Invalid argument(s): Mnemon");

    // One altered byte of the password-wrapped entropy reads as a wrong password.
    QByteArray wrapped = QByteArray::fromBase64(
        vault.store().entries().value("varnel_password_wrapped_entropy").toLatin1());
    wrapped[30] = char(wrapped[30] ^ 0x01);
    vault.store().put("varnel_password_wrapped_entropy", QString::fromLatin1(wrapped.toBase64()));
    EXPECT_EQ(failureOf(vault.bootstrap().revealMnemonic(kPassword)),
              "Exception: Invalid password");

    // A damaged seed-wrapped master key reports the library's decryption failure.
    QByteArray seedWrapped = QByteArray::fromBase64(
        vault.store().entries().value("varnel_seed_wrapped_master_key").toLatin1());
    seedWrapped[30] = char(seedWrapped[30] ^ 0x01);
    vault.store().put("varnel_seed_wrapped_master_key",
                      QString::fromLatin1(seedWrapped.toBase64()));
    await(state.lock());
    EXPECT_EQ(failureOf(state.resetPassword(words, "another")), "Decryption failed");
}

TEST(VaultFlowTest, PinLifecycleAndPasswordResetWithThePhrase)
{
    VaultFixture vault;
    const QStringList words = setUpVault(vault);
    auto& state = vault.state();
    auto& store = vault.store();

    EXPECT_EQ(failureOf(state.setupPin("123", kPassword)), "Exception: PIN must be 4–8 digits");
    EXPECT_EQ(failureOf(state.setupPin("12345678\n", kPassword)),
              "Exception: PIN must be 4–8 digits");
    EXPECT_EQ(failureOf(state.setupPin("2468", "wrong password")), "Exception: Invalid password");
    EXPECT_FALSE(store.entries().contains("varnel_pin_wrapped_entropy"));

    store.clearLog();
    await(state.setupPin("2468", kPassword));
    EXPECT_TRUE(vault.container().read(pinEnabledProvider));
    EXPECT_EQ(
        vault.writtenKeys(),
        (QStringList{"varnel_pin_salt", "varnel_pin_device_secret", "varnel_pin_wrapped_entropy",
                     "varnel_pin_attempts_remaining", "varnel_pin_length"}));
    EXPECT_EQ(store.entries().value("varnel_pin_length"), "4");

    // Wrong format: refused without an attempt.
    await(state.lock());
    EXPECT_EQ(failureOf(state.unlockPin("12a4")), "Exception: Incorrect PIN");
    EXPECT_EQ(store.entries().value("varnel_pin_attempts_remaining"), "5");
    // Three wrong, then the right one restores the count.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(failureOf(state.unlockPin("1357")), "Exception: Incorrect PIN");
    }
    EXPECT_EQ(store.entries().value("varnel_pin_attempts_remaining"), "2");
    await(state.unlockPin("2468"));
    EXPECT_EQ(state.status(), AppStatus::authenticated);
    EXPECT_EQ(store.entries().value("varnel_pin_attempts_remaining"), "5");

    // A new password with the phrase; the PIN keeps working, the old password stops.
    await(state.lock());
    EXPECT_EQ(failureOf(state.resetPassword(phraseOf('y'), "new password")),
              "Exception: This phrase doesn't match this vault");
    store.clearLog();
    await(state.resetPassword(words, "new password"));
    EXPECT_EQ(state.status(), AppStatus::authenticated);
    EXPECT_EQ(vault.writtenKeys(),
              (QStringList{"varnel_master_salt", "varnel_password_wrapped_entropy"}));
    await(state.lock());
    EXPECT_EQ(failureOf(state.unlock(kPassword)), "Exception: Invalid password");
    await(state.unlockPin("2468"));
    await(state.lock());

    // Five wrong PINs remove the PIN; the sixth try is told so.
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(failureOf(state.unlockPin("9999")), "Exception: Incorrect PIN");
    }
    EXPECT_EQ(failureOf(state.unlockPin("9999")),
              "Exception: Too many attempts. PIN disabled — use your master password.");
    EXPECT_FALSE(vault.bootstrap().pinEnabled());
    for (const char* key :
         {"varnel_pin_salt", "varnel_pin_device_secret", "varnel_pin_wrapped_entropy",
          "varnel_pin_attempts_remaining", "varnel_pin_length"}) {
        EXPECT_FALSE(store.entries().contains(key)) << key;
    }
    EXPECT_EQ(failureOf(state.unlockPin("2468")),
              "Exception: PIN disabled. Use your master password.");
    await(state.unlock("new password"));

    // A PIN group missing one item is disabled at the next PIN unlock; no attempt is derived.
    await(state.setupPin("86420", "new password"));
    await(state.lock());
    await(store.remove("varnel_pin_device_secret"));
    EXPECT_EQ(failureOf(state.unlockPin("86420")),
              "Exception: PIN disabled. Use your master password.");
    vault.container().invalidate(pinEnabledProvider);
    EXPECT_FALSE(vault.container().read(pinEnabledProvider));

    await(state.unlock("new password"));
    await(state.setupPin("1111", "new password"));
    await(state.disablePin());
    EXPECT_FALSE(vault.container().read(pinEnabledProvider));
}

TEST(VaultFlowTest, ALockOutlastingTheWaitLeavesTheNextUnlockAlone)
{
    VaultFixture vault;
    setUpVault(vault);
    auto& state = vault.state();
    auto& timers = vault.timers();
    // The lock's close takes 6 s in all.
    vault.bootstrap().notesCloseDelay = 6000ms;

    auto locking = state.lock();
    EXPECT_EQ(state.status(), AppStatus::unauthenticated);
    auto unlocking = state.unlock(kPassword);
    for (int i = 0; i < 2000 && timers.pending() < 2; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    ASSERT_EQ(timers.pending(), 2); // the lock's slow close and the unlock's 5 s wait

    timers.advance(5000ms);
    await(std::move(unlocking));
    EXPECT_EQ(state.status(), AppStatus::authenticated);
    const auto key = vault.bootstrap().masterKey();
    const auto keyPair = vault.bootstrap().authKeyPair();
    const auto notes = AppDatabase::instance();
    const auto search = SearchCacheDatabase::instance();
    ASSERT_TRUE(key && keyPair && notes && search);
    int providerChanges = 0;
    auto subscription = listen(vault.container(), databaseProvider, nullptr,
                               [&providerChanges] { ++providerChanges; });
    (void)vault.container().read(databaseProvider);

    timers.advance(1000ms);
    await(std::move(locking));
    EXPECT_EQ(vault.bootstrap().masterKey(), key);
    EXPECT_FALSE(key->isDisposed());
    EXPECT_EQ(vault.bootstrap().authKeyPair(), keyPair);
    EXPECT_FALSE(keyPair->secretKey.isDisposed());
    EXPECT_EQ(AppDatabase::instance(), notes);
    EXPECT_EQ(SearchCacheDatabase::instance(), search);
    EXPECT_TRUE(await(search->searchNoteIds("x")).isEmpty());
    EXPECT_TRUE(await(notes->getAllNotes()).empty());
    EXPECT_EQ(providerChanges, 0);
    EXPECT_EQ(state.status(), AppStatus::authenticated);
}

TEST(VaultFlowTest, ResetRetriesAFolderThatCannotBeRemovedAtFirst)
{
    VaultFixture vault;
    vault.autoAdvanceTimers();
    QDir().mkpath(QDir(vault.dataRoot()).filePath("images"));
    QFile image(QDir(vault.dataRoot()).filePath("images/a.bin"));
    ASSERT_TRUE(image.open(QIODevice::WriteOnly));
    image.write("x");
    image.close();
    vault.store().put("varnel_is_setup", "true");
    vault.store().put("varnel_pin_wrapped_entropy", "abc");
    auto& state = vault.state();
    await(state.ready());
    EXPECT_EQ(state.status(), AppStatus::unauthenticated);
    EXPECT_TRUE(vault.bootstrap().pinEnabled());

    vault.bootstrap().failingFolder = vault.dataRoot();
    vault.bootstrap().failingRemovals = 2;
    await(state.reset());
    EXPECT_EQ(state.status(), AppStatus::noSetup);
    EXPECT_FALSE(QDir(vault.dataRoot()).exists());
    EXPECT_TRUE(vault.store().entries().isEmpty());
    EXPECT_FALSE(vault.bootstrap().pinEnabled());
    EXPECT_EQ(vault.timers().delays(),
              (std::vector<std::chrono::milliseconds>{600ms, 300ms, 600ms}));

    // A missing folder counts as removed.
    await(state.reset());

    // A folder that never goes: eight tries, seven waits, and the reset message.
    QDir().mkpath(vault.dataRoot());
    vault.bootstrap().failingRemovals = 100;
    vault.bootstrap().removalCalls = 0;
    const auto before = vault.timers().delays().size();
    state.startSetup();
    EXPECT_EQ(failureOf(state.reset()), "Exception: " + AppBootstrap::resetFailedMessage());
    EXPECT_EQ(state.status(), AppStatus::noSetup);
    EXPECT_EQ(vault.bootstrap().removalCalls, 8);
    EXPECT_EQ(vault.timers().delays().size() - before, 8u); // 600 ms and seven retry waits
    EXPECT_EQ(vault.timers().delays().back(), 2100ms);
    EXPECT_FALSE(vault.bootstrap().wizard().words.has_value());
}

TEST(VaultFlowTest, AFailingStartCheckGivesTheErrorStatus)
{
    VaultFixture vault;
    vault.store().failOn("varnel_is_setup");
    await(vault.state().ready());
    EXPECT_EQ(vault.state().status(), AppStatus::error);
    EXPECT_TRUE(vault.state().error());
    EXPECT_EQ(appStatusText(AppStatus::setupSeedVerify), "AppStatus.setupSeedVerify");
}
