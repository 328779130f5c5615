// The vault controller through the status machine: set-up, password and PIN unlock, recovery,
// lock (also racing a slow close) and reset, on a temporary folder and the in-memory store.
#include "core/app_bootstrap.h"
#include "core/app_state.h"
#include "core/constants/key_wrap_labels.h"
#include "core/crypto/bip39_service.h"
#include "core/crypto/crypto_service.h"
#include "core/crypto/seed_key_service.h"
#include "core/lock_steps.h"
#include "core/providers/settings_file.h"
#include "core/storage/app_database.h"
#include "core/storage/image_repository.h"
#include "core/storage/master_key_getter.h"
#include "core/storage/search_cache_database.h"
#include "core/storage/secure_storage_service.h"
#include "core/utils/exceptions.h"
#include "features/notes/data/note_repository.h"
#include "features/notes/presentation/providers/cache_rebuild_provider.h"
#include "features/notes/presentation/providers/note_title_cache.h"

#include "db_test_support.h"
#include "recording_secure_storage_backend.h"
#include "test_app.h"
#include "vault_fixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPromise>
#include <QTemporaryDir>
#include <QTest>

#include <qcoro/qcorofuture.h>

#include <sys/stat.h>

#include <functional>

#include <gtest/gtest.h>

using namespace varnel;
using namespace std::chrono_literals;
using varnel::test::await;
using varnel::test::failureOf;
using varnel::test::openRawDatabase;
using varnel::test::VaultFixture;

namespace {

// Sixteen bytes of entropy make a twelve-word BIP39 phrase, and a given seed gives the same phrase
// at each call. Byte i is seed * 7 + i * 13, cut to eight bits: seed 3 gives 21, 34, 47 and so on
// up to 216, while 'x' (120) starts at 840 mod 256 = 72. The checksum is valid, so such a phrase
// is turned down for belonging to another vault and not for its form.
QStringList phraseOf(char seed)
{
    WipedBytes entropy(16);
    for (std::size_t i = 0; i < entropy.size(); ++i) {
        entropy[i] = std::uint8_t(seed * 7 + i * 13);
    }
    return Bip39Service().entropyToMnemonic(entropy);
}

const QString kPassword = QStringLiteral("correct horse battery");

// Walks a fresh fixture through the whole wizard and leaves it unlocked under kPassword. The words
// are copied out before completeSetup, because a set-up that succeeds clears the wizard and the
// phrase with it. The result is what later calls need for a password reset or a phrase check.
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

// The pattern is tried with a plain match, which would also accept a hit in the middle of the
// text, so its own anchors have to refuse nine digits or a leading blank. The line-break case is
// there because a dollar sign in a regular expression also matches just before a final newline.
// The two non-Latin cases hold characters that Unicode counts as digits.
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

// The labels are spelled out a second time here, so an edit to the header alone fails the test.
// EXPECT_STREQ compares the characters and not the pointers.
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
    // Without startSetup there is no phrase to build a vault from. The same message comes back
    // further down after a finished set-up, since that one empties the wizard.
    EXPECT_EQ(failureOf(state.completeSetup(kPassword)), "Exception: No seed generated");

    // The wizard's steps back and forth, and a cancel that forgets the phrase.
    state.startSetup();
    EXPECT_EQ(state.status(), AppStatus::setupSeedDisplay);
    state.cancelSetup();
    EXPECT_EQ(state.status(), AppStatus::noSetup);
    EXPECT_FALSE(vault.bootstrap().wizard().entropy.has_value());
    state.startSetup();
    // Read after the second startSetup, because the cancel threw away the first phrase. The copy
    // has to outlive completeSetup, which clears the wizard.
    const QStringList words = *vault.bootstrap().wizard().words;
    // A fatal check, as the words are dereferenced and cut to eleven later on to make a phrase of
    // the wrong length.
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
    // The text is no database, so a set-up that tried to open this file instead of deleting it
    // would fail.
    QFile stale(QDir(vault.dataRoot()).filePath("notes.db"));
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.write("not a database of this vault");
    stale.close();

    // Clearing the log first means that writtenKeys below lists what completeSetup wrote and
    // nothing from before.
    vault.store().clearLog();
    await(state.completeSetup(kPassword));
    EXPECT_EQ(state.status(), AppStatus::authenticated);
    // The count goes up by one for each successful opening: 1 after the set-up here, still 1 after
    // the wrong password, then 2 after the unlock further down.
    EXPECT_EQ(vault.indexChecks(), 1);
    // The order is compared as well as the names. varnel_is_setup comes last, and it is the entry
    // the start check reads, so a set-up that breaks off at an earlier write does not pass for a
    // finished vault.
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
    // The provider has to hand out the same database object as the static accessor, or parts of
    // the application would work on different connections.
    EXPECT_EQ(vault.container().read(databaseProvider), AppDatabase::instance());
    EXPECT_FALSE(vault.container().read(pinEnabledProvider));
    // No secret in the store in the clear: every item is wrapped or random.
    const QByteArray userIdLine = vault.store().entries().value("varnel_user_id").toUtf8();
    EXPECT_EQ(userIdLine.size(), 32);
    for (const auto& value : vault.store().entries()) {
        EXPECT_FALSE(value.contains(words.join(' ')));
    }
    EXPECT_EQ(failureOf(state.completeSetup(kPassword)), "Exception: No seed generated");

    // Lock, with a second lock in the same moment ignored. A step of the lock that waits for
    // the test keeps the first one running, however fast the databases close.
    QPromise<void> held;
    held.start();
    const auto steps = vault.container().read(lockStepsProvider);
    const int holding = steps->add(
        QStringLiteral("Held by the test"),
        [future = held.future()]() -> QCoro::Task<void> { co_await QFuture<void>(future); });
    // The coroutine runs at once up to its first real wait, so the status has already changed when
    // lock() returns, long before the databases are closed. The task is kept in a variable to be
    // awaited once the held step is let go.
    auto first = state.lock();
    EXPECT_EQ(state.status(), AppStatus::unauthenticated);
    EXPECT_TRUE(state.hasPendingLock());
    // Awaiting the second lock here would hang if it joined the first one, as the held step is
    // still open. It completes straight away, and the pending flag shows that the first lock is
    // still running.
    await(state.lock());
    EXPECT_TRUE(state.hasPendingLock());
    // The promise must be finished before the first lock is awaited. The other way round, the
    // await would sit on a step that nothing lets go.
    held.finish();
    await(std::move(first));
    // Taken out again so that the later locks in this test run without it.
    steps->remove(holding);
    EXPECT_FALSE(state.hasPendingLock());
    EXPECT_FALSE(vault.bootstrap().masterKey());
    EXPECT_FALSE(vault.bootstrap().authKeyPair());
    EXPECT_FALSE(AppDatabase::instance());
    EXPECT_FALSE(SearchCacheDatabase::isInitialized());
    // The getter throws from an ordinary call, while failureOf takes a task. The small coroutine
    // turns the exception into a failed task, and the container comes in as a parameter so that
    // its pointer is stored in the coroutine's own frame.
    EXPECT_EQ(failureOf([](ProviderContainer* c) -> QCoro::Task<void> {
                  (void)c->read(masterKeyGetterProvider)();
                  co_return;
              }(&vault.container())),
              "Bad state: Master key not available. User must be authenticated.");
    await(state.lock()); // already locked: completes without error

    // A wrong password leaves the status and the empty key slot as they were, so the right one can
    // follow at once.
    EXPECT_EQ(failureOf(state.unlock("wrong password")), "Exception: Invalid password");
    EXPECT_EQ(state.status(), AppStatus::unauthenticated);
    EXPECT_FALSE(vault.bootstrap().masterKey());

    await(state.unlock(kPassword));
    EXPECT_EQ(state.status(), AppStatus::authenticated);
    EXPECT_EQ(vault.indexChecks(), 2);
    EXPECT_TRUE(AppDatabase::instance());
    // Compares addresses, not contents: the getter must refer to the controller's own key object,
    // because a copy would stay in memory when the lock disposes of the original.
    EXPECT_EQ(&vault.container().read(masterKeyGetterProvider)(),
              vault.bootstrap().masterKey().get());

    // The phrase again, and checks of phrases against the vault.
    EXPECT_EQ(await(vault.bootstrap().revealMnemonic(kPassword)), words);
    await(vault.bootstrap().verifyMnemonic(words));
    // The phrase from 'x' is well formed with a valid checksum, so it gets as far as the
    // comparison with the vault. The eleven words of the next check fail earlier, on their form,
    // and give an argument error instead.
    EXPECT_EQ(failureOf(vault.bootstrap().verifyMnemonic(phraseOf('x'))),
              "Exception: This phrase doesn't match this vault");
    // Just the first 27 characters are compared, "Invalid argument(s): Mnemon", which leaves the
    // rest of the wording free.
    EXPECT_EQ(failureOf(vault.bootstrap().verifyMnemonic(words.mid(0, 11))).left(27),
              "Invalid argument(s): Mnemon");

    // One altered byte of the password-wrapped entropy reads as a wrong password.
    QByteArray wrapped = QByteArray::fromBase64(
        vault.store().entries().value("varnel_password_wrapped_entropy").toLatin1());
    // Flipping one bit keeps the length and the Base64 form intact, so the damage can show up only
    // when the item is decrypted. The changed item stays in the store, which is why the rest of
    // this test gets in with the phrase and not with the password.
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
    // The lock drops the master key from memory, so the reset that follows has to unwrap the
    // damaged item from the store. The phrase is the right one here, and the message differs from
    // the one for a foreign phrase.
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
    // The PIN is well formed this time, so the password check is what refuses it. The next line
    // makes sure that none of the three refusals left a wrapped item behind.
    EXPECT_EQ(failureOf(state.setupPin("2468", "wrong password")), "Exception: Invalid password");
    EXPECT_FALSE(store.entries().contains("varnel_pin_wrapped_entropy"));

    store.clearLog();
    await(state.setupPin("2468", kPassword));
    EXPECT_TRUE(vault.container().read(pinEnabledProvider));
    // These five entries form the PIN group. They are created together here and removed together
    // after too many wrong tries, and a group with a gap counts as no PIN at all.
    EXPECT_EQ(
        vault.writtenKeys(),
        (QStringList{"varnel_pin_salt", "varnel_pin_device_secret", "varnel_pin_wrapped_entropy",
                     "varnel_pin_attempts_remaining", "varnel_pin_length"}));
    EXPECT_EQ(store.entries().value("varnel_pin_length"), "4");

    // Wrong format: refused without an attempt.
    await(state.lock());
    // The message is the same as for a wrong PIN, so the counter is the way to tell them apart: it
    // still stands at 5.
    EXPECT_EQ(failureOf(state.unlockPin("12a4")), "Exception: Incorrect PIN");
    EXPECT_EQ(store.entries().value("varnel_pin_attempts_remaining"), "5");
    // Three wrong, then the right one restores the count.
    for (int i = 0; i < 3; ++i) {
        // Each wrong try takes one off the stored count: 5 to 4, 3 and then 2. The correct PIN
        // below sets it back to 5.
        EXPECT_EQ(failureOf(state.unlockPin("1357")), "Exception: Incorrect PIN");
    }
    EXPECT_EQ(store.entries().value("varnel_pin_attempts_remaining"), "2");
    await(state.unlockPin("2468"));
    EXPECT_EQ(state.status(), AppStatus::authenticated);
    EXPECT_EQ(store.entries().value("varnel_pin_attempts_remaining"), "5");

    // A new password with the phrase; the PIN keeps working, the old password stops.
    await(state.lock());
    // A foreign phrase is refused before the log is cleared, so it plays no part in the list of
    // written keys below.
    EXPECT_EQ(failureOf(state.resetPassword(phraseOf('y'), "new password")),
              "Exception: This phrase doesn't match this vault");
    store.clearLog();
    await(state.resetPassword(words, "new password"));
    EXPECT_EQ(state.status(), AppStatus::authenticated);
    // The reset rewrites the two password items and nothing else. The seed-wrapped master key and
    // the PIN group stay as they are, which is why the PIN 2468 still opens the vault while the
    // old password, whose salt and wrapped entropy are gone, does not.
    EXPECT_EQ(vault.writtenKeys(),
              (QStringList{"varnel_master_salt", "varnel_password_wrapped_entropy"}));
    await(state.lock());
    EXPECT_EQ(failureOf(state.unlock(kPassword)), "Exception: Invalid password");
    await(state.unlockPin("2468"));
    await(state.lock());

    // Five wrong PINs remove the PIN; the sixth try is told so.
    for (int i = 0; i < 4; ++i) {
        // Four wrong tries bring the count from 5 down to 1 with the usual message. The fifth uses
        // up the last one, removes the group and answers with its own text.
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
    // Even the correct PIN is refused now, since the items it would unwrap have been deleted. The
    // master password still works.
    EXPECT_EQ(failureOf(state.unlockPin("2468")),
              "Exception: PIN disabled. Use your master password.");
    await(state.unlock("new password"));

    // A PIN group missing one item is disabled at the next PIN unlock; no attempt is derived.
    await(state.setupPin("86420", "new password"));
    await(state.lock());
    // Removed straight from the store, behind the controller's back, to leave a group of four
    // items out of five.
    await(store.remove("varnel_pin_device_secret"));
    EXPECT_EQ(failureOf(state.unlockPin("86420")),
              "Exception: PIN disabled. Use your master password.");
    // The provider keeps the value it worked out earlier. Dropping that value makes the next read
    // ask again and see that the PIN has been switched off.
    vault.container().invalidate(pinEnabledProvider);
    EXPECT_FALSE(vault.container().read(pinEnabledProvider));

    await(state.unlock("new password"));
    // The explicit way to switch a PIN off, set against the two automatic ones above. Here the
    // provider shows the change without being invalidated by hand.
    await(state.setupPin("1111", "new password"));
    await(state.disablePin());
    EXPECT_FALSE(vault.container().read(pinEnabledProvider));
}

// Plays two overlapping flows on a hand-driven clock. The lock's close needs 6 s and the unlock
// waits 5 s for it, so at 5 s the unlock goes ahead and opens the vault anew, and at 6 s the old
// close ends. That late end must work on what the lock took down, not on whatever is current by
// then.
TEST(VaultFlowTest, ALockOutlastingTheWaitLeavesTheNextUnlockAlone)
{
    VaultFixture vault;
    setUpVault(vault);
    auto& state = vault.state();
    auto& timers = vault.timers();
    // The lock's close takes 6 s in all.
    vault.bootstrap().notesCloseDelay = 6000ms;

    auto locking = state.lock();
    // The status drops at once, although the close has not even begun to wait. The unlock may
    // therefore start while the lock is still under way.
    EXPECT_EQ(state.status(), AppStatus::unauthenticated);
    auto unlocking = state.unlock(kPassword);
    // The close finishes on the database's own thread: wait on its timer, not on a number of
    // event rounds (which an idle loop runs through at once).
    (void)test::waitUntil([&timers] { return timers.pending() >= 2; });
    ASSERT_EQ(timers.pending(), 2); // the lock's slow close and the unlock's 5 s wait

    // Ends the unlock's wait and leaves the slow close 1 s short of its end.
    timers.advance(5000ms);
    await(std::move(unlocking));
    EXPECT_EQ(state.status(), AppStatus::authenticated);
    // These pointers are kept to compare with after the late close. As they also keep the objects
    // alive, an equal pointer alone proves little: isDisposed shows whether the key was wiped, and
    // the two queries show whether the connections still work.
    const auto key = vault.bootstrap().masterKey();
    const auto keyPair = vault.bootstrap().authKeyPair();
    const auto notes = AppDatabase::instance();
    const auto search = SearchCacheDatabase::instance();
    ASSERT_TRUE(key && keyPair && notes && search);
    int providerChanges = 0;
    (void)vault.container().read(noteRepositoryProvider);
    // The provider is read once beforehand, so its first creation is not counted as a change. The
    // subscription has to stay in a variable for as long as changes are to be counted.
    auto subscription = listen(vault.container(), noteRepositoryProvider, nullptr,
                               [&providerChanges] { ++providerChanges; });

    // Brings the clock to 6 s, where the lock's own close finishes behind the new session.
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
    // A rebuilt repository would mean that the late lock had invalidated providers belonging to
    // the new session.
    EXPECT_EQ(providerChanges, 0);
    EXPECT_EQ(state.status(), AppStatus::authenticated);
}

// A lock whose steps outlast the next unlock's wait for it (panes whose last saves hang) ends
// after that unlock: it closes nothing that unlock opened and stops nothing it started.
TEST(VaultFlowTest, ALockEndingAfterTheNextUnlockLeavesThatUnlockAlone)
{
    VaultFixture vault;
    setUpVault(vault);
    auto& state = vault.state();
    auto& timers = vault.timers();
    NoteTitleCache titles(vault.container());
    // Each step holds the lock for its time limit; three of them, longer than an unlock waits.
    QPromise<void> never;
    never.start();
    int started = 0;
    const auto steps = vault.container().read(lockStepsProvider);
    for (int i = 0; i < 3; ++i) {
        // The body holds references to the counter and the promise, so both must outlive the
        // steps. Counting before the wait tells the test that a step is under way.
        steps->add(QStringLiteral("Hanging save"), [&]() -> QCoro::Task<void> {
            ++started;
            co_await never.future();
        });
    }
    auto locking = state.lock();
    auto unlocking = state.unlock(kPassword);
    // Steps run one after another, so the second starts once the first has used up its limit. The
    // test depends on the unlock's wait lasting longer than two step limits and less than three;
    // changing either constant beyond that breaks the scenario.
    for (int step = 1; step <= 2; ++step) {
        // The wait comes before the clock moves, because a step that has not started has no
        // running limit yet and the advance would pass it by.
        ASSERT_TRUE(test::waitUntil([&] { return started == step; }));
        timers.advance(LockSteps::stepTimeLimit);
    }
    ASSERT_TRUE(test::waitUntil([&] { return started == 3; }));
    // The unlock's wait ends before the third step's limit.
    timers.advance(AppState::lockWaitLimit - 2 * LockSteps::stepTimeLimit);
    // The clock now stands at the end of the unlock's wait, while the third step is still hanging
    // and the lock has not reached its closing part.
    await(std::move(unlocking));
    ASSERT_EQ(state.status(), AppStatus::authenticated);
    const auto notes = AppDatabase::instance();
    const auto search = SearchCacheDatabase::instance();
    ASSERT_TRUE(notes && search);
    // Set in the new session. A lock normally empties this cache, so the title would vanish if the
    // old lock still did its clearing at the end.
    titles.set(QStringLiteral("n1"), QStringLiteral("Diary"));

    // A full step limit is more than the third step has left, so it surely runs out and the old
    // lock can finish.
    timers.advance(LockSteps::stepTimeLimit);
    await(std::move(locking));
    EXPECT_EQ(AppDatabase::instance(), notes);
    EXPECT_TRUE(await(notes->getAllNotes()).empty());
    EXPECT_EQ(SearchCacheDatabase::instance(), search);
    EXPECT_EQ(titles.state().value(QStringLiteral("n1")), "Diary");
    EXPECT_EQ(state.status(), AppStatus::authenticated);
    ASSERT_TRUE(vault.bootstrap().masterKey());
    EXPECT_FALSE(vault.bootstrap().masterKey()->isDisposed());
    // Steps still waiting on the promise may now run to their end while the locals they refer to
    // exist.
    never.finish();
}

TEST(VaultFlowTest, ResetRetriesAFolderThatCannotBeRemovedAtFirst)
{
    VaultFixture vault;
    // The reset waits between its tries. With timers that fire by themselves those waits pass at
    // once, yet their lengths are still recorded for the checks below.
    vault.autoAdvanceTimers();
    QDir().mkpath(QDir(vault.dataRoot()).filePath("images"));
    QFile image(QDir(vault.dataRoot()).filePath("images/a.bin"));
    ASSERT_TRUE(image.open(QIODevice::WriteOnly));
    image.write("x");
    image.close();
    // Both entries go in before the state is first asked for, since its start check reads them.
    // The value "abc" cannot be a real wrapped item, but it is enough for pinEnabled to report a
    // PIN.
    vault.store().put("varnel_is_setup", "true");
    vault.store().put("varnel_pin_wrapped_entropy", "abc");
    auto& state = vault.state();
    await(state.ready());
    EXPECT_EQ(state.status(), AppStatus::unauthenticated);
    EXPECT_TRUE(vault.bootstrap().pinEnabled());

    vault.bootstrap().failingFolder = vault.dataRoot();
    // Two removals fail and the third one works, so two retry waits are expected.
    vault.bootstrap().failingRemovals = 2;
    await(state.reset());
    EXPECT_EQ(state.status(), AppStatus::noSetup);
    EXPECT_FALSE(QDir(vault.dataRoot()).exists());
    EXPECT_TRUE(vault.store().entries().isEmpty());
    EXPECT_FALSE(vault.bootstrap().pinEnabled());
    // The first 600 ms comes before any removal. After that the n-th failed try waits n times 300
    // ms, giving 300 and 600 for the two failures.
    EXPECT_EQ(vault.timers().delays(),
              (std::vector<std::chrono::milliseconds>{600ms, 300ms, 600ms}));

    // A missing folder counts as removed.
    await(state.reset());

    // A folder that never goes: eight tries, seven waits, and the reset message.
    QDir().mkpath(vault.dataRoot());
    // Far more failures than the reset has tries, so it gives up by itself. The call counter
    // starts again at 0 because the earlier resets have already added to it.
    vault.bootstrap().failingRemovals = 100;
    vault.bootstrap().removalCalls = 0;
    const auto before = vault.timers().delays().size();
    // Puts a phrase into the wizard, so that the last check can show that even a failed reset
    // forgets it.
    state.startSetup();
    EXPECT_EQ(failureOf(state.reset()), "Exception: " + AppBootstrap::resetFailedMessage());
    // The status goes to noSetup even though the folder is still there.
    EXPECT_EQ(state.status(), AppStatus::noSetup);
    EXPECT_EQ(vault.bootstrap().removalCalls, 8);
    EXPECT_EQ(vault.timers().delays().size() - before, 8u); // 600 ms and seven retry waits
    // The seventh and last retry wait is 7 times 300 ms. No wait follows the eighth try.
    EXPECT_EQ(vault.timers().delays().back(), 2100ms);
    EXPECT_FALSE(vault.bootstrap().wizard().words.has_value());
}

TEST(VaultFlowTest, AFailingStartCheckGivesTheErrorStatus)
{
    VaultFixture vault;
    // Set before the state is first touched, because the start check reads this entry as soon as
    // the status machine exists.
    vault.store().failOn("varnel_is_setup");
    await(vault.state().ready());
    EXPECT_EQ(vault.state().status(), AppStatus::error);
    EXPECT_TRUE(vault.state().error());
    EXPECT_EQ(appStatusText(AppStatus::setupSeedVerify), "AppStatus.setupSeedVerify");
}

// The status machine goes with its container (the application quitting) while someone waits for
// its first check: the waiter still wakes, whether the state went during the check or the moment
// the check ended, before the waiter's wake-up ran.
TEST(VaultFlowTest, AWaiterOnTheFirstCheckWakesWhenTheStateGoes)
{
    for (const bool asItEnds : {false, true}) {
        SCOPED_TRACE(asItEnds ? "deleted as the check ends" : "deleted during the check");
        VaultFixture vault;
        // A status machine of its own, apart from the fixture's, so that the test can delete it
        // whenever it likes.
        auto state = std::make_unique<AppState>(vault.container());
        bool woke = false;
        // The lambda captures nothing and takes pointers instead, which are stored in the
        // coroutine's frame. After the wait it writes the flag and does not touch s again, as that
        // object may be gone by then.
        const auto wait = [](AppState* s, bool* woke) -> QCoro::Task<void> {
            co_await s->ready();
            *woke = true;
        };
        if (asItEnds) {
            // The object is deleted inside its own signal, the earliest moment after the check at
            // which it can go. The waiter's wake-up has not run yet at that point.
            QObject::connect(state.get(), &AppState::built, [&state] { state.reset(); });
        }
        auto waiting = wait(state.get(), &woke);
        if (!asItEnds) {
            state.reset();
        }
        // Delivers the events still queued, which gives the waiter its chance to resume after the
        // deletion.
        VaultFixture::drainEvents();
        EXPECT_FALSE(state);
        EXPECT_TRUE(woke);
    }
}

// A flow still waiting when its vault goes (a test that gave up on it, the application quitting)
// keeps the status machine and the controller to its end, then fails with a state error instead
// of touching what went.
TEST(VaultFlowTest, AFlowOutlivingItsVaultKeepsItsControllerAndFailsCleanly)
{
    const QString pin = QStringLiteral("2468");
    // Each case is one long flow of the status machine, split in two: prepare does everything up
    // to the flow and may use the store freely, start launches the flow itself. The split lets the
    // loop hold the flow's own first store call and not one from the preparation.
    struct Case {
        const char* name;
        /// Brings the vault to where the flow starts; gives its phrase.
        std::function<QStringList(VaultFixture&)> prepare;
        std::function<QCoro::Task<void>(AppState&, QStringList words)> start;
    };
    const auto lockedVault = [](VaultFixture& vault) {
        const QStringList words = setUpVault(vault);
        await(vault.state().lock());
        return words;
    };
    const Case cases[] = {
        {"set-up",
         [](VaultFixture& vault) {
             await(vault.state().ready());
             vault.state().startSetup();
             vault.state().confirmSeedWrittenDown();
             vault.state().verifySeedWords();
             return QStringList();
         },
         [](AppState& state, QStringList) { return state.completeSetup(kPassword); }},
        {"password unlock", lockedVault,
         [](AppState& state, QStringList) { return state.unlock(kPassword); }},
        {"PIN unlock",
         [&pin](VaultFixture& vault) {
             const QStringList words = setUpVault(vault);
             await(vault.state().setupPin(pin, kPassword));
             await(vault.state().lock());
             return words;
         },
         [&pin](AppState& state, QStringList) { return state.unlockPin(pin); }},
        {"password reset", lockedVault,
         [](AppState& state, QStringList words) {
             return state.resetPassword(words, QStringLiteral("another password"));
         }},
        {"restore",
         [](VaultFixture& vault) {
             await(vault.state().ready());
             return QStringList();
         },
         [](AppState& state, QStringList) {
             return state.restoreFromSeed(phraseOf(3), kPassword, QStringLiteral("Laptop"));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto vault = std::make_unique<VaultFixture>();
        // This store can hold a call open until told to go on. It is put in place before prepare
        // makes the first use of the vault, so that the controller is built on it.
        const auto backend = std::make_shared<test::RecordingSecureStorageBackend>();
        vault->container().overrideWithValue(secureStorageServiceProvider,
                                             std::make_shared<SecureStorageService>(backend));
        const QStringList words = c.prepare(*vault);
        // Weak pointers watch the two objects without keeping them alive. While the flow hangs,
        // the flow itself is what still owns them.
        const std::weak_ptr<AppBootstrap> controller =
            vault->container().read(appBootstrapProvider);
        const std::weak_ptr<AppState> state = vault->container().read(appStateProvider);

        // Armed after the preparation, so the next store call is one that the flow makes.
        backend->holdNext();
        auto flow = c.start(vault->state(), words);
        // Sleeps until an event comes in, then looks again. A flow that ended without touching the
        // store also stops the loop, so the assertion below fails instead of the test hanging.
        while (!backend->isHolding() && !flow.isReady()) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
        ASSERT_TRUE(backend->isHolding());
        // Takes down the fixture and its container while the flow is in the middle of a store
        // call.
        vault.reset();
        ASSERT_FALSE(controller.expired());
        ASSERT_FALSE(state.expired());

        // The held call now finishes and the flow resumes. It finds its providers gone and fails,
        // and with its frame the last owners of the controller and the status machine go too.
        backend->release();
        EXPECT_EQ(failureOf(std::move(flow)),
                  "Bad state: The vault controller's providers are gone");
        EXPECT_TRUE(controller.expired());
        EXPECT_TRUE(state.expired());
    }
}

namespace {

/// The permission bits of a file or folder, as the file system holds them.
int modeOf(const QString& path)
{
    struct stat info {
    };
    if (::stat(QFile::encodeName(path).constData(), &info) != 0) {
        return -1;
    }
    return int(info.st_mode & 0777);
}

/// Collects the messages of one logging category while it lives.
class LogCapture
{
public:
    // Qt takes a plain function as message handler, so the category and the lines have to be
    // static. Two captures at the same time would share them, and each new one starts by emptying
    // the list. Messages of other categories are dropped while a capture lives, not passed on.
    explicit LogCapture(const char* category)
    {
        s_category = category;
        s_lines.clear();
        m_previous = qInstallMessageHandler(&LogCapture::handle);
    }
    ~LogCapture() { qInstallMessageHandler(m_previous); }
    const QStringList& lines() const { return s_lines; }

private:
    static void handle(QtMsgType, const QMessageLogContext& context, const QString& message)
    {
        // The category may be null for some messages. The names are compared as text, since equal
        // names need not share one address.
        if (context.category && qstrcmp(context.category, s_category) == 0) {
            s_lines << message;
        }
    }
    static inline const char* s_category = nullptr;
    static inline QStringList s_lines;
    QtMessageHandler m_previous = nullptr;
};

/// Points the user's Documents folder at an empty folder of its own while it lives.
class ScopedDocumentsFolder
{
public:
    // Both variables are saved in the initialiser list, before the body overwrites them. The
    // configuration folder is moved along with the home folder because Qt looks up the Documents
    // folder in user-dirs.dirs there, and an entry in the user's own file would win over HOME.
    ScopedDocumentsFolder() : m_home(qgetenv("HOME")), m_config(qgetenv("XDG_CONFIG_HOME"))
    {
        qputenv("HOME", QFile::encodeName(m_dir.path()));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir.filePath(".config")));
    }
    // The environment is put back here, before the member destructors run and the temporary folder
    // is deleted. An empty saved value is taken as a variable that was not set, so it is unset
    // again.
    ~ScopedDocumentsFolder()
    {
        qputenv("HOME", m_home);
        if (m_config.isEmpty()) {
            qunsetenv("XDG_CONFIG_HOME");
        } else {
            qputenv("XDG_CONFIG_HOME", m_config);
        }
    }
    QString home() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
    QByteArray m_home;
    QByteArray m_config;
};

} // namespace

TEST(VaultFlowTest, LockAndResetForgetTheDecryptedTitles)
{
    VaultFixture vault;
    vault.autoAdvanceTimers();
    setUpVault(vault);
    auto& state = vault.state();
    // Built on the same container as the vault, which is how a lock or a reset reaches it.
    NoteTitleCache titles(vault.container());

    titles.populate({{QStringLiteral("n1"), QStringLiteral("Tax return 2025")}});
    await(state.lock());
    EXPECT_TRUE(titles.state().isEmpty());

    await(state.unlock(kPassword));
    titles.set(QStringLiteral("n2"), QStringLiteral("Diary"));
    // This reset starts from an unlocked vault, without a lock before it, so it has to forget the
    // titles itself.
    await(state.reset());
    EXPECT_TRUE(titles.state().isEmpty());
}

// A failure after the keys are set must not leave them in memory with a database open while the
// status says locked: no lock would ever dispose of them.
TEST(VaultFlowTest, AFailedDatabaseOpeningDisposesTheKeysAndARetryOpens)
{
    VaultFixture vault;
    setUpVault(vault);
    auto& state = vault.state();
    // A copy taken while the vault is open. The lock disposes of the controller's key, but the raw
    // access to notes.db below happens while the vault is locked and still needs it.
    const WipedBytes key = vault.bootstrap().masterKey()->read();
    const QString notesPath = QDir(vault.dataRoot()).filePath("notes.db");
    const QString cacheFolder = QDir(vault.dataRoot()).filePath("cache");

    // Spoil runs on a locked vault and makes the next opening fail; mend undoes exactly that, so
    // the same password works again. Raising the stored version by one is enough to have notes.db
    // refused.
    struct Case {
        const char* name;
        std::function<void()> spoil;
        std::function<void()> mend;
        QString failure;
    };
    const Case cases[] = {
        {"notes.db of a newer version",
         [&] { openRawDatabase(notesPath, key).setUserVersion(AppDatabase::schemaVersion + 1); },
         [&] { openRawDatabase(notesPath, key).setUserVersion(AppDatabase::schemaVersion); },
         "Exception: " + AppDatabase::newerVersionMessage()},
        {"a search cache that cannot be created",
         [&] {
             QDir(cacheFolder).removeRecursively();
             // A plain file under the folder's name keeps the cache folder from being created. A
             // failed ASSERT in here leaves just the lambda, and the loop would go on to the
             // checks.
             QFile blocker(cacheFolder);
             ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
         },
         [&] { QFile::remove(cacheFolder); },
         "FileSystemException: Creation failed, path = '" + cacheFolder + "'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each round expects an unlocked vault: the first gets it from setUpVault, the next from
        // the successful retry that ends the round before.
        await(state.lock());
        c.spoil();
        EXPECT_EQ(failureOf(state.unlock(kPassword)), c.failure);
        EXPECT_EQ(state.status(), AppStatus::unauthenticated);
        // The password was right, so the keys had been set when the opening failed. They and both
        // databases must be gone again, since the status already says locked and a further lock
        // would find nothing to do.
        EXPECT_FALSE(vault.bootstrap().masterKey());
        EXPECT_FALSE(vault.bootstrap().authKeyPair());
        EXPECT_FALSE(AppDatabase::instance());
        EXPECT_FALSE(SearchCacheDatabase::isInitialized());

        c.mend();
        await(state.unlock(kPassword));
        EXPECT_EQ(state.status(), AppStatus::authenticated);
        EXPECT_TRUE(AppDatabase::instance());
        EXPECT_TRUE(SearchCacheDatabase::isInitialized());
    }
}

TEST(VaultFlowTest, ASetUpWhoseDatabaseStepFailsLeavesAVaultTheNextUnlockOpens)
{
    VaultFixture vault;
    auto& state = vault.state();
    await(state.ready());
    state.startSetup();
    state.confirmSeedWrittenDown();
    state.verifySeedWords();
    QDir().mkpath(vault.dataRoot());
    const QString cacheFolder = QDir(vault.dataRoot()).filePath("cache");
    // Blocks the cache folder before the vault exists, so the failure comes late in the set-up,
    // when the store entries have been written.
    QFile blocker(cacheFolder);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    EXPECT_TRUE(failureOf(state.completeSetup(kPassword)).startsWith("FileSystemException"));
    // The wizard stays on its password screen, yet varnel_is_setup is already "true". The vault is
    // therefore complete in the store, and an ordinary unlock can open it from this status.
    EXPECT_EQ(state.status(), AppStatus::setupPassword);
    EXPECT_FALSE(vault.bootstrap().masterKey());
    EXPECT_FALSE(vault.bootstrap().authKeyPair());
    EXPECT_FALSE(AppDatabase::instance());
    EXPECT_EQ(vault.store().entries().value("varnel_is_setup"), "true");
    // The phrase stays for another try on the same screen.
    EXPECT_TRUE(vault.bootstrap().wizard().words.has_value());

    QFile::remove(cacheFolder);
    await(state.unlock(kPassword));
    EXPECT_EQ(state.status(), AppStatus::authenticated);
    EXPECT_TRUE(SearchCacheDatabase::isInitialized());
}

TEST(VaultFlowTest, AnUnreadableSearchCacheIsCreatedAfreshAtUnlock)
{
    VaultFixture vault;
    setUpVault(vault);
    auto& state = vault.state();
    await(state.lock());
    const QString cachePath = QDir(vault.dataRoot()).filePath("cache/search_cache.db");
    const QByteArray garbage(8192, 'g');
    {
        QFile file(cachePath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(garbage);
    }
    await(state.unlock(kPassword));
    EXPECT_EQ(state.status(), AppStatus::authenticated);
    ASSERT_TRUE(SearchCacheDatabase::isInitialized());
    // The cache is built from the notes and can be made again, so an unreadable one is replaced
    // and the unlock goes through, unlike a notes.db that is refused. The new cache starts without
    // an index.
    EXPECT_FALSE(await(SearchCacheDatabase::instance()->hasIndex()));
    EXPECT_NE(test::fileBytes(cachePath).left(100), garbage.left(100));
}

// A search cache written by an earlier version indexed the document JSON: the next unlock finds
// its index empty and rebuilds it from the notes, once, so that a search finds what notes show.
TEST(VaultFlowTest, AnIndexOfAnEarlierVersionIsRebuiltAfterTheNextUnlock)
{
    VaultFixture vault;
    setUpVault(vault);
    auto& state = vault.state();
    // The text "visible words" is split over two inserts, so a search for it succeeds only if the
    // pieces are joined before indexing. The words "delta" and "bold" occur in the JSON alone and
    // not in what the note shows.
    const QString content = QStringLiteral(
        R"({"document":{"type":"page","children":[{"type":"paragraph","data":{"delta":[)"
        R"({"insert":"visible "},{"insert":"words","attributes":{"bold":true}}]}}]}})");
    const auto note =
        await(vault.container().read(noteRepositoryProvider)->createNote("N", content));
    const WipedBytes key = vault.bootstrap().masterKey()->read();
    await(state.lock());
    const QString cachePath = QDir(vault.dataRoot()).filePath("cache/search_cache.db");
    {
        // Puts the raw JSON into the index and sets the version back to 4, as an earlier cache
        // would have it. This needs the key copied above, because the vault is locked.
        Database raw = openRawDatabase(cachePath, key);
        raw.execute(QStringLiteral("UPDATE note_search SET content = ?"), {content});
        raw.setUserVersion(4);
    }

    const int checksBefore = vault.indexChecks();
    await(state.unlock(kPassword));
    ASSERT_EQ(state.status(), AppStatus::authenticated);
    EXPECT_EQ(vault.indexChecks(), checksBefore + 1);
    // The check the unlock started, as the application runs it.
    std::vector<CacheRebuildState> seen;
    // Records each state the rebuild goes through, in order, to compare with the full list below.
    auto subscription = listen(vault.container(), cacheRebuildProvider, nullptr, [&] {
        seen.push_back(vault.container().read(cacheRebuildProvider));
    });
    CacheRebuildNotifier notifier(vault.container());
    await(notifier.rebuildIfNeeded());
    // The rebuild reports that it is running with nothing counted, then one note done out of one,
    // then idle again.
    const std::vector<CacheRebuildState> rebuilt{{true, 0, 0}, {true, 1, 1}, {false, 0, 0}};
    EXPECT_EQ(seen, rebuilt);

    auto repo = vault.container().read(noteRepositoryProvider);
    EXPECT_TRUE(await(repo->searchNotes("delta")).empty());
    EXPECT_TRUE(await(repo->searchNotes("bold")).empty());
    const auto found = await(repo->searchNotes("visible words"));
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].id, note.id);

    // Once: the next unlock keeps the index.
    await(state.lock());
    await(state.unlock(kPassword));
    seen.clear();
    // A new notifier has no memory of the first run, so an empty list means that the index in the
    // file itself is recognised as current.
    CacheRebuildNotifier again(vault.container());
    await(again.rebuildIfNeeded());
    EXPECT_TRUE(seen.empty());
}

TEST(VaultFlowTest, FailedFlowsHoldNoKey)
{
    struct Case {
        const char* name;
        std::function<QString(VaultFixture&)> fail;
        QString failure;
    };
    const Case cases[] = {
        {"set-up whose last store write fails",
         [](VaultFixture& vault) {
             await(vault.state().ready());
             vault.state().startSetup();
             // Set after ready(), since the start check reads the same entry and would otherwise
             // end in the error status. Of the set-up's store writes this one is the last, so the
             // failure comes as late as it can.
             vault.store().failOn("varnel_is_setup");
             return failureOf(vault.state().completeSetup(kPassword));
         },
         "Exception: Secure storage failed for varnel_is_setup"},
        {"password unlock without the wrapped master key",
         [](VaultFixture& vault) {
             setUpVault(vault);
             await(vault.state().lock());
             // The password is still right and gives back the entropy, but there is no master key
             // left to unwrap with it.
             await(vault.store().remove("varnel_seed_wrapped_master_key"));
             return failureOf(vault.state().unlock(kPassword));
         },
         "Exception: No wrapped master key found"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        VaultFixture vault;
        EXPECT_EQ(c.fail(vault), c.failure);
        EXPECT_FALSE(vault.bootstrap().authKeyPair());
        EXPECT_FALSE(vault.bootstrap().masterKey());
    }
}

TEST(VaultFlowTest, ResetTriesEveryEntryAndSaysWhatTheStoreKept)
{
    VaultFixture vault;
    vault.autoAdvanceTimers();
    setUpVault(vault);
    auto& store = vault.store();
    store.deleteByName();
    // Entries that setUpVault does not write, among them some that have nothing to do with the
    // PIN. The reset has to clear them as well.
    for (const char* key : {"varnel_pin_salt", "varnel_pin_device_secret",
                            "varnel_pin_wrapped_entropy", "varnel_pin_attempts_remaining",
                            "varnel_jwt", "varnel_device_id", "varnel_last_sync_at"}) {
        store.put(QString::fromUtf8(key), QStringLiteral("1"));
    }
    store.failOn("varnel_pin_salt");
    LogCapture log("varnel.vault");

    EXPECT_EQ(failureOf(vault.state().reset()),
              "Exception: " + AppBootstrap::secureStoreResetFailedMessage(
                                  "Secure storage failed for varnel_pin_salt"));
    // The vault counts as gone even though one entry stayed. The folder and the other entries were
    // removed, so the failing entry did not cut the reset short.
    EXPECT_EQ(vault.state().status(), AppStatus::noSetup);
    EXPECT_EQ(store.entries().keys(), QStringList{"varnel_pin_salt"});
    EXPECT_FALSE(QDir(vault.dataRoot()).exists());
    // Logged once, with its text.
    EXPECT_EQ(log.lines().filter("Secure storage failed for varnel_pin_salt").size(), 1);
}

TEST(VaultFlowTest, VaultFilesAreTheOwnersAloneAndAnUnlockNarrowsOlderOnes)
{
    VaultFixture vault;
    setUpVault(vault);
    const QDir root(vault.dataRoot());
    const QString imageId =
        await(vault.container().read(imageRepositoryProvider)->storeImage("png bytes"));
    const auto settings = vault.container().read(settingsFileProvider);
    {
        // Content that is not JSON makes the next write set the old file aside as a .bak, which
        // adds that file to the check. The test creates it with the process's default mode, so
        // 0600 afterwards is the work of the settings code.
        QFile damaged(root.filePath(SettingsFile::fileName));
        ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
        damaged.write("{ not json");
    }
    await(settings->writeSection("app", nlohmann::ordered_json::object()));
    // The engine's journal takes the mode of its database while a write is under way.
    const int journalMode = await(AppDatabase::instance()->connection()->run(
        [path = root.filePath("notes.db-journal")](Database& db) {
            db.execute("BEGIN IMMEDIATE");
            db.execute("INSERT INTO note_tombstones (note_id, deleted_at) VALUES ('x', 1)");
            const int mode = modeOf(path);
            db.execute("ROLLBACK");
            return mode;
        }));
    EXPECT_EQ(journalMode, 0600);

    const QStringList folders{"", "cache", "images"};
    const QStringList files{"notes.db", "cache/search_cache.db", "images/" + imageId + ".enc",
                            SettingsFile::fileName, SettingsFile::fileName + ".bak"};
    // Used twice: once for the files as they were created, and once after the modes have been
    // widened and the vault unlocked again.
    auto expectPrivate = [&] {
        for (const QString& folder : folders) {
            EXPECT_EQ(modeOf(root.filePath(folder)), 0700) << folder.toStdString();
        }
        for (const QString& file : files) {
            EXPECT_EQ(modeOf(root.filePath(file)), 0600) << file.toStdString();
        }
    };
    expectPrivate();

    // A vault left readable by an older version is narrowed at the next unlock.
    await(vault.state().lock());
    for (const QString& folder : folders) {
        ASSERT_EQ(::chmod(QFile::encodeName(root.filePath(folder)).constData(), 0755), 0);
    }
    for (const QString& file : files) {
        ASSERT_EQ(::chmod(QFile::encodeName(root.filePath(file)).constData(), 0644), 0);
    }
    await(vault.state().unlock(kPassword));
    expectPrivate();
}

TEST(VaultFlowTest, EveryFileOfTheVaultStaysUnderItsDataRoot)
{
    // Declared before the fixture, so the environment is changed before the vault is built and put
    // back after it has been taken down.
    ScopedDocumentsFolder documents;
    VaultFixture vault;
    vault.autoAdvanceTimers();
    setUpVault(vault);
    await(vault.container().read(imageRepositoryProvider)->storeImage("png bytes"));
    await(
        vault.container().read(settingsFileProvider)->writeSection("editor", {{"fontZoom", 110}}));
    await(vault.state().lock());
    await(vault.state().unlock(kPassword));
    // Shows that the image and the settings were really written under the data root. Without this,
    // their absence after the reset would say nothing.
    EXPECT_TRUE(QDir(vault.dataRoot()).exists("images"));
    EXPECT_TRUE(QFile::exists(QDir(vault.dataRoot()).filePath(SettingsFile::fileName)));

    await(vault.state().reset());
    EXPECT_FALSE(QDir(vault.dataRoot()).exists());
    // Nothing went to the default folder on the way.
    const QString defaultRoot = DatabaseOptions().resolvedDataRoot();
    // Fatal, because the next check is only meaningful if the default folder lies in the temporary
    // home and not in the user's real one.
    ASSERT_TRUE(defaultRoot.startsWith(documents.home()));
    EXPECT_FALSE(QFileInfo::exists(defaultRoot));
}

TEST(VaultFlowTest, ALockRunsItsStepsInOrderWhileTheDatabasesAreStillOpen)
{
    VaultFixture vault;
    setUpVault(vault);
    auto& state = vault.state();
    auto& timers = vault.timers();
    const auto steps = vault.container().read(lockStepsProvider);
    // Read before the lock starts, so that the writing step has its repository at hand when the
    // lock runs it.
    const auto repository = vault.container().read(noteRepositoryProvider);
    QStringList ran;
    QPromise<void> never;
    never.start();
    // The title is noted after createNote has finished, so its place in the list proves that the
    // write was over before the next step began.
    const auto write = [&]() -> QCoro::Task<void> {
        auto creating = repository->createNote(QStringLiteral("Written at lock"), QString());
        const NoteEntity note = co_await std::move(creating);
        ran << note.title;
    };
    const auto fail = [&]() -> QCoro::Task<void> {
        ran << QStringLiteral("failing");
        throw VarnelException(QStringLiteral("Disk on fire"));
        // It is not reached, but it makes the lambda a coroutine. The exception then ends up in
        // the task, as with a step that fails while running, and is not thrown by the call itself.
        co_return;
    };
    const auto hang = [&]() -> QCoro::Task<void> {
        ran << QStringLiteral("hanging");
        co_await never.future();
    };
    steps->add(QStringLiteral("Writing"), write);
    // Registered between two other steps and taken out again before the lock, so that a gap in the
    // list must not disturb the order of the rest.
    const int removed = steps->add(QStringLiteral("Removed"), [&]() -> QCoro::Task<void> {
        ran << QStringLiteral("removed");
        co_return;
    });
    steps->add(QStringLiteral("Failing"), fail);
    steps->add(QStringLiteral("Hanging"), hang);
    steps->remove(removed);

    auto locking = state.lock();
    EXPECT_EQ(state.status(), AppStatus::unauthenticated);
    // The hanging step holds the lock for its time limit, not longer.
    ASSERT_TRUE(test::waitUntil([&] { return ran.contains(QStringLiteral("hanging")); }));
    // The last timer set is the limit of the hanging step. The databases are still open at this
    // point, which is what lets steps write while a lock is under way.
    EXPECT_EQ(timers.delays().back(), LockSteps::stepTimeLimit);
    EXPECT_NE(AppDatabase::instance(), nullptr);
    timers.advance(LockSteps::stepTimeLimit);
    await(std::move(locking));
    // The failing step did not keep the hanging one from running, and the removed one left no
    // trace.
    EXPECT_EQ(ran, (QStringList{"Written at lock", "failing", "hanging"}));
    EXPECT_FALSE(vault.bootstrap().masterKey());

    // Switched on only now, as timers firing by themselves would have ended the hanging step
    // before the checks above.
    vault.autoAdvanceTimers();
    await(state.unlock(kPassword));
    const auto notes = await(vault.container().read(noteRepositoryProvider)->getAllNotes());
    // Reading the note back after a fresh unlock proves that the step's write reached the file
    // before the lock closed it.
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes.front().title, "Written at lock");
    never.finish();
}
