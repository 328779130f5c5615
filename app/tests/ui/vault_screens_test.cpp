/*
 * Drives the welcome, set-up, unlock, PIN, recovery, restore and auto-lock screens with real key
 * and mouse events, and checks the pages shown, the messages and what was stored. Most tests build
 * an AppHarness, the whole app over a temporary vault, and reach their starting point either by
 * clicking through or by calling the state in a set order: startSetup, confirmSeedWrittenDown,
 * verifySeedWords, completeSetup. Others build one screen or a pair of word fields alone, and the
 * last starts the program as a separate process. Work finishes asynchronously, so actions are
 * followed by waitFor, and screen pointers are fetched again once the status changes, because
 * pages are replaced rather than reused.
 */
#include "core/app_bootstrap.h"
#include "core/app_state.h"
#include "core/constants/key_wrap_labels.h"
#include "core/crypto/bip39_service.h"
#include "core/crypto/crypto_service.h"
#include "core/crypto/seed_key_service.h"
#include "core/providers/app_settings_notifier.h"
#include "core/providers/settings_file.h"
#include "core/storage/app_database.h"
#include "core/storage/in_memory_secure_storage_backend.h"
#include "core/storage/search_cache_database.h"
#include "core/storage/secure_storage_service.h"
#include "core/theme/app_colors_context.h"
#include "core/theme/app_theme.h"
#include "core/theme/app_theme_controller.h"
#include "core/utils/exceptions.h"
#include "core/utils/instance_lock.h"
#include "core/widgets/alert_dialogs.h"
#include "core/widgets/app_button.h"
#include "core/widgets/confirm_dialog.h"
#include "core/widgets/context_menu/menu_action_row.h"
#include "core/widgets/page_stack.h"
#include "core/widgets/suppress_auto_lock_notifier.h"
#include "core/widgets/themed_widgets.h"
#include "features/auth/presentation/pin_unlock_screen.h"
#include "features/auth/presentation/seed_display_screen.h"
#include "features/auth/presentation/seed_recovery_screen.h"
#include "features/auth/presentation/seed_restore_screen.h"
#include "features/auth/presentation/setup_welcome_screen.h"
#include "features/auth/presentation/unlock_screen.h"
#include "features/auth/presentation/vault_session.h"
#include "features/auth/presentation/widgets/auth_scaffold.h"
#include "features/auth/presentation/widgets/word_field.h"
#include "features/notes/presentation/screens/notes_list_screen.h"
#include "features/notes/presentation/widgets/notes_list/notes_list_panel.h"
#include "list_and_overlay/overlay_host.h"
#include "note_store_fixture.h"
#include "recording_secure_storage_backend.h"
#include "remote_account.h"
#include "screenshot.h"
#include "shell/auto_lock_listener.h"
#include "shell/varnel_app.h"
#include "test_account_server.h"
#include "vault_fixture.h"

#include <QApplication>
#include <QClipboard>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QVariantAnimation>

#include <gtest/gtest.h>

#include <limits>
#include <optional>

namespace varnel {
using varnel::test::configureServer;
using varnel::test::RemoteAccount;

namespace {

using test::VaultFixture;

// Hands back whether the condition came true in time. Callers wrap it in ASSERT_TRUE, so a wait
// that fails ends the test before later lines use a screen pointer that is still null.
bool waitFor(const std::function<bool()>& condition)
{
    return test::waitUntil(condition);
}

// Returns void because gtest's fatal assertions need that. They leave only this helper: a null or
// hidden widget is recorded as a failure, but the calling test goes on with its next line. The
// visibility check matters since a synthetic event can reach a widget that no person could press.
void click(QWidget* w)
{
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(w->isVisible()) << w->objectName().toStdString();
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
}

// Sends key events instead of calling setText, so input filters and handlers of user edits run as
// they do for a person. Text already in the field stays, so callers clear it first when they need
// an exact result.
void typeInto(QLineEdit* edit, const QString& text)
{
    edit->setFocus();
    QTest::keyClicks(edit, text);
}

// Null when the first page has another type or there is no page, since qobject_cast passes null
// through. That makes it fit for polling in waitFor while the app is still swapping pages.
template <typename T> T* firstPageAs(VarnelApp& app)
{
    return qobject_cast<T*>(app.homePage());
}

/// The root view over a real vault in a temporary folder.
struct AppHarness {
    VaultFixture vault;
    // Held by pointer so that the view can be built after the vault's timers are set up, and
    // destroyed by hand before the vault whose container it uses.
    std::unique_ptr<VarnelApp> app;

    AppHarness()
    {
        // Timers and animations are settled before the app exists, so that its first screens
        // already run under these settings. The animation switch is static, so it covers the whole
        // process and stays off after this harness is gone.
        vault.autoAdvanceTimers();
        scrivlet::OverlayHost::setAnimationsEnabled(false);
        app = std::make_unique<VarnelApp>(vault.container());
        app->resize(900, 760);
        app->show();
        // A constructor cannot use ASSERT_TRUE, which returns from the function, so a window that
        // does not appear is recorded here and the test still runs on.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(app.get()));
    }
    ~AppHarness()
    {
        // The view is reset explicitly, not left to member destruction, so that drainEvents runs
        // between the end of the view and the end of the vault, while what queued events may refer
        // to is still alive.
        app.reset();
        VaultFixture::drainEvents();
    }
    AppStatus status() { return vault.state().status(); }
    // The page on top of the stack, where firstPageAs looks at the bottom one. The two are the
    // same page only while the stack holds a single page; pushed pages such as the introductions
    // are found here.
    QWidget* top() { return app->pages()->currentPage(); }
    void shoot(const QString& name)
    {
        test::saveThemedScreenshots(*app, name, [] { QApplication::processEvents(); });
    }
};

QLineEdit* edit(AuthTextField* field)
{
    return field->lineEdit();
}

// Takes one vault through its whole life by way of the screens alone. The state is read for checks
// and for the phrase, but each step forward is a click or a key, so this test covers the wiring
// between buttons and status changes that other tests skip.
TEST(VaultScreensTest, SetUpCheckPhraseUnlockLockAndPasswordUnlockEndToEnd)
{
    AppHarness h;
    ASSERT_TRUE(waitFor([&] { return h.status() == AppStatus::noSetup; }));
    ASSERT_TRUE(waitFor([&] { return firstPageAs<SetupWelcomeScreen>(*h.app) != nullptr; }));
    auto* welcome = firstPageAs<SetupWelcomeScreen>(*h.app);
    h.shoot(QStringLiteral("welcome"));

    click(welcome->createButton());
    auto* intro = qobject_cast<NewVaultScreen*>(h.top());
    ASSERT_NE(intro, nullptr);
    EXPECT_EQ(intro->button()->text(), "Get started");
    h.shoot(QStringLiteral("new_vault_intro"));
    click(intro->button());
    ASSERT_TRUE(waitFor([&] { return firstPageAs<SeedDisplayScreen>(*h.app) != nullptr; }));
    // The introduction was pushed over the welcome page, so a count of 1 shows that the status
    // change replaced the whole stack. The pointers fetched before this moment must not be used
    // any more.
    EXPECT_EQ(h.app->pages()->count(), 1);
    EXPECT_EQ(h.status(), AppStatus::setupSeedDisplay);
    auto* display = firstPageAs<SeedDisplayScreen>(*h.app);
    EXPECT_FALSE(display->showsError());
    EXPECT_EQ(display->columnCount(), 4);
    h.shoot(QStringLiteral("seed_display"));
    // The words come from the wizard state, not from the labels on the screen. value() throws when
    // no phrase was drawn, which fails the test at once.
    const QStringList words = h.vault.bootstrap().wizard().words.value();
    ASSERT_EQ(words.size(), 12);

    // Back cancels set-up; a new vault draws a new phrase.
    click(display->backButton());
    ASSERT_TRUE(waitFor([&] { return firstPageAs<SetupWelcomeScreen>(*h.app) != nullptr; }));
    EXPECT_FALSE(h.vault.bootstrap().wizard().words.has_value());
    click(firstPageAs<SetupWelcomeScreen>(*h.app)->createButton());
    click(qobject_cast<NewVaultScreen*>(h.top())->button());
    ASSERT_TRUE(waitFor([&] { return firstPageAs<SeedDisplayScreen>(*h.app) != nullptr; }));
    // Read again after the second start, because the cancelled set-up dropped its words. The
    // checks below have to use the phrase of the vault that is really being made.
    const QStringList phrase = h.vault.bootstrap().wizard().words.value();

    click(firstPageAs<SeedDisplayScreen>(*h.app)->confirmButton());
    ASSERT_TRUE(waitFor([&] { return firstPageAs<SeedVerificationScreen>(*h.app) != nullptr; }));
    auto* check = firstPageAs<SeedVerificationScreen>(*h.app);
    // One word is asked from each group of four: field 0 from indices 0 to 3, field 1 from 4 to 7,
    // field 2 from 8 to 11. The label counts from one, so index 5 reads "Word #6".
    const auto indices = check->verifyIndices();
    for (int i = 0; i < 3; ++i) {
        EXPECT_GE(indices[i], 4 * i);
        EXPECT_LT(indices[i], 4 * i + 4);
        EXPECT_EQ(check->field(i)->labelText(), "Word #" + QString::number(indices[i] + 1));
    }
    h.shoot(QStringLiteral("seed_verify"));

    // One wrong word: marks and message.
    typeInto(check->field(0)->lineEdit(), phrase[indices[0]]);
    typeInto(check->field(1)->lineEdit(), QStringLiteral("xyz"));
    typeInto(check->field(2)->lineEdit(), phrase[indices[2]]);
    click(check->verifyButton());
    EXPECT_EQ(check->errorMessage(), "Some words are incorrect. Please try again.");
    // Compared as optionals, so that a field which was never marked, and holds no value, fails
    // here just as a wrong mark does.
    EXPECT_EQ(check->field(0)->isCorrect(), std::optional<bool>(true));
    EXPECT_EQ(check->field(1)->isCorrect(), std::optional<bool>(false));
    EXPECT_EQ(check->field(2)->isCorrect(), std::optional<bool>(true));
    EXPECT_EQ(h.status(), AppStatus::setupSeedVerify);
    h.shoot(QStringLiteral("seed_verify_error"));

    // Correct it with a capital first letter; Enter in the third field verifies.
    check->field(1)->lineEdit()->clear();
    // A copy, so the phrase itself keeps its lower-case word. Success below means that the check
    // does not depend on the case of the first letter.
    QString second = phrase[indices[1]];
    second[0] = second[0].toUpper();
    typeInto(check->field(1)->lineEdit(), second);
    check->field(2)->lineEdit()->setFocus();
    QTest::keyClick(check->field(2)->lineEdit(), Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return h.status() == AppStatus::setupPassword; }));
    ASSERT_TRUE(waitFor([&] { return firstPageAs<UnlockScreen>(*h.app) != nullptr; }));
    auto* create = firstPageAs<UnlockScreen>(*h.app);
    EXPECT_EQ(create->submitButton()->text(), "Create Vault");
    // In create mode these buttons do not exist at all, so their getters give null. There is no
    // vault yet to recover and no PIN to use. Code that touches them has to check for null first.
    EXPECT_EQ(create->forgotPasswordButton(), nullptr);
    EXPECT_EQ(create->usePinButton(), nullptr);
    h.shoot(QStringLiteral("create_password"));

    struct Case {
        const char* name;
        QString password;
        QString confirm;
        QString error;
    };
    // The first password has 7 characters, one below the limit, with a matching confirmation, so
    // only the length can refuse it. The second has 13 and passes the length check, so only the
    // missing last letter of the confirmation is left to refuse it.
    const Case cases[] = {
        {"seven characters", QStringLiteral("1234567"), QStringLiteral("1234567"),
         QStringLiteral("Password must be at least 8 characters")},
        {"confirmation differs", QStringLiteral("correct horse"), QStringLiteral("correct hors"),
         QStringLiteral("Passwords do not match")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        edit(create->passwordField())->setText(c.password);
        edit(create->confirmField())->setText(c.confirm);
        // Enter in the password field does nothing in create mode.
        const auto before = create->errorMessage();
        // The message is compared with its value from just before the key, not with an empty one,
        // because the preceding case may have left its own message standing.
        QTest::keyClick(edit(create->passwordField()), Qt::Key_Return);
        EXPECT_EQ(create->errorMessage(), before);
        QTest::keyClick(edit(create->confirmField()), Qt::Key_Return);
        EXPECT_EQ(create->errorMessage(), c.error);
        // Input refused on the screen itself never counts as a failed attempt, so typing mistakes
        // while creating a vault cannot lead to a lockout.
        EXPECT_EQ(create->failedAttempts(), 0);
    }
    h.shoot(QStringLiteral("create_password_error"));
    // The spaces at both ends are typed again at the unlock further down. Creation and unlock must
    // treat them alike: trimming on one side only would make that unlock fail.
    edit(create->passwordField())->setText(QStringLiteral(" correct horse "));
    edit(create->confirmField())->setText(QStringLiteral(" correct horse "));
    click(create->submitButton());
    ASSERT_TRUE(waitFor([&] { return h.status() == AppStatus::authenticated; }));
    ASSERT_TRUE(waitFor([&] { return firstPageAs<AutoLockListener>(*h.app) != nullptr; }));
    auto* listener = firstPageAs<AutoLockListener>(*h.app);
    auto* workspace = qobject_cast<NotesListScreen*>(listener->child());
    ASSERT_NE(workspace, nullptr);
    h.shoot(QStringLiteral("workspace_after_setup"));

    // A page over the workspace goes when the vault locks.
    h.app->pages()->push(new QWidget);
    EXPECT_EQ(h.app->pages()->count(), 2);
    // QTest::mouseClick is called directly, without the visibility check in click, because the
    // workspace lies under the page that was just pushed.
    QTest::mouseClick(workspace->appIconButton(), Qt::LeftButton);
    // The menu opens in the overlay host of the window, not under the button, so the row is looked
    // up there by its object name.
    auto* lock = scrivlet::OverlayHost::of(h.app.get())
                     ->findChild<MenuActionRow*>(QStringLiteral("action:Lock"));
    ASSERT_NE(lock, nullptr);
    QTest::mouseClick(lock, Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return h.status() == AppStatus::unauthenticated; }));
    ASSERT_TRUE(waitFor([&] { return firstPageAs<UnauthenticatedGate>(*h.app) != nullptr; }));
    EXPECT_EQ(h.app->pages()->count(), 1);
    auto* gate = firstPageAs<UnauthenticatedGate>(*h.app);
    // This vault has no PIN, so the gate starts on the password screen, and that screen offers no
    // way to a PIN screen.
    auto* unlock = qobject_cast<UnlockScreen*>(gate->screen());
    ASSERT_NE(unlock, nullptr);
    EXPECT_EQ(unlock->submitButton()->text(), "Unlock");
    EXPECT_NE(unlock->forgotPasswordButton(), nullptr);
    EXPECT_EQ(unlock->usePinButton(), nullptr);
    EXPECT_FALSE(unlock->submitButton()->isEnabled());
    h.shoot(QStringLiteral("password_unlock"));

    // Enter in the empty field; then a wrong password; the text stays after a failure.
    edit(unlock->passwordField())->setFocus();
    // Enter reaches the submit step even though the button is disabled for an empty field, so the
    // empty check has to be in the submit step too and not only in the button's state.
    QTest::keyClick(edit(unlock->passwordField()), Qt::Key_Return);
    EXPECT_EQ(unlock->errorMessage(), "Please enter a password");
    typeInto(edit(unlock->passwordField()), QStringLiteral("wrong password"));
    EXPECT_TRUE(unlock->submitButton()->isEnabled());
    QTest::keyClick(edit(unlock->passwordField()), Qt::Key_Return);
    // Checked before the event loop runs again, so the busy state has to be set within the key
    // event itself. Setting it later would leave a gap in which a second submit could start.
    EXPECT_TRUE(unlock->isBusy());
    EXPECT_FALSE(unlock->forgotPasswordButton()->isEnabled());
    ASSERT_TRUE(waitFor([&] { return !unlock->isBusy(); }));
    EXPECT_EQ(unlock->errorMessage(), "Invalid password");
    // Exactly one: the wrong password counted, the empty submit before it did not.
    EXPECT_EQ(unlock->failedAttempts(), 1);
    EXPECT_EQ(edit(unlock->passwordField())->text(), "wrong password");
    EXPECT_EQ(h.status(), AppStatus::unauthenticated);
    h.shoot(QStringLiteral("password_unlock_error"));

    edit(unlock->passwordField())->setText(QStringLiteral(" correct horse "));
    click(unlock->submitButton());
    ASSERT_TRUE(waitFor([&] { return h.status() == AppStatus::authenticated; }));
    ASSERT_TRUE(waitFor([&] { return firstPageAs<AutoLockListener>(*h.app) != nullptr; }));
}

// Set-up goes through the state directly, since the screens for it are covered elsewhere. From the
// lock on, the test uses the screens: PIN, hand-over to the password, and recovery with the
// phrase.
TEST(VaultScreensTest, PinGateAttemptsHandOverAndRecoveryWithThePhrase)
{
    AppHarness h;
    ASSERT_TRUE(waitFor([&] { return h.status() == AppStatus::noSetup; }));
    h.vault.state().startSetup();
    // Copied while the wizard still holds the words, because the recovery at the end needs them.
    // They are set-up state and do not have to outlive set-up.
    const QStringList phrase = h.vault.bootstrap().wizard().words.value();
    h.vault.state().confirmSeedWrittenDown();
    h.vault.state().verifySeedWords();
    test::await(h.vault.state().completeSetup(QStringLiteral("first password")));
    test::await(
        h.vault.state().setupPin(QStringLiteral("246810"), QStringLiteral("first password")));
    // update takes a function from the old settings to the new ones, so only this value changes.
    // It is set before the lock, so the PIN screen made afterwards submits at the sixth digit
    // without Enter.
    h.vault.container().get(appSettingsProvider).update([](AppSettings s) {
        s.pinAutoConfirm = true;
        return s;
    });
    test::await(h.vault.state().lock());
    ASSERT_TRUE(waitFor([&] { return firstPageAs<UnauthenticatedGate>(*h.app) != nullptr; }));
    auto* gate = firstPageAs<UnauthenticatedGate>(*h.app);
    auto* pin = qobject_cast<PinUnlockScreen*>(gate->screen());
    ASSERT_NE(pin, nullptr);
    // The screen learns the stored PIN length only after it has been made, by an asynchronous
    // read. Until then it cannot know that six boxes are right, nor when to submit by itself.
    ASSERT_TRUE(waitFor([&] { return pin->storedPinLength() == 6; }));
    EXPECT_EQ(pin->boxes()->boxCount(), 6);
    EXPECT_FALSE(pin->unlockButton()->isEnabled());
    h.shoot(QStringLiteral("pin_unlock"));

    // "Use password instead" and back give fresh screens.
    click(pin->usePasswordButton());
    // The gate makes a new screen at each switch, so the old pointer is dead after the click. Both
    // directions are looked up again through gate->screen().
    auto* password = qobject_cast<UnlockScreen*>(gate->screen());
    ASSERT_NE(password, nullptr);
    ASSERT_NE(password->usePinButton(), nullptr);
    click(password->usePinButton());
    pin = qobject_cast<PinUnlockScreen*>(gate->screen());
    ASSERT_NE(pin, nullptr);
    ASSERT_TRUE(waitFor([&] { return pin->storedPinLength() == 6; }));

    // Wrong PINs, typed on the keyboard; the sixth digit submits by itself.
    const QString expected[] = {
        QStringLiteral("Incorrect PIN · 4 attempts left"),
        QStringLiteral("Incorrect PIN · 3 attempts left"),
        QStringLiteral("Incorrect PIN · 2 attempts left"),
        QStringLiteral("Incorrect PIN · 1 attempt left"),
    };
    // A PIN starts with five attempts, so four wrong ones count down 4, 3, 2, 1, and the last text
    // also checks the singular "attempt". The fifth wrong PIN is kept for the hand-over below.
    for (const auto& text : expected) {
        SCOPED_TRACE(text.toStdString());
        pin->setFocus();
        QTest::keyClicks(pin, QStringLiteral("111111"));
        // Both conditions are needed: not being busy alone could also be true before the submit
        // has begun. The message of the round before is no obstacle, as typing a digit clears it.
        ASSERT_TRUE(waitFor([&] { return !pin->isBusy() && pin->errorMessage().has_value(); }));
        EXPECT_EQ(pin->errorBoxText(), text);
        EXPECT_TRUE(pin->pin().isEmpty());
    }
    h.shoot(QStringLiteral("pin_unlock_error"));
    // Typing hides the error; the fifth wrong PIN hands over to the password screen.
    QTest::keyClick(pin, Qt::Key_1);
    EXPECT_FALSE(pin->errorMessage().has_value());
    // Together with the 1 typed above this makes six digits, so the PIN is submitted once more
    // without Enter.
    QTest::keyClicks(pin, QStringLiteral("11111"));
    ASSERT_TRUE(waitFor([&] { return qobject_cast<UnlockScreen*>(gate->screen()) != nullptr; }));
    password = qobject_cast<UnlockScreen*>(gate->screen());
    EXPECT_EQ(password->errorMessage(),
              "Too many attempts. PIN disabled — use your master password.");
    // The screen is looked up anew at each poll, because the gate may put up another password
    // screen when it learns that no PIN is left. The message has to survive that change, so it is
    // part of the condition.
    ASSERT_TRUE(waitFor([&] {
        auto* s = qobject_cast<UnlockScreen*>(gate->screen());
        return s && s->usePinButton() == nullptr && s->errorMessage().has_value();
    }));
    password = qobject_cast<UnlockScreen*>(gate->screen());
    h.shoot(QStringLiteral("pin_handover"));

    // Forgot password: the phrase of this vault, then a new password.
    click(password->forgotPasswordButton());
    auto* recovery = qobject_cast<SeedRecoveryScreen*>(h.top());
    ASSERT_NE(recovery, nullptr);
    EXPECT_EQ(recovery->headingText(), "Enter Recovery Phrase");
    h.shoot(QStringLiteral("recovery_phrase"));
    click(recovery->mainButton());
    EXPECT_EQ(recovery->errorMessage(), "Please enter all 12 words");
    for (int i = 0; i < 12; ++i) {
        // Eleven words are right and the fourth is a misspelling outside the word list, so the
        // error has to name that word, instead of reporting the phrase as a whole.
        recovery->wordField(i)->lineEdit()->setText(i == 3 ? QStringLiteral("abandn") : phrase[i]);
    }
    click(recovery->mainButton());
    EXPECT_EQ(recovery->errorMessage(), "Invalid word: abandn");
    recovery->wordField(3)->lineEdit()->setText(phrase[3]);
    click(recovery->mainButton());
    // The word list check answers at once, but matching the phrase with this vault takes
    // asynchronous work, so verified() has to be waited for. The same page then changes its
    // heading and shows the password fields.
    ASSERT_TRUE(waitFor([&] { return recovery->verified(); }));
    EXPECT_EQ(recovery->headingText(), "Create New Password");
    edit(recovery->newPasswordField())->setText(QStringLiteral("second password"));
    edit(recovery->confirmPasswordField())->setText(QStringLiteral("second password"));
    h.shoot(QStringLiteral("recovery_password"));
    QTest::keyClick(edit(recovery->confirmPasswordField()), Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return h.status() == AppStatus::authenticated; }));
    // Recovery was pushed over the gate. Once the vault is open the stack goes back to one page,
    // the workspace.
    ASSERT_TRUE(waitFor([&] { return h.app->pages()->count() == 1; }));
    EXPECT_NE(firstPageAs<AutoLockListener>(*h.app), nullptr);
}

// First checks both wordings directly, then takes the way through the dialog for a vault without
// sync, up to the welcome screen of an empty app.
TEST(VaultScreensTest, ResetFromRecoveryWarnsThatWithoutSyncThereIsNoServerCopy)
{
    EXPECT_EQ(resetConfirmationMessage(true),
              "All notes, keys, and settings will be wiped from this device. Your data on the "
              "sync server is not affected and can be restored with your recovery phrase.");
    EXPECT_EQ(resetConfirmationMessage(false),
              "All notes, keys, and settings will be permanently deleted from this device. Sync "
              "is off, so the server may hold no current copy of these notes.");

    AppHarness h;
    ASSERT_TRUE(waitFor([&] { return h.status() == AppStatus::noSetup; }));
    h.vault.state().startSetup();
    h.vault.state().confirmSeedWrittenDown();
    h.vault.state().verifySeedWords();
    test::await(h.vault.state().completeSetup(QStringLiteral("first password")));
    test::await(h.vault.state().lock());
    ASSERT_TRUE(waitFor([&] { return firstPageAs<UnauthenticatedGate>(*h.app) != nullptr; }));
    auto* password =
        qobject_cast<UnlockScreen*>(firstPageAs<UnauthenticatedGate>(*h.app)->screen());
    click(password->forgotPasswordButton());
    auto* recovery = qobject_cast<SeedRecoveryScreen*>(h.top());
    ASSERT_NE(recovery, nullptr);
    click(recovery->resetButton());
    scrivlet::OverlayHost* host = nullptr;
    // The host pointer is set inside the condition, because the window may have no overlay host
    // until the dialog opens. Asking for exactly one entry rules out a second dialog on top.
    ASSERT_TRUE(waitFor([&] {
        host = scrivlet::OverlayHost::find(h.app.get());
        return host && host->count() == 1;
    }));
    const auto labels = host->topEntry()->findChildren<QLabel*>();
    QStringList texts;
    for (auto* l : labels) {
        texts << l->text();
    }
    // Sync was never turned on in this vault, so the wording without a server copy must be the one
    // shown. On failure the label texts found are printed.
    EXPECT_TRUE(texts.contains(resetConfirmationMessage(false))) << texts.join("|").toStdString();
    EXPECT_TRUE(texts.contains("Reset Application?"));
    h.shoot(QStringLiteral("reset_confirmation"));
    auto* dialog = host->topEntry()->content();
    auto buttons = dialog->findChildren<QPushButton*>();
    QPushButton* confirm = nullptr;
    // The confirm button is found by its text, which ties the test to the wording on the button.
    // If the text changes, confirm stays null and the assertion below stops the test.
    for (auto* b : buttons) {
        if (b->text() == "Reset This Device") {
            confirm = b;
        }
    }
    ASSERT_NE(confirm, nullptr);
    click(confirm);
    ASSERT_TRUE(waitFor([&] { return h.status() == AppStatus::noSetup; }));
    ASSERT_TRUE(waitFor([&] {
        return h.app->pages()->count() == 1 && firstPageAs<SetupWelcomeScreen>(*h.app) != nullptr;
    }));
}

// Tests the lockout on a single screen with a clock of its own, so the waits of 5 and 10 seconds
// take no real time. The submit callback fails each time and counts its calls, which shows whether
// a submit got through.
TEST(VaultScreensTest, PasswordLockoutDoublesFromTheFifthFailure)
{
    auto container = test::makeTestContainer();
    // The clock given to the screen captures this variable by reference, so assigning to it moves
    // the screen's time forward.
    QDateTime now = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000);
    int calls = 0;
    // Declared before the screen, which is its child: locals are destroyed in reverse order, so
    // the screen goes first and leaves its parent. In the other order the parent would delete an
    // object that lives on the stack. The colours are attached before the screen is built under
    // it.
    QWidget themed;
    AppColorsContext::attach(&themed, AppTheme::darkTheme());
    UnlockScreen screen(
        [&calls](QString) -> QCoro::Task<void> {
            ++calls;
            throw VarnelException(QStringLiteral("Invalid password"));
            // Not reached, but needed: co_return makes the lambda a coroutine. The exception is
            // then kept in the task and reaches the screen where it awaits, instead of flying out
            // of the call itself.
            co_return;
        },
        true, false, {}, std::nullopt, container.get(), &themed);
    screen.setClock([&now] { return now; });
    themed.resize(400, 700);
    screen.resize(400, 700);
    themed.show();
    edit(screen.passwordField())->setText(QStringLiteral("nope"));
    auto fail = [&] {
        screen.submit();
        ASSERT_TRUE(waitFor([&] { return !screen.isBusy(); }));
    };
    for (int i = 0; i < 4; ++i) {
        fail();
        EXPECT_FALSE(screen.isLockedOut());
    }
    fail();
    EXPECT_EQ(calls, 5);
    EXPECT_EQ(screen.errorMessage(), "Invalid password");
    // One millisecond into a lockout of 5000 ms leaves 4999 ms, which is shown as 4s: the seconds
    // are rounded down. The same step after the next failure leaves 9999 ms, shown as 9s.
    now = now.addMSecs(1);
    EXPECT_EQ(screen.lockoutText(), "Too many attempts. Try again in 4s");
    EXPECT_FALSE(screen.submitButton()->isEnabled());
    screen.submit();
    EXPECT_EQ(calls, 5); // refused while locked out
    // With the millisecond above, the clock is now 5001 ms past the failure, just beyond the end
    // of the lockout.
    now = now.addMSecs(5000);
    QTest::qWait(0);
    // The tick is called by hand, since moving the test's clock does not make a real timer fire.
    // It clears the text and enables the button again.
    screen.lockoutTick();
    EXPECT_TRUE(screen.lockoutText().isEmpty());
    EXPECT_TRUE(screen.submitButton()->isEnabled());
    // The sixth failure in a row locks for 10 seconds. So the end of a lockout does not reset the
    // count; the next wrong password doubles the wait at once.
    fail();
    now = now.addMSecs(1);
    EXPECT_EQ(screen.lockoutText(), "Too many attempts. Try again in 9s");

    struct Case {
        int failures;
        qint64 ms;
    };
    // The wait is 5000 ms doubled for each failure after the fifth: 7 failures give 5000 * 4 =
    // 20000. Doubling stops after 40 times, which 45 failures reach, so 1000 failures give the
    // same length. The limit keeps the value within 64 bits.
    for (const auto& c : {Case{5, 5000}, Case{6, 10000}, Case{7, 20000}, Case{45, 5000LL << 40},
                          Case{1000, 5000LL << 40}}) {
        EXPECT_EQ(UnlockScreen::lockoutLengthMs(c.failures), c.ms) << c.failures;
    }
}

// Two rounds on a PIN screen without the app: first with free length and submit by key, then with
// a stored length of six and submit by itself. Both rounds add to the same list of submitted PINs.
TEST(VaultScreensTest, PinScreenBoxesKeysAndAutoConfirm)
{
    auto container = test::makeTestContainer();
    auto store =
        std::make_shared<SecureStorageService>(std::make_shared<InMemorySecureStorageBackend>());
    // Overridden before a screen is made, so that the screens read this store. In the first round
    // it is empty, in the second it holds a PIN.
    container->overrideWithValue(secureStorageServiceProvider, store);
    QStringList submitted;
    QWidget themed;
    themed.resize(400, 800);
    AppColorsContext::attach(&themed, AppTheme::darkTheme());
    themed.show();
    // The submit callback only records the PIN and succeeds, so nothing here is compared with the
    // stored bytes. The other two callbacks, for using the password and for the hand-over, do
    // nothing.
    auto make = [&] {
        return std::make_unique<PinUnlockScreen>(
            *container,
            [&submitted](QString pin) -> QCoro::Task<void> {
                submitted << pin;
                co_return;
            },
            [] {}, [](QString) {}, &themed);
    };
    {
        // Auto-confirm off: 4 boxes growing to 8, a ninth digit is ignored.
        auto screen = make();
        screen->show();
        EXPECT_EQ(screen->boxes()->boxCount(), 4);
        // Sends the digits 1 to 9 in turn. The button is checked at i == 3, after the fourth
        // digit, the shortest PIN that can be submitted. The ninth digit must leave "12345678" as
        // it is.
        for (int i = 0; i < 9; ++i) {
            QTest::keyClick(screen.get(), Qt::Key(Qt::Key_1 + (i % 9)));
            if (i == 3) {
                EXPECT_TRUE(screen->unlockButton()->isEnabled());
            }
        }
        EXPECT_EQ(screen->pin(), "12345678");
        EXPECT_EQ(screen->boxes()->boxCount(), 8);
        // Delete and Backspace each take off the last digit, so eight digits become six.
        QTest::keyClick(screen.get(), Qt::Key_Delete);
        QTest::keyClick(screen.get(), Qt::Key_Backspace);
        EXPECT_EQ(screen->pin(), "123456");
        // A letter is ignored, while a digit from the number pad, which arrives with the keypad
        // modifier, is taken like any other.
        QTest::keyClick(screen.get(), Qt::Key_A);
        QTest::keyClick(screen.get(), Qt::Key_5, Qt::KeypadModifier);
        EXPECT_EQ(screen->pin(), "1234565");
        QTest::keyClick(screen.get(), Qt::Key_Space);
        ASSERT_TRUE(waitFor([&] { return submitted.size() == 1; }));
        EXPECT_EQ(submitted.last(), "1234565");
        // In a width of 300 six boxes keep their full size, while eight are drawn at three
        // quarters, so that a long PIN still fits in a narrow window.
        EXPECT_DOUBLE_EQ(PinBoxes::scaleFor(8, 300), 0.75);
        EXPECT_DOUBLE_EQ(PinBoxes::scaleFor(6, 300), 1.0);
    }
    {
        // Auto-confirm on, 6-digit PIN stored: 6 boxes, the sixth digit submits.
        test::await(
            store->storePin(QByteArray(16, 'a'), QByteArray(32, 'b'), QByteArray(40, 'c'), 6));
        container->get(appSettingsProvider).update([](AppSettings s) {
            s.pinAutoConfirm = true;
            return s;
        });
        auto screen = make();
        screen->show();
        ASSERT_TRUE(waitFor([&] { return screen->storedPinLength() == 6; }));
        EXPECT_EQ(screen->boxes()->boxCount(), 6);
        click(screen->showKeypadButton());
        EXPECT_TRUE(screen->keypadShown());
        // The keypad makes room for itself: the logo goes, and so do the unlock button and the
        // button that opened it. Submitting is then left to the last digit.
        EXPECT_FALSE(screen->scaffold()->showsLogo());
        EXPECT_FALSE(screen->unlockButton()->isVisible());
        EXPECT_FALSE(screen->showKeypadButton()->isVisible());
        for (int d : {2, 4, 6, 8, 1}) {
            click(screen->keypad()->digitKey(d));
        }
        // Five of six digits are not enough. The list still has the one entry from the first
        // round, so nothing was sent early.
        EXPECT_FALSE(screen->canSubmit());
        EXPECT_EQ(submitted.size(), 1);
        click(screen->keypad()->digitKey(0));
        ASSERT_TRUE(waitFor([&] { return submitted.size() == 2; }));
        EXPECT_EQ(submitted.last(), "246810");
        screen->resize(400, 800);
        test::saveScreenshot(screen.get(), QStringLiteral("pin_keypad_unthemed_check"));
    }
}

// After a wrong PIN the screen asks the store whether a PIN is left and how many attempts; a
// store that fails there, or a malformed attempts entry, shows its message and leaves the
// screen usable instead of busy for good.
TEST(VaultScreensTest, PinScreenStaysUsableWhenTheStoreFailsAfterAWrongPin)
{
    struct Case {
        const char* name;
        std::function<void(test::RecordingSecureStorageBackend&)> spoil;
        QString expected;
    };
    // The first case overwrites the attempts entry with a word that is no number; the second makes
    // access to the wrapped entropy entry fail. They break the two questions the screen asks after
    // a wrong PIN, and each error text has to reach the error box.
    const Case cases[] = {
        {"malformed attempts entry",
         [](auto& backend) { backend.put(SecureStorageService::pinAttemptsRemainingKey, "six"); },
         QStringLiteral("FormatException: Invalid radix-10 number: \"six\"")},
        {"store failure",
         [](auto& backend) { backend.failOn(SecureStorageService::pinWrappedEntropyKey); },
         QStringLiteral("Secure storage failed for varnel_pin_wrapped_entropy")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto container = test::makeTestContainer();
        auto backend = std::make_shared<test::RecordingSecureStorageBackend>();
        container->overrideWithValue(secureStorageServiceProvider,
                                     std::make_shared<SecureStorageService>(backend));
        // Both entries are put in good order first, and spoil runs last, so each case damages
        // exactly one thing in a store that otherwise has a PIN with 4 attempts left.
        backend->put(SecureStorageService::pinWrappedEntropyKey, "d3JhcHBlZA==");
        backend->put(SecureStorageService::pinAttemptsRemainingKey, "4");
        c.spoil(*backend);
        QWidget themed;
        themed.resize(400, 800);
        AppColorsContext::attach(&themed, AppTheme::darkTheme());
        themed.show();
        // The submit callback always refuses the PIN, which sends the screen to the store. The
        // hand-over callback records a failure: a store that cannot answer must not be taken for
        // one without a PIN.
        PinUnlockScreen screen(
            *container,
            [](QString) -> QCoro::Task<void> {
                throw VarnelException(QStringLiteral("Incorrect PIN"));
                co_return;
            },
            [] {}, [](QString) { ADD_FAILURE() << "handed over to the password screen"; }, &themed);
        screen.show();
        QTest::keyClicks(&screen, QStringLiteral("1357"));
        // Auto-confirm is not on in this container, so four digits wait for Return.
        QTest::keyClick(&screen, Qt::Key_Return);
        ASSERT_TRUE(waitFor([&] { return !screen.isBusy(); }));
        EXPECT_EQ(screen.errorBoxText(), c.expected);
        EXPECT_TRUE(screen.pin().isEmpty());
        EXPECT_TRUE(screen.usePasswordButton()->isEnabled());
        // Typing a second PIN shows that the screen really works again: keys are accepted, and the
        // button is enabled at four digits.
        QTest::keyClicks(&screen, QStringLiteral("2468"));
        EXPECT_EQ(screen.pin(), "2468");
        EXPECT_TRUE(screen.unlockButton()->isEnabled());
    }
}

// Covers one field of each kind side by side in a bare window: suggestions, the filter for
// letters, the check on losing focus, and accepting a word by Tab or by mouse.
TEST(VaultScreensTest, WordFieldsSuggestFilterAndAccept)
{
    QWidget window;
    window.resize(500, 400);
    AppColorsContext::attach(&window, AppTheme::darkTheme());
    QString holders[3];
    int advanced = 0;
    // Each field writes its text through the holder pointer it is given and calls the callback
    // when the focus should move on. That lets a screen read the words without asking the fields.
    auto* restore = new WordField(
        WordField::Kind::restore, 1, &holders[0], [&] { ++advanced; }, &window);
    auto* recovery = new WordField(
        WordField::Kind::recovery, 2, &holders[1], [&] { ++advanced; }, &window);
    recovery->move(0, 100);
    restore->resize(240, 48);
    recovery->resize(240, 48);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    struct Case {
        QString typed;
        QStringList suggestions;
        bool popup;
    };
    // Suggestions are the list words that start with the typed text, in list order and at most
    // five. A complete word opens no popup when it is the only match, as "about" is; "act" is
    // complete too, but longer words follow, so its popup stays.
    const Case cases[] = {
        {"ab", {"abandon", "ability", "able", "about", "above"}, true},
        {"abo", {"about", "above"}, true},
        {"act", {"act", "action", "actor", "actress", "actual"}, true},
        {"acti", {"action"}, true},
        {"about", {"about"}, false},
        {"zoo", {"zoo"}, false},
        {"xyz", {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        recovery->lineEdit()->clear();
        typeInto(recovery->lineEdit(), c.typed);
        EXPECT_EQ(recovery->suggestions(), c.suggestions);
        EXPECT_EQ(recovery->popup() != nullptr, c.popup);
    }

    // Only letters get in, typed or pasted; a pasted phrase stays in one field.
    recovery->lineEdit()->clear();
    typeInto(recovery->lineEdit(), QStringLiteral("a1 b-c"));
    EXPECT_EQ(recovery->text(), "abc");
    recovery->lineEdit()->clear();
    // This replaces the content of the application's clipboard. The spaces are filtered out on
    // paste, so three words become one long text that stays in this field.
    QApplication::clipboard()->setText(QStringLiteral("abandon ability able"));
    recovery->lineEdit()->paste();
    EXPECT_EQ(recovery->text(), "abandonabilityable");
    EXPECT_EQ(holders[1], "abandonabilityable");

    // Focus loss validates after the wait; focus again clears the error look.
    recovery->lineEdit()->setText(QStringLiteral("abandn"));
    restore->lineEdit()->setFocus();
    // The check normally runs a moment after the focus has left. Calling it directly spares the
    // wait and does not depend on whether the window really got the focus.
    recovery->runFocusLossCheck();
    EXPECT_FALSE(recovery->isValid());
    EXPECT_TRUE(recovery->showsErrorLook());
    recovery->lineEdit()->setFocus();
    EXPECT_FALSE(recovery->showsErrorLook());

    // Restore field: Tab accepts the first suggestion and advances; a tapped row picks its word.
    typeInto(restore->lineEdit(), QStringLiteral("aba"));
    // Set to zero here, so that the counts below cover only Tab and the chosen row, whatever the
    // steps above did.
    advanced = 0;
    QTest::keyClick(restore->lineEdit(), Qt::Key_Tab);
    EXPECT_EQ(restore->text(), "abandon");
    EXPECT_EQ(holders[0], "abandon");
    EXPECT_EQ(advanced, 1);
    restore->lineEdit()->clear();
    typeInto(restore->lineEdit(), QStringLiteral("bo"));
    ASSERT_NE(restore->popup(), nullptr);
    // Rows count from zero, so this is the second suggestion for "bo", after "board".
    click(restore->popup()->row(1));
    EXPECT_EQ(restore->text(), QStringLiteral("boat"));
    EXPECT_EQ(advanced, 2);
    EXPECT_EQ(restore->popup(), nullptr);
}

// Checks the length of the idle timer, what arms it again, and each way to lock: the idle call,
// the application state and minimising. Settings are changed while the workspace is open, so the
// listener has to follow them.
TEST(VaultScreensTest, AutoLockOnIdleAndBackgroundAndNotOnPointerMoves)
{
    AppHarness h;
    ASSERT_TRUE(waitFor([&] { return h.status() == AppStatus::noSetup; }));
    h.vault.state().startSetup();
    h.vault.state().confirmSeedWrittenDown();
    h.vault.state().verifySeedWords();
    test::await(h.vault.state().completeSetup(QStringLiteral("first password")));
    ASSERT_TRUE(waitFor([&] { return firstPageAs<AutoLockListener>(*h.app) != nullptr; }));
    auto* listener = firstPageAs<AutoLockListener>(*h.app);
    ASSERT_NE(listener->idleTimer(), nullptr);
    // The default is 60 minutes, held by the timer as 3,600,000 ms.
    EXPECT_EQ(listener->idleTimer()->interval(), 60 * 60 * 1000);
    EXPECT_EQ(listener->armedMinutes(), 60);

    // Changing the setting re-arms at once; 0 turns the idle lock off.
    h.vault.container().get(appSettingsProvider).update([](AppSettings s) {
        s.autoLockMinutes = 5;
        return s;
    });
    ASSERT_TRUE(waitFor([&] { return listener->armedMinutes() == 5; }));
    EXPECT_EQ(listener->idleTimer()->interval(), 5 * 60 * 1000);

    // Periods beyond what a timer holds (about 24.8 days) arm it for the longest it can; the
    // setting keeps its value. Below 1 there is no idle lock.
    constexpr int longest = std::numeric_limits<int>::max();
    struct Period {
        int minutes;
        std::optional<int> intervalMs;
    };
    // 35791 minutes are 2,147,460,000 ms and still fit into an int, whose limit is 2,147,483,647;
    // one minute more does not. 71583 minutes are 4,294,980,000 ms, just past 32 bits: cut to an
    // int they would become 12,704 ms and lock after seconds. Zero and negative values mean no
    // idle lock.
    const Period periods[] = {
        {35791, 35791 * 60 * 1000}, {35792, longest},   {71583, longest}, {longest, longest},
        {0, std::nullopt},          {-5, std::nullopt}, {1, 60 * 1000},
    };
    for (const auto& period : periods) {
        SCOPED_TRACE(period.minutes);
        h.vault.container().get(appSettingsProvider).update([&](AppSettings s) {
            s.autoLockMinutes = period.minutes;
            return s;
        });
        ASSERT_TRUE(waitFor([&] { return listener->armedMinutes() == period.minutes; }));
        // The limit applies only to the timer. The setting itself must keep the number that was
        // chosen, even when no timer can hold it.
        EXPECT_EQ(h.vault.container().read(appSettingsProvider).autoLockMinutes, period.minutes);
        if (period.intervalMs) {
            ASSERT_NE(listener->idleTimer(), nullptr);
            EXPECT_EQ(listener->idleTimer()->interval(), *period.intervalMs);
            EXPECT_TRUE(listener->idleTimer()->isActive());
            // A coarse timer rounds its deadline to whole seconds, which for the longest one
            // is past what its int remaining time can say.
            if (*period.intervalMs < longest) {
                EXPECT_GT(listener->idleTimer()->remainingTime(), *period.intervalMs / 2);
            }
        } else {
            EXPECT_EQ(listener->idleTimer(), nullptr);
        }
    }
    h.vault.container().get(appSettingsProvider).update([](AppSettings s) {
        s.autoLockMinutes = 5;
        return s;
    });
    ASSERT_TRUE(waitFor([&] { return listener->armedMinutes() == 5; }));

    // A key re-arms; a pointer move does not.
    listener->idleTimer()->stop();
    QMouseEvent move(QEvent::MouseMove, QPointF(10, 10), QPointF(10, 10), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    // sendEvent delivers the event before it returns, so the check on the next line already sees
    // its effect.
    QApplication::sendEvent(listener->child(), &move);
    EXPECT_EQ(listener->idleTimer(), nullptr);
    QTest::keyClick(listener->child(), Qt::Key_A);
    ASSERT_NE(listener->idleTimer(), nullptr);

    // Hidden while a native dialog is open: no lock; afterwards it locks.
    suppressAutoLockNotifier().increase();
    listener->onApplicationStateChanged(Qt::ApplicationHidden);
    EXPECT_EQ(h.status(), AppStatus::authenticated);
    suppressAutoLockNotifier().decrease();
    listener->onApplicationStateChanged(Qt::ApplicationSuspended);
    ASSERT_TRUE(waitFor([&] { return h.status() == AppStatus::unauthenticated; }));

    // Idle expiry locks too.
    test::await(h.vault.state().unlock(QStringLiteral("first password")));
    ASSERT_TRUE(waitFor([&] { return firstPageAs<AutoLockListener>(*h.app) != nullptr; }));
    // Locking replaced the page, and the old listener went with it. After each unlock the new one
    // has to be fetched.
    listener = firstPageAs<AutoLockListener>(*h.app);
    // Called directly in place of waiting out the five minutes that are still set.
    listener->lockNow();
    ASSERT_TRUE(waitFor([&] { return h.status() == AppStatus::unauthenticated; }));

    // Minimising counts as going to the background; with lockOnBackground off nothing happens.
    test::await(h.vault.state().unlock(QStringLiteral("first password")));
    ASSERT_TRUE(waitFor([&] { return firstPageAs<AutoLockListener>(*h.app) != nullptr; }));
    h.vault.container().get(appSettingsProvider).update([](AppSettings s) {
        s.lockOnBackground = false;
        return s;
    });
    firstPageAs<AutoLockListener>(*h.app)->onApplicationStateChanged(Qt::ApplicationHidden);
    EXPECT_EQ(h.status(), AppStatus::authenticated);
    h.vault.container().get(appSettingsProvider).update([](AppSettings s) {
        s.lockOnBackground = true;
        return s;
    });
    // Here no handler is called by hand: the listener has to notice the window's change of state
    // by itself.
    h.app->showMinimized();
    ASSERT_TRUE(waitFor([&] { return h.status() == AppStatus::unauthenticated; }));
    h.app->showNormal();
}

// No server is set up in this test, so each check on the phrase and the password has to be made on
// the device. It ends before a restore is sent.
TEST(VaultScreensTest, RestoreScreenChecksThePhraseLocally)
{
    AppHarness h;
    ASSERT_TRUE(waitFor([&] { return firstPageAs<SetupWelcomeScreen>(*h.app) != nullptr; }));
    click(firstPageAs<SetupWelcomeScreen>(*h.app)->restoreButton());
    auto* intro = qobject_cast<RestoreIntroScreen*>(h.top());
    ASSERT_NE(intro, nullptr);
    h.shoot(QStringLiteral("restore_intro"));
    click(intro->button());
    auto* restore = qobject_cast<SeedRestoreScreen*>(h.top());
    ASSERT_NE(restore, nullptr);
    EXPECT_EQ(restore->titleText(), "Restore Vault");
    h.shoot(QStringLiteral("restore_phrase"));
    // Twelve list words with a wrong checksum.
    for (int i = 0; i < 12; ++i) {
        restore->wordField(i)->lineEdit()->setText(QStringLiteral("abandon"));
    }
    click(restore->mainButton());
    EXPECT_EQ(restore->errorMessage(), "Invalid recovery phrase — please check your words");
    EXPECT_EQ(restore->phase(), SeedRestoreScreen::Phase::mnemonic);
    // The last word carries the checksum bits of a twelve-word phrase, so changing it alone, from
    // "abandon" to "about", makes the phrase valid while the other eleven stay.
    restore->wordField(11)->lineEdit()->setText(QStringLiteral("about"));
    click(restore->mainButton());
    EXPECT_EQ(restore->phase(), SeedRestoreScreen::Phase::credentials);
    EXPECT_EQ(restore->titleText(), "Set Up Access");
    EXPECT_EQ(restore->deviceNameField()->label(), "Device Name (optional)");
    edit(restore->newPasswordField())->setText(QStringLiteral("short"));
    // The confirmation is still empty at this point, so the message also shows that the length is
    // checked before the two passwords are compared.
    click(restore->mainButton());
    EXPECT_EQ(restore->errorMessage(), "Password must be at least 8 characters");
    h.shoot(QStringLiteral("restore_credentials"));
    // Back goes one phase back on the same page instead of closing it. The fields then show
    // nothing, but the screen still holds the words, as the last two checks show.
    click(restore->backButton());
    EXPECT_EQ(restore->phase(), SeedRestoreScreen::Phase::mnemonic);
    EXPECT_TRUE(restore->wordField(0)->text().isEmpty());
    EXPECT_EQ(restore->getWords().last(), "about");
}

// The byte function gives the same sequence in each run: 37, 50, 63 and so on, wrapping at 256, so
// i = 17 gives 258 - 256 = 2. The account and its phrase are therefore not random, and a failure
// can be repeated.
RemoteAccount makeRemoteAccount(ProviderContainer& container)
{
    return varnel::test::makeRemoteAccount(
        container, [](std::size_t i) { return std::uint8_t(37 + i * 13); }, 'K');
}

/// The visible overlay content of this type, if any.
template <typename T> T* shownOverlay(QWidget* window)
{
    // Hidden ones are skipped, because an overlay that was closed may still be a child of the
    // window until it is deleted.
    for (auto* w : window->findChildren<T*>()) {
        if (w->isVisible()) {
            return w;
        }
    }
    return nullptr;
}

/// The transient messages shown in the window, by text.
QStringList transientMessages()
{
    // Goes through the widgets of the whole process, not of one window, and knows a message by its
    // object name and its text property. The order is that of the widget list, so comparing the
    // result suits tests with one message at most.
    QStringList texts;
    for (auto* w : QApplication::allWidgets()) {
        if (w->objectName() != QStringLiteral("transientMessage")) {
            continue;
        }
        texts << w->property("messageText").toString();
    }
    return texts;
}

SeedRestoreScreen* enterPhraseFromIntro(AppHarness& h, const QStringList& words);

/// Opens the restore screen from the welcome screen, types the phrase through the word fields
/// (each word typed out, then Tab) and reaches the credentials phase.
SeedRestoreScreen* openRestoreAndEnterPhrase(AppHarness& h, const QStringList& words)
{
    // A function that returns a value cannot use ASSERT_TRUE. It records the failure and returns
    // null, and the caller asserts on the pointer.
    if (!waitFor([&] { return firstPageAs<SetupWelcomeScreen>(*h.app) != nullptr; })) {
        ADD_FAILURE() << "no welcome screen";
        return nullptr;
    }
    click(firstPageAs<SetupWelcomeScreen>(*h.app)->restoreButton());
    return enterPhraseFromIntro(h, words);
}

/// From the restore introduction on the top of the stack, as `openRestoreAndEnterPhrase`.
SeedRestoreScreen* enterPhraseFromIntro(AppHarness& h, const QStringList& words)
{
    auto* intro = qobject_cast<RestoreIntroScreen*>(h.top());
    if (!intro) {
        ADD_FAILURE() << "no restore intro";
        return nullptr;
    }
    click(intro->button());
    auto* restore = qobject_cast<SeedRestoreScreen*>(h.top());
    if (!restore) {
        ADD_FAILURE() << "no restore screen";
        return nullptr;
    }
    restore->wordField(0)->lineEdit()->setFocus();
    // Needs twelve words. Tab accepts the first suggestion, and a complete word comes first among
    // its own matches, as "act" does before "action", so Tab must leave the typed word unchanged.
    // The check after each word shows that it did.
    for (int i = 0; i < 12; ++i) {
        auto* line = restore->wordField(i)->lineEdit();
        QTest::keyClicks(line, words[i]);
        QTest::keyClick(line, Qt::Key_Tab);
        EXPECT_EQ(restore->wordField(i)->text(), words[i]) << i;
    }
    EXPECT_EQ(restore->getWords(), words);
    click(restore->mainButton());
    EXPECT_EQ(restore->phase(), SeedRestoreScreen::Phase::credentials);
    EXPECT_FALSE(restore->errorMessage().has_value());
    return restore;
}

// Types the password into both fields, so a mismatch cannot arise here. The device name is passed
// as it is, which lets a test add spaces that the screen has to trim.
void typeCredentials(SeedRestoreScreen* restore, const QString& password, const QString& device)
{
    typeInto(edit(restore->newPasswordField()), password);
    typeInto(edit(restore->confirmPasswordField()), password);
    typeInto(edit(restore->deviceNameField()), device);
}

// Restores a full account from a local test server, once leaving sync off and once turning it on
// in the success dialog. Afterwards it compares what the server received with what the vault
// stored.
TEST(VaultScreensTest, RestoreAgainstTheServerLinksTheDeviceAndOffersSync)
{
    struct Case {
        const char* name;
        bool enableSync;
        QStringList messages;
    };
    // "Enable sync" signs the restored device in and runs a first sync; the vault stays restored
    // either way.
    const Case cases[] = {
        {"not now", false, {}},
        {"enable sync", true, {QStringLiteral("Sync enabled — notes synced successfully.")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AppHarness h;
        test::TestAccountServer server;
        const auto remote = makeRemoteAccount(h.vault.container());
        // The server gets only the account id, the public key and the wrapped seed. The restored
        // device has to work out the rest from the phrase typed in.
        server.createAccount(remote.userId, remote.authPublicKey, remote.seedWrappedB64);
        configureServer(h.vault, server.baseUrl());
        ASSERT_TRUE(waitFor([&] { return h.status() == AppStatus::noSetup; }));

        auto* restore = openRestoreAndEnterPhrase(h, remote.words);
        ASSERT_NE(restore, nullptr);
        // Turns null when the page is deleted. The raw pointer must not be used after the dialog
        // closes, and the wait below uses this one to see that the page is really gone.
        QPointer<SeedRestoreScreen> page(restore);
        typeCredentials(restore, QStringLiteral("new device password"),
                        QStringLiteral("  Work laptop  "));
        click(restore->mainButton());
        EXPECT_TRUE(restore->isBusy());
        EXPECT_FALSE(restore->mainButton()->isEnabled());
        EXPECT_FALSE(restore->backButton()->isEnabled());

        RestoreSuccessDialog* dialog = nullptr;
        ASSERT_TRUE(waitFor([&] {
            dialog = shownOverlay<RestoreSuccessDialog>(h.app.get());
            return dialog != nullptr;
        }));
        EXPECT_EQ(h.status(), AppStatus::authenticated);
        // The workspace is already the first page, behind the restore page and the dialog.
        EXPECT_NE(firstPageAs<AutoLockListener>(*h.app), nullptr);
        EXPECT_EQ(h.top(), restore);
        QStringList texts;
        for (auto* l : dialog->findChildren<QLabel*>()) {
            texts << l->text();
        }
        EXPECT_TRUE(texts.contains("Vault linked successfully")) << texts.join("|").toStdString();
        EXPECT_TRUE(texts.contains("This device is now linked to your vault. Sync is disabled — "
                                   "enable it to download your notes."));
        EXPECT_EQ(dialog->notNowButton()->text(), "Not now");
        EXPECT_EQ(qobject_cast<QPushButton*>(dialog->enableSyncButton())->text(), "Enable sync");
        if (!c.enableSync) {
            h.shoot(QStringLiteral("restore_success"));
        }
        // A press outside the dialog does not close it.
        ASSERT_NE(dialog->parentWidget(), nullptr);
        // The press goes to the dialog's parent near its corner, away from the dialog. The dialog
        // has to stay, because the choice about sync is only made through its two buttons.
        QTest::mouseClick(dialog->parentWidget(), Qt::LeftButton, {}, QPoint(5, 5));
        EXPECT_EQ(shownOverlay<RestoreSuccessDialog>(h.app.get()), dialog);

        click(c.enableSync ? dialog->enableSyncButton()
                           : static_cast<QWidget*>(dialog->notNowButton()));
        ASSERT_TRUE(waitFor([&] { return page.isNull() && h.app->pages()->count() == 1; }));
        EXPECT_NE(firstPageAs<AutoLockListener>(*h.app), nullptr);
        EXPECT_EQ(h.status(), AppStatus::authenticated);
        EXPECT_EQ(transientMessages(), c.messages);
        // A missing entry reads as an empty string, which is not "true", so this also holds when
        // the sync entry was never written.
        EXPECT_EQ(h.vault.store().entries().value("varnel_sync_enabled") == "true", c.enableSync);
        if (c.enableSync) {
            // Turning sync on runs one pull, not several.
            EXPECT_EQ(server.requestsTo("GET", "/sync/pull").size(), 1u);
        }

        // The server saw this device under the trimmed name; the vault holds the account's key.
        const auto registrations = server.requestsTo("POST", "/devices/register");
        ASSERT_EQ(registrations.size(), 1u);
        EXPECT_EQ(registrations[0].json()["deviceName"], "Work laptop");
        const auto& entries = h.vault.store().entries();
        EXPECT_EQ(entries.value("varnel_device_name"), "Work laptop");
        EXPECT_EQ(entries.value("varnel_user_id"), remote.userId);
        EXPECT_EQ(entries.value("varnel_is_setup"), "true");
        ASSERT_TRUE(h.vault.bootstrap().masterKey());
        // The key must be the one of the account. A vault with a key of its own would open, but
        // could not read the notes that other devices have sealed.
        EXPECT_EQ(h.vault.bootstrap().masterKey()->read().toByteArray(), remote.masterKey);
        // The new password unlocks it.
        test::await(h.vault.state().lock());
        test::await(h.vault.state().unlock(QStringLiteral("new device password")));
        EXPECT_EQ(h.status(), AppStatus::authenticated);
    }
}

// The two cases fail at different points: without an account already the registration is refused,
// and with one the registration passes and the login after it is refused. In both, nothing may be
// stored, so the later failure must not leave half a restore behind.
TEST(VaultScreensTest, RestoreRefusedByTheServerShowsItsErrorAndChangesNothing)
{
    struct Case {
        const char* name;
        bool seedAccount;
        std::function<void(test::TestAccountServer&)> arrange;
        QString error;
    };
    const Case cases[] = {
        {"unknown account", false, [](test::TestAccountServer&) {},
         QStringLiteral(
             R"(SyncApiException: registerDevice failed: 404 {"error":"Account not found"})")},
        {"login refused", true,
         [](test::TestAccountServer& s) { s.failNext("POST", "/auth/login", 401, "Invalid"); },
         QStringLiteral("SyncApiException: login failed: 401 Invalid")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AppHarness h;
        test::TestAccountServer server;
        const auto remote = makeRemoteAccount(h.vault.container());
        if (c.seedAccount) {
            server.createAccount(remote.userId, remote.authPublicKey, remote.seedWrappedB64);
        }
        // Runs after the account is created and before the screen is used, so the planned failure
        // meets the restore and not the preparation.
        c.arrange(server);
        configureServer(h.vault, server.baseUrl());
        ASSERT_TRUE(waitFor([&] { return h.status() == AppStatus::noSetup; }));
        auto* restore = openRestoreAndEnterPhrase(h, remote.words);
        ASSERT_NE(restore, nullptr);
        typeCredentials(restore, QStringLiteral("new device password"), QStringLiteral("Laptop"));
        // The log is emptied just before the click, so the check for written keys covers the
        // restore alone and not the start of the app.
        h.vault.store().clearLog();
        click(restore->mainButton());
        ASSERT_TRUE(waitFor([&] { return !restore->isBusy(); }));
        EXPECT_EQ(restore->errorMessage(), c.error);
        EXPECT_EQ(restore->phase(), SeedRestoreScreen::Phase::credentials);
        EXPECT_TRUE(restore->mainButton()->isEnabled());
        EXPECT_EQ(h.top(), restore);
        EXPECT_EQ(h.status(), AppStatus::noSetup);
        EXPECT_NE(firstPageAs<SetupWelcomeScreen>(*h.app), nullptr);
        EXPECT_TRUE(h.vault.writtenKeys().isEmpty())
            << h.vault.writtenKeys().join(",").toStdString();
        EXPECT_FALSE(h.vault.bootstrap().masterKey());
        // Neither dialog may show: not the success one, and not the alert for a missing
        // connection, because a server that refuses has still been reached. Its answer belongs in
        // the screen's own error line.
        EXPECT_EQ(shownOverlay<RestoreSuccessDialog>(h.app.get()), nullptr);
        EXPECT_EQ(shownOverlay<AlertDialog>(h.app.get()), nullptr);
        if (c.seedAccount) {
            h.shoot(QStringLiteral("restore_refused"));
        }
    }
}

TEST(VaultScreensTest, RestoreWithoutAReachableServerSaysThereIsNoConnection)
{
    AppHarness h;
    quint16 closedPort = 0;
    {
        // Port 0 lets the system choose a free port. The probe closes at the end of the block, so
        // the number is known but nobody listens there, and a connection is refused quickly
        // instead of timing out.
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        closedPort = probe.serverPort();
    }
    configureServer(h.vault, QStringLiteral("http://127.0.0.1:%1").arg(closedPort));
    const auto remote = makeRemoteAccount(h.vault.container());
    ASSERT_TRUE(waitFor([&] { return h.status() == AppStatus::noSetup; }));
    auto* restore = openRestoreAndEnterPhrase(h, remote.words);
    ASSERT_NE(restore, nullptr);
    typeCredentials(restore, QStringLiteral("new device password"), QStringLiteral("Laptop"));
    h.vault.store().clearLog();
    click(restore->mainButton());

    AlertDialog* alert = nullptr;
    ASSERT_TRUE(waitFor([&] {
        alert = shownOverlay<AlertDialog>(h.app.get());
        return alert != nullptr;
    }));
    EXPECT_EQ(alert->title(), "No internet connection");
    EXPECT_EQ(alert->message(),
              "An internet connection is required to restore your vault from the server. Please "
              "connect to the internet and try again.");
    EXPECT_EQ(alert->button()->text(), "OK");
    EXPECT_FALSE(restore->isBusy());
    // The lack of a connection is told in the dialog only. The screen's error line stays empty, as
    // nothing typed in was wrong.
    EXPECT_FALSE(restore->errorMessage().has_value());
    h.shoot(QStringLiteral("restore_no_connection"));
    click(alert->button());
    ASSERT_TRUE(waitFor([&] { return shownOverlay<AlertDialog>(h.app.get()) == nullptr; }));

    // Everything typed is kept, ready for another try; nothing was stored.
    EXPECT_EQ(restore->phase(), SeedRestoreScreen::Phase::credentials);
    EXPECT_EQ(edit(restore->newPasswordField())->text(), "new device password");
    EXPECT_EQ(edit(restore->confirmPasswordField())->text(), "new device password");
    EXPECT_EQ(edit(restore->deviceNameField())->text(), "Laptop");
    EXPECT_EQ(restore->getWords(), remote.words);
    EXPECT_TRUE(restore->mainButton()->isEnabled());
    EXPECT_EQ(h.status(), AppStatus::noSetup);
    EXPECT_TRUE(h.vault.writtenKeys().isEmpty());
    EXPECT_EQ(h.top(), restore);
}

} // namespace
} // namespace varnel

namespace varnel {
namespace {

/// A vault set up with a password and a PIN, then locked: the PIN screen is shown.
PinUnlockScreen* lockedWithPin(AppHarness& h)
{
    // Uses EXPECT because the function returns a value, and gives null when the gate or its PIN
    // screen is missing, so callers assert on the result. Auto-confirm is left alone here, so
    // callers press Return after the PIN.
    EXPECT_TRUE(waitFor([&] { return h.status() == AppStatus::noSetup; }));
    h.vault.state().startSetup();
    h.vault.state().confirmSeedWrittenDown();
    h.vault.state().verifySeedWords();
    test::await(h.vault.state().completeSetup(QStringLiteral("first password")));
    test::await(
        h.vault.state().setupPin(QStringLiteral("246810"), QStringLiteral("first password")));
    test::await(h.vault.state().lock());
    EXPECT_TRUE(waitFor([&] { return firstPageAs<UnauthenticatedGate>(*h.app) != nullptr; }));
    auto* gate = firstPageAs<UnauthenticatedGate>(*h.app);
    return gate ? qobject_cast<PinUnlockScreen*>(gate->screen()) : nullptr;
}

} // namespace

// A damaged notes.db at unlock: one plain sentence naming the way back, the file kept as it
// is, and no PIN attempt spent, by PIN and by password alike.
TEST(VaultScreensTest, AnUnreadableDatabaseSaysSoPlainlyKeepsTheFileAndCostsNoAttempt)
{
    AppHarness h;
    auto* pin = lockedWithPin(h);
    ASSERT_NE(pin, nullptr);
    QFile file(QDir(h.vault.dataRoot()).filePath(QStringLiteral("notes.db")));
    ASSERT_TRUE(file.exists());
    // The file must hold more than 12,288 bytes, so that cutting it to 8,192 is sure to lose
    // content. With a smaller file the cut might do nothing, or even make it longer.
    ASSERT_GT(file.size(), 3 * 4096);
    ASSERT_TRUE(file.resize(2 * 4096));
    // Reads the stored number anew at each call, so the comparisons before and after the failed
    // unlock see the store and not a saved value.
    const auto storedAttempts = [&] {
        return test::await(
            h.vault.container().read(secureStorageServiceProvider)->getPinAttemptsRemaining());
    };
    ASSERT_EQ(storedAttempts(), 5);

    pin->setFocus();
    // This is the right PIN, so the failure can only come from the database. That is why it must
    // not cost an attempt.
    QTest::keyClicks(pin, QStringLiteral("246810"));
    QTest::keyClick(pin, Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return !pin->isBusy() && pin->errorMessage().has_value(); }));
    EXPECT_EQ(pin->errorBoxText(), AppBootstrap::unreadableDatabaseMessage());
    EXPECT_EQ(storedAttempts(), 5);
    EXPECT_EQ(h.status(), AppStatus::unauthenticated);
    h.shoot(QStringLiteral("unlock_unreadable_database"));

    auto* gate = firstPageAs<UnauthenticatedGate>(*h.app);
    click(pin->usePasswordButton());
    auto* password = qobject_cast<UnlockScreen*>(gate->screen());
    ASSERT_NE(password, nullptr);
    typeInto(edit(password->passwordField()), QStringLiteral("first password"));
    click(password->submitButton());
    ASSERT_TRUE(waitFor([&] { return !password->isBusy() && password->errorMessage(); }));
    EXPECT_EQ(password->errorMessage(), AppBootstrap::unreadableDatabaseMessage());
    // Still the size it was cut to: an unlock that repaired, replaced or removed the file would
    // change this. QFileInfo gives 0 for a file that is gone.
    EXPECT_EQ(QFileInfo(file).size(), 2 * 4096);
}

// A damaged attempts entry falls back to the password, as a missing one does, instead of a
// format error for every PIN.
TEST(VaultScreensTest, ADamagedAttemptsEntryHandsOverToThePassword)
{
    AppHarness h;
    auto* pin = lockedWithPin(h);
    ASSERT_NE(pin, nullptr);
    // Damaged only after the PIN screen is up, and followed by the right PIN, so the hand-over
    // cannot be due to a wrong one.
    h.vault.store().put(QStringLiteral("varnel_pin_attempts_remaining"), QStringLiteral("six"));
    auto* gate = firstPageAs<UnauthenticatedGate>(*h.app);
    pin->setFocus();
    QTest::keyClicks(pin, QStringLiteral("246810"));
    QTest::keyClick(pin, Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return qobject_cast<UnlockScreen*>(gate->screen()) != nullptr; }));
    auto* password = qobject_cast<UnlockScreen*>(gate->screen());
    ASSERT_TRUE(waitFor([&] { return password->errorMessage().has_value(); }));
    EXPECT_FALSE(password->errorMessage()->contains(QStringLiteral("FormatException")));
    // The password does not depend on the attempts entry, so it has to open the vault although
    // that entry is still damaged.
    typeInto(edit(password->passwordField()), QStringLiteral("first password"));
    click(password->submitButton());
    ASSERT_TRUE(waitFor([&] { return h.status() == AppStatus::authenticated; }));
}

namespace {

/// A real vault's files, as a vault whose secure-store entries are gone leaves them: the two
/// databases with a note in them and a stored image, made by the note store and copied into
/// `dataRoot` once the store has closed them. Without `databases` only the images are copied.
void plantVaultFiles(const QString& dataRoot, bool databases)
{
    // The fixture has a folder of its own, and only copies reach the target. The assertions leave
    // just this helper, so callers check with fileHashes that the files really arrived.
    test::NoteStoreFixture store;
    const QString image = test::await(store.images->storeImage(QByteArray("png bytes")));
    test::await(store.repo->createNote(QStringLiteral("Kept"),
                                       QStringLiteral("{\"document\":{\"type\":\"page\"}}")));
    ASSERT_FALSE(image.isEmpty());
    test::await(AppDatabase::closeConnection(store.options()));
    test::await(SearchCacheDatabase::closeConnection(store.options()));
    const QDir from(store.dataRoot());
    QDirIterator files(store.dataRoot(), QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString relative = from.relativeFilePath(files.next());
        // Paths are relative to the store's folder, so images are known by their first folder name
        // and keep their place in the copy.
        if (!databases && !relative.startsWith(QStringLiteral("images/"))) {
            continue;
        }
        const QString target = QDir(dataRoot).filePath(relative);
        // QFile::copy makes no folders, so the path is created first. It also refuses to replace a
        // file, so the target folder must not yet hold a file of the same name.
        ASSERT_TRUE(QDir().mkpath(QFileInfo(target).path()));
        ASSERT_TRUE(QFile::copy(files.filePath(), target)) << relative.toStdString();
    }
}

/// Every file under `root` by its path there, with the SHA-256 of its bytes.
QMap<QString, QByteArray> fileHashes(const QString& root)
{
    // A sorted map, so two results compare equal whatever order the folder was read in. Hidden
    // files are included; empty folders leave no trace in it.
    QMap<QString, QByteArray> hashes;
    QDirIterator files(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        hashes.insert(QDir(root).relativeFilePath(file.fileName()),
                      QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256));
    }
    return hashes;
}

} // namespace

// The keyring says no vault, but the data folder still holds one (a new keyring, another user
// account): set-up asks before it replaces those files, and keeps them unless told otherwise.
TEST(VaultScreensTest, CreatingAVaultOverExistingFilesAsksAndKeepsThemByDefault)
{
    AppHarness h;
    ASSERT_TRUE(waitFor([&] { return h.status() == AppStatus::noSetup; }));
    // The files are planted while the welcome screen is already shown, so the question can only
    // appear if the folder is looked at when the button is pressed, and not just at start.
    plantVaultFiles(h.vault.dataRoot(), true);
    const QString notesDb = QDir(h.vault.dataRoot()).filePath(QStringLiteral("notes.db"));
    const auto planted = fileHashes(h.vault.dataRoot());
    ASSERT_TRUE(planted.contains(QStringLiteral("notes.db")));
    auto* welcome = firstPageAs<SetupWelcomeScreen>(*h.app);
    ASSERT_NE(welcome, nullptr);
    // Looked up at each call, since every press of the button opens a new dialog. It gives null
    // once the dialog is gone, which the waits use.
    const auto dialog = [&] { return h.app->findChild<ConfirmDialog*>(); };

    // Escape, Return (no button is the default), then "Cancel": nothing happens to the files.
    click(welcome->createButton());
    ASSERT_TRUE(waitFor([&] { return dialog() != nullptr; }));
    bool saysSo = false;
    for (auto* label : dialog()->findChildren<QLabel*>()) {
        saysSo |= label->isVisible() && label->text() == SetupWelcomeScreen::existingVaultMessage();
    }
    EXPECT_TRUE(saysSo);
    EXPECT_EQ(SetupWelcomeScreen::existingVaultMessage(),
              "A vault already exists in this folder. Creating a new one deletes it.");
    h.shoot(QStringLiteral("setup_existing_vault"));
    QTest::keyClick(dialog(), Qt::Key_Escape);
    ASSERT_TRUE(waitFor([&] { return dialog() == nullptr; }));
    EXPECT_EQ(h.top(), welcome);
    click(welcome->createButton());
    ASSERT_TRUE(waitFor([&] { return dialog() != nullptr; }));
    QTest::keyClick(dialog(), Qt::Key_Return);
    // Gives a close that might have been queued the chance to run. The click on "Cancel" that
    // follows needs the dialog to be still there.
    QApplication::processEvents();
    EXPECT_EQ(h.top(), welcome);
    click(dialog()->cancelButton());
    ASSERT_TRUE(waitFor([&] { return dialog() == nullptr; }));
    EXPECT_EQ(h.top(), welcome);
    EXPECT_EQ(h.status(), AppStatus::noSetup);
    EXPECT_EQ(fileHashes(h.vault.dataRoot()), planted);
    // "Restore existing vault" is still there as the way back.
    EXPECT_TRUE(welcome->restoreButton()->isVisible());

    // Only a plain yes goes on to set-up, which then replaces the database.
    click(welcome->createButton());
    ASSERT_TRUE(waitFor([&] { return dialog() != nullptr; }));
    click(dialog()->confirmButton());
    ASSERT_TRUE(waitFor([&] { return qobject_cast<NewVaultScreen*>(h.top()) != nullptr; }));
    // Saying yes alone deletes nothing: the files are still the same when the introduction shows.
    // They are replaced only as set-up goes on, so turning back at this point loses no note.
    EXPECT_EQ(fileHashes(h.vault.dataRoot()), planted);
    h.vault.state().startSetup();
    h.vault.state().confirmSeedWrittenDown();
    h.vault.state().verifySeedWords();
    test::await(h.vault.state().completeSetup(QStringLiteral("new password")));
    ASSERT_EQ(h.status(), AppStatus::authenticated);
    // The planted database had one note, so an empty list shows that the new vault did not take
    // over the old file.
    EXPECT_TRUE(test::await(AppDatabase::instance()->getAllNotes()).empty());
}

// Images alone are a vault's files too.
TEST(VaultScreensTest, CreatingAVaultOverImagesAloneAsks)
{
    AppHarness h;
    ASSERT_TRUE(waitFor([&] { return h.status() == AppStatus::noSetup; }));
    plantVaultFiles(h.vault.dataRoot(), false);
    const auto planted = fileHashes(h.vault.dataRoot());
    ASSERT_FALSE(planted.isEmpty());
    // Makes sure that the case is what it claims to be: with a database present, this test would
    // only repeat the one before it.
    ASSERT_FALSE(planted.contains(QStringLiteral("notes.db")));
    auto* welcome = firstPageAs<SetupWelcomeScreen>(*h.app);
    ASSERT_NE(welcome, nullptr);
    click(welcome->createButton());
    ASSERT_TRUE(waitFor([&] { return h.app->findChild<ConfirmDialog*>() != nullptr; }));
    click(h.app->findChild<ConfirmDialog*>()->cancelButton());
    ASSERT_TRUE(waitFor([&] { return h.app->findChild<ConfirmDialog*>() == nullptr; }));
    EXPECT_EQ(h.top(), welcome);
    EXPECT_EQ(fileHashes(h.vault.dataRoot()), planted);
}

// The keyring says no vault (here it lost its set-up flag) while the data folder still holds
// one that was synced: "Restore existing vault" asks before it replaces the files, keeps them
// unless told, and a restore then brings every note the server holds, whatever cursor the old
// vault left behind.
TEST(VaultScreensTest, RestoringOverExistingFilesAsksAndThenBringsEveryServerNote)
{
    AppHarness h;
    test::TestAccountServer server;
    const auto remote = makeRemoteAccount(h.vault.container());
    // A reference into the server's own data, so the notes added below are what the server hands
    // out.
    auto& account =
        server.createAccount(remote.userId, remote.authPublicKey, remote.seedWrappedB64);
    QStringList serverIds;
    for (int i = 1; i <= 4; ++i) {
        // The ids differ only in the last digit and are added in rising order, so serverIds is
        // already sorted and can be compared directly with the sorted list of the workspace.
        serverIds << QStringLiteral("cccccccc-0000-4000-8000-00000000000%1").arg(i);
        account.notes[serverIds.last()] = {
            test::sealedNoteBlob(h.vault.container(), remote, serverIds.last(),
                                 QStringLiteral("Synced note %1").arg(i)),
            account.stamp(server.nowMs())};
    }
    configureServer(h.vault, server.baseUrl());
    ASSERT_TRUE(waitFor([&] { return h.status() == AppStatus::noSetup; }));
    plantVaultFiles(h.vault.dataRoot(), true);
    // The old cursor is set to the stamp of the newest note. A pull that went on from there would
    // bring nothing, so all four notes arrive only if the restore starts from the beginning. The
    // old token and sync flag are further remains it has to cope with.
    h.vault.store().put("varnel_last_sync_at", QString::number(account.lastStamp));
    h.vault.store().put("varnel_sync_enabled", "true");
    h.vault.store().put("varnel_jwt", "token of the old vault");
    const auto planted = fileHashes(h.vault.dataRoot());
    ASSERT_TRUE(planted.contains(QStringLiteral("notes.db")));
    auto* welcome = firstPageAs<SetupWelcomeScreen>(*h.app);
    ASSERT_NE(welcome, nullptr);
    const auto dialog = [&] { return h.app->findChild<ConfirmDialog*>(); };

    // Escape, then "Cancel": the welcome screen stays and so do the files.
    click(welcome->restoreButton());
    ASSERT_TRUE(waitFor([&] { return dialog() != nullptr; }));
    bool saysSo = false;
    for (auto* label : dialog()->findChildren<QLabel*>()) {
        saysSo |= label->isVisible() &&
                  label->text() == "A vault already exists in this folder. Restoring a vault "
                                   "deletes it.";
    }
    EXPECT_TRUE(saysSo);
    EXPECT_EQ(dialog()->confirmButton()->text(), "Restore existing vault");
    QTest::keyClick(dialog(), Qt::Key_Escape);
    ASSERT_TRUE(waitFor([&] { return dialog() == nullptr; }));
    EXPECT_EQ(h.top(), welcome);
    click(welcome->restoreButton());
    ASSERT_TRUE(waitFor([&] { return dialog() != nullptr; }));
    click(dialog()->cancelButton());
    ASSERT_TRUE(waitFor([&] { return dialog() == nullptr; }));
    EXPECT_EQ(h.top(), welcome);
    EXPECT_EQ(fileHashes(h.vault.dataRoot()), planted);

    // A plain yes goes on to the restore, typed in as a person does.
    click(welcome->restoreButton());
    ASSERT_TRUE(waitFor([&] { return dialog() != nullptr; }));
    click(dialog()->confirmButton());
    ASSERT_TRUE(waitFor([&] { return qobject_cast<RestoreIntroScreen*>(h.top()) != nullptr; }));
    // The welcome screen was left by way of the dialog, so the phrase entry starts at the
    // introduction, without the step from the welcome button.
    auto* restore = enterPhraseFromIntro(h, remote.words);
    ASSERT_NE(restore, nullptr);
    typeCredentials(restore, QStringLiteral("new device password"), QStringLiteral("Laptop"));
    click(restore->mainButton());
    RestoreSuccessDialog* linked = nullptr;
    ASSERT_TRUE(waitFor([&] {
        linked = shownOverlay<RestoreSuccessDialog>(h.app.get());
        return linked != nullptr;
    }));
    click(linked->enableSyncButton());
    ASSERT_TRUE(waitFor([&] { return h.app->pages()->count() == 1; }));
    EXPECT_EQ(transientMessages(), QStringList{"Sync enabled — notes synced successfully."});

    // The workspace lists every note of the server, and the planted one is gone with its files.
    auto* workspace = h.app->findChild<NotesListScreen*>();
    ASSERT_NE(workspace, nullptr);
    // Sorted, so the order in which the workspace shows the notes does not matter. Because the
    // whole list has to be equal, a planted note that survived would make the wait fail as well.
    const auto listed = [&] {
        QStringList ids;
        for (const auto& note : workspace->visibleTree()->state()->notes()) {
            ids << note.id;
        }
        ids.sort();
        return ids;
    };
    ASSERT_TRUE(waitFor([&] { return listed() == serverIds; })) << listed().join(",").toStdString();
    h.shoot(QStringLiteral("restore_over_existing_vault"));
}

namespace {

/// Whether the kernel's table of file locks shows one held by the process `pid`.
bool holdsAFileLock(qint64 pid)
{
    // This table exists on Linux only. When it cannot be opened the answer is false, so a caller
    // waiting for a lock fails instead of going on without one.
    QFile locks(QStringLiteral("/proc/locks"));
    if (!locks.open(QIODevice::ReadOnly)) {
        return false;
    }
    // "1: FLOCK  ADVISORY  WRITE 4242 fd:01:1234 0 EOF": the fifth field is the holder.
    for (const QByteArray& line : locks.readAll().split('\n')) {
        // simplified() turns runs of spaces into one, so the fields keep fixed places: in the
        // example fields[1] is FLOCK and fields[4] is 4242. A process that is only waiting has an
        // arrow in the second place and is not counted.
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() > 4 && fields[1] == "FLOCK" && fields[4].toLongLong() == pid) {
            return true;
        }
    }
    return false;
}

/// Starts the program on the Documents folder of `home`, with `tmpdir` as its temporary folder
/// when given.
void startProgram(QProcess& program, const QString& home, const QString& tmpdir = {})
{
    auto environment = QProcessEnvironment::systemEnvironment();
    // Both variables are set because an XDG_CONFIG_HOME from the surrounding session would
    // otherwise win over HOME, and the program would use the settings of the person running the
    // tests. The offscreen platform needs no display.
    environment.insert(QStringLiteral("HOME"), home);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    if (!tmpdir.isEmpty()) {
        environment.insert(QStringLiteral("TMPDIR"), tmpdir);
    }
    program.setProcessEnvironment(environment);
    // Error output is merged into standard output, so readAll in the test sees a message whichever
    // of the two the program writes it to.
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start(QStringLiteral(VARNEL_APP), {});
    ASSERT_TRUE(program.waitForStarted(int(test::eventWaitLimit.count())));
}

} // namespace

// A second start of the program on a data folder that a running copy holds: it says
// "varnel is already running" and leaves every file of the vault as it was, also when it
// reaches the folder through a symbolic link and has a temporary folder of its own. A copy that
// was killed outright holds nothing.
TEST(VaultScreensTest, ASecondStartOnAHeldVaultSaysSoAndTouchesNothing)
{
    test::TempVaultDir home;
    const QString dataRoot = home.filePath(QStringLiteral("Documents/varnel"));
    plantVaultFiles(dataRoot, true);
    {
        QProcess killed;
        startProgram(killed, home.path());
        // Seeing the lock in the kernel's table shows that the copy got far enough to hold the
        // folder. Killing it earlier would prove nothing about what a killed copy leaves behind.
        ASSERT_TRUE(waitFor([&] { return holdsAFileLock(killed.processId()); }));
        killed.kill();
        ASSERT_TRUE(killed.waitForFinished(int(test::eventWaitLimit.count())));
    }
    // Taken after the killed copy has ended, because that run may itself have written to the
    // folder. From here on no byte may change.
    const auto planted = fileHashes(dataRoot);
    ASSERT_TRUE(planted.contains(QStringLiteral("notes.db")));
    // What the running copy holds for as long as it runs.
    const InstanceLock running(dataRoot);
    ASSERT_TRUE(running.isHeld());

    QTemporaryDir elsewhere;
    const QString linkedHome = elsewhere.filePath(QStringLiteral("home"));
    // The second copy gets another path to the same folder and a temporary folder of its own. A
    // lock named after the path as given, or kept in the temporary folder, would not be noticed
    // here.
    ASSERT_TRUE(QFile::link(home.path(), linkedHome));
    QTemporaryDir otherTemp;
    QProcess second;
    startProgram(second, linkedHome, otherTemp.path());
    const int limit = int(test::eventWaitLimit.count());
    QByteArray output;
    // It tells the person, then waits for the message to be closed; nobody closes it here.
    while (!output.contains(InstanceLock::alreadyRunningMessage().toUtf8()) &&
           second.state() == QProcess::Running && second.waitForReadyRead(limit)) {
        output += second.readAll();
    }
    output += second.readAll();
    EXPECT_TRUE(output.contains("varnel is already running")) << output.toStdString();
    // The program would wait for its message to be closed, so it is ended here. The hashes are
    // compared only afterwards, when it can no longer write.
    second.kill();
    second.waitForFinished(limit);
    // No file written, changed or removed (the settings file included).
    EXPECT_EQ(fileHashes(dataRoot), planted);
}

} // namespace varnel
