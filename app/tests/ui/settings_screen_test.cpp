/*
 * Runs the settings screen inside the real application window and checks what a person sees
 * against what gets stored. Each screen test builds its own harness, opens one section, finds rows
 * and buttons by their visible text, clicks them, and then compares widgets with provider values,
 * files or the clipboard. Work that finishes later is waited for with settle, so a check on its
 * outcome belongs after that wait. Dialogs are looked up afresh on the overlay, and a null result
 * means that none of that type is on top. The small helpers ahead of the tests unwrap row
 * controls, flatten the About rows to text and plant an image file for the clean-up.
 */
#include "core/app_state.h"
#include "core/providers/app_settings_notifier.h"
#include "core/storage/image_repository.h"
#include "core/storage/secure_storage_service.h"
#include "core/utils/platform_name.h"
#include "core/widgets/app_button.h"
#include "core/widgets/app_top_bar.h"
#include "core/widgets/confirm_dialog.h"
#include "core/widgets/page_stack.h"
#include "core/widgets/settings_rows.h"
#include "core/widgets/themed_widgets.h"
#include "features/auth/presentation/reveal_seed_screen.h"
#include "features/settings/presentation/security_dialogs.h"
#include "settings_harness.h"
#include "varnel_version.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScrollArea>
#include <QTest>
#include <QUuid>

#include <gtest/gtest.h>

namespace varnel {
namespace {

using test::await;
using test::SettingsHarness;

// Gives null both for a missing row and for a row whose control is something else, so a single
// null assertion in a test covers both failures.
SettingsSwitch* switchOf(SettingRow* row)
{
    return row ? qobject_cast<SettingsSwitch*>(row->control()) : nullptr;
}

StyledDropdown* dropdownOf(SettingRow* row)
{
    return row ? qobject_cast<StyledDropdown*>(row->control()) : nullptr;
}

// Turns the visible About rows into "label=value" strings, with " [copy]" added when the row has a
// copy button. One list comparison can then check texts, order and copy buttons together, and
// hidden rows don't count.
QStringList aboutRows(QWidget* root)
{
    QStringList rows;
    for (auto* row : root->findChildren<AboutRow*>()) {
        if (row->isVisible()) {
            rows << row->label() + QStringLiteral("=") + row->value() +
                        (row->copyButton() ? QStringLiteral(" [copy]") : QString());
        }
    }
    return rows;
}

/// An image file no note references, old enough for the clean-up to take it.
QString addOrphanImage(SettingsHarness& h, int bytes)
{
    const auto images = h.container().read(imageRepositoryProvider);
    // Opening a file for writing does not create its directory, so the directory has to exist
    // first.
    QDir().mkpath(images->imagesDirectory());
    const QString path =
        QDir(images->imagesDirectory())
            .filePath(QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".enc"));
    QFile file(path);
    // An ASSERT here would not compile, since it returns without a value and this function returns
    // a path.
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(bytes, 'x'));
    // The bytes must reach the file before its time is set. Left in the buffer, they would be
    // written at close and move the modification time back to now.
    file.flush();
    // Setting a file time needs the file open, which is why this comes before close.
    file.setFileTime(QDateTime::currentDateTime().addDays(-1), QFileDevice::FileModificationTime);
    file.close();
    return path;
}

// Sends real key events, so the field's input limits apply, which setText would bypass. The text
// goes in at the cursor and nothing is cleared first.
void typeInto(QLineEdit* edit, const QString& text)
{
    edit->setFocus();
    QTest::keyClicks(edit, text);
}

TEST(SettingsTextsTest, SizesAndAutoLockLabels)
{
    // The unit is chosen from the exact byte count, before rounding. 1048575 is one byte short of
    // a megabyte, so it stays in KB, and 1023.999 rounds to "1024.0 KB". 5452595 / 1048576 is just
    // under 5.2 and rounds up to it.
    const std::pair<qint64, const char*> sizes[] = {
        {0, "0 B"},          {1023, "1023 B"},       {1024, "1.0 KB"},
        {2048, "2.0 KB"},    {1048575, "1024.0 KB"}, {1048576, "1.0 MB"},
        {5452595, "5.2 MB"},
    };
    for (const auto& [bytes, text] : sizes) {
        EXPECT_EQ(formatByteSize(bytes), text) << bytes;
    }
    // 7 and 90 are not round choices but still need a label. From an hour up, only whole hours are
    // named, so 90 minutes reads "1 hour".
    const std::pair<int, const char*> labels[] = {
        {0, "Disabled"}, {1, "1 minute"},  {5, "5 minutes"}, {15, "15 minutes"},
        {60, "1 hour"},  {7, "7 minutes"}, {90, "1 hour"},
    };
    for (const auto& [minutes, text] : labels) {
        EXPECT_EQ(autoLockLabel(minutes), text) << minutes;
    }
    EXPECT_EQ(platformName(), QStringLiteral("linux"));
}

// Checks both sides of the width limit: 640 is already wide and 639 is narrow. Security is picked
// in the wide layout, so finding it again after the narrow spell shows that the selection was kept
// and not reset to General.
TEST(SettingsScreenTest, LayoutSwitchesAt640AndKeepsTheSelectedSection)
{
    SettingsHarness h;
    auto& screen = h.open(SettingsSection::general, 640);
    EXPECT_TRUE(screen.isWide());
    auto* nav = qobject_cast<SettingsNavItem*>(screen.sectionButton(SettingsSection::security));
    ASSERT_NE(nav, nullptr);
    h.click(nav);
    EXPECT_EQ(screen.selectedSection(), SettingsSection::security);
    ASSERT_NE(screen.currentPanel(), nullptr);
    EXPECT_NE(screen.currentPanel()->findChild<QWidget*>(QStringLiteral("securityPanel")), nullptr);
    h.shoot(QStringLiteral("settings_wide_security"));

    h.app->resize(639, 720);
    h.settle([&] { return !screen.isWide(); });
    EXPECT_FALSE(screen.isWide());
    // The narrow layout shows only the list, so there is no panel beside it even though a section
    // is still selected.
    EXPECT_EQ(screen.currentPanel(), nullptr);
    h.shoot(QStringLiteral("settings_narrow_list"));

    h.app->resize(640, 720);
    h.settle([&] { return screen.isWide(); });
    EXPECT_EQ(screen.selectedSection(), SettingsSection::security);
    EXPECT_NE(screen.currentPanel()->findChild<QWidget*>(QStringLiteral("securityPanel")), nullptr);
    auto* selected =
        qobject_cast<SettingsNavItem*>(screen.sectionButton(SettingsSection::security));
    EXPECT_TRUE(selected->isSelected());

    // Narrow: a row pushes the section's page; back returns to the list.
    h.app->resize(500, 720);
    h.settle([&] { return !screen.isWide(); });
    h.click(screen.sectionButton(SettingsSection::about));
    auto* page = qobject_cast<SettingsSectionPage*>(h.app->pages()->currentPage());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->topBar()->title(), "About");
    h.shoot(QStringLiteral("settings_narrow_about"));
    h.click(page->topBar()->backButton());
    // Compares addresses: the same screen object must be on top again, not a new one. The second
    // back press then leaves settings altogether.
    EXPECT_EQ(h.app->pages()->currentPage(), &screen);
    h.click(screen.topBar()->backButton());
    EXPECT_NE(h.app->pages()->currentPage(), &screen);
}

TEST(SettingsScreenTest, ThemeChoiceIsStoredAndShown)
{
    SettingsHarness h;
    h.open(SettingsSection::general);
    h.shoot(QStringLiteral("settings_general"));
    auto* theme = dropdownOf(h.row(QStringLiteral("Theme")));
    ASSERT_NE(theme, nullptr);
    EXPECT_EQ(theme->currentText(), "System default");
    h.click(theme);
    h.chooseMenu(QStringLiteral("Light"));
    EXPECT_EQ(h.container().read(appSettingsProvider).themeMode, AppThemeMode::light);
    // Looks the row up again, so the check reads the dropdown now on the page and does not rely on
    // the earlier pointer.
    EXPECT_EQ(dropdownOf(h.row(QStringLiteral("Theme")))->currentText(), "Light");
    // The provider changes before the file is known to be written, so the file is polled. The
    // "app" section may not exist yet, and indexing a const JSON object by a missing key is
    // undefined, hence the contains check first.
    h.settle([&] {
        const auto root = await(h.container().read(settingsFileProvider)->read());
        return root.contains("app") && root["app"].value("themeMode", "") == "light";
    });
    const auto root = await(h.container().read(settingsFileProvider)->read());
    EXPECT_EQ(root["app"].value("themeMode", ""), "light");
}

TEST(SettingsScreenTest, ImageCleanUpAsksWithTheScanAndDeletesOnlyWhenConfirmed)
{
    SettingsHarness h;
    h.open(SettingsSection::general);

    // Nothing found: a message, no question.
    h.click(h.button(QStringLiteral("Clean up")));
    ASSERT_TRUE(h.settle([&] { return h.lastMessage() == "Nothing to clean up."; }));
    EXPECT_EQ(h.confirmDialog(), nullptr);

    // 2048 bytes is what makes both the question and the final message say "2.0 KB".
    const QString orphan = addOrphanImage(h, 2048);
    h.click(h.button(QStringLiteral("Clean up")));
    ASSERT_TRUE(h.settle([&] { return h.confirmDialog() != nullptr; }));
    auto* question = h.confirmDialog();
    EXPECT_EQ(question->findChild<QLabel*>(QStringLiteral("confirmTitle"))->text(),
              "Clean Up Image Files");
    EXPECT_EQ(question->findChild<QLabel*>(QStringLiteral("confirmMessage"))->text(),
              "Found 1 orphaned file (2.0 KB). Delete them permanently?");
    h.shoot(QStringLiteral("settings_cleanup_confirm"));
    h.click(question->cancelButton());
    EXPECT_TRUE(QFile::exists(orphan));
    // The message from the first, empty scan is still the newest one, so cancelling posted nothing
    // of its own.
    EXPECT_EQ(h.lastMessage(), "Nothing to clean up.");

    h.click(h.button(QStringLiteral("Clean up")));
    ASSERT_TRUE(h.settle([&] { return h.confirmDialog() != nullptr; }));
    h.click(h.confirmDialog()->confirmButton());
    ASSERT_TRUE(h.settle([&] { return h.lastMessage() == "Deleted 1 file (2.0 KB)."; }));
    EXPECT_FALSE(QFile::exists(orphan));
    EXPECT_NE(h.button(QStringLiteral("Clean up")), nullptr);
}

TEST(SettingsScreenTest, SecuritySessionRowsChangeTheSettings)
{
    SettingsHarness h;
    // Stored before the screen opens, so the dropdown is built with a value outside its list.
    AppSettingsNotifier(h.container()).setAutoLockMinutes(7);
    h.open(SettingsSection::security);
    auto* autoLock = dropdownOf(h.row(QStringLiteral("Auto-lock")));
    ASSERT_NE(autoLock, nullptr);
    // A stored value that is not one of the choices shows as its own label.
    EXPECT_EQ(autoLock->currentText(), "7 minutes");
    h.click(autoLock);
    h.chooseMenu(QStringLiteral("Disabled"));
    // "Disabled" is stored as 0 minutes, not as a separate flag.
    EXPECT_EQ(h.container().read(appSettingsProvider).autoLockMinutes, 0);
    EXPECT_EQ(dropdownOf(h.row(QStringLiteral("Auto-lock")))->currentText(), "Disabled");

    auto* background = switchOf(h.row(QStringLiteral("Lock on background")));
    ASSERT_NE(background, nullptr);
    EXPECT_TRUE(background->isChecked());
    h.click(background);
    EXPECT_FALSE(h.container().read(appSettingsProvider).lockOnBackground);
    EXPECT_FALSE(background->isChecked());
}

TEST(SettingsScreenTest, PinSwitchSetsUpAndRemovesThePinThroughItsDialogs)
{
    SettingsHarness h;
    h.open(SettingsSection::security);
    // The auto-confirm row exists only while a PIN is set, so its absence here and at the end
    // marks the PIN as off.
    EXPECT_EQ(h.row(QStringLiteral("Auto-confirm PIN")), nullptr);
    auto* pin = switchOf(h.row(QStringLiteral("PIN unlock")));
    ASSERT_NE(pin, nullptr);
    EXPECT_FALSE(pin->isChecked());

    // Cancelled set-up: the switch stays off.
    h.click(pin);
    ASSERT_NE(h.dialog<PinSetupDialog>(), nullptr);
    // The switch is locked while its dialog is up, so a second click cannot start another set-up.
    EXPECT_FALSE(pin->isEnabled());
    h.click(h.dialog<PinSetupDialog>()->cancelButton());
    EXPECT_EQ(h.dialog<PinSetupDialog>(), nullptr);
    EXPECT_FALSE(pin->isChecked());
    EXPECT_TRUE(pin->isEnabled());

    h.click(pin);
    auto* dialog = h.dialog<PinSetupDialog>();
    ASSERT_NE(dialog, nullptr);
    h.shoot(QStringLiteral("settings_pin_dialog"));
    typeInto(dialog->passwordField()->lineEdit(), SettingsHarness::kPassword);
    typeInto(dialog->pinField()->lineEdit(), QStringLiteral("2468"));
    typeInto(dialog->confirmField()->lineEdit(), QStringLiteral("2468"));
    // Return in the last field submits the dialog, so this run never touches the main button.
    QTest::keyClick(dialog->confirmField()->lineEdit(), Qt::Key_Return);
    ASSERT_TRUE(h.settle([&] { return h.container().read(pinEnabledProvider); }));
    // The PIN can be on before the dialog has gone, so the closing gets a wait of its own.
    h.settle([&] { return h.dialog<PinSetupDialog>() == nullptr; });
    EXPECT_EQ(h.dialog<PinSetupDialog>(), nullptr);
    EXPECT_TRUE(pin->isChecked());
    auto* autoConfirm = switchOf(h.row(QStringLiteral("Auto-confirm PIN")));
    ASSERT_NE(autoConfirm, nullptr);
    h.click(autoConfirm);
    EXPECT_TRUE(h.container().read(appSettingsProvider).pinAutoConfirm);
    h.shoot(QStringLiteral("settings_security_pin_on"));

    // Refusing "Disable PIN unlock?" keeps the PIN.
    h.click(pin);
    ASSERT_NE(h.confirmDialog(), nullptr);
    EXPECT_EQ(h.confirmDialog()->findChild<QLabel*>(QStringLiteral("confirmTitle"))->text(),
              "Disable PIN unlock?");
    h.click(h.confirmDialog()->cancelButton());
    EXPECT_TRUE(h.container().read(pinEnabledProvider));
    EXPECT_TRUE(pin->isChecked());

    h.click(pin);
    h.click(h.confirmDialog()->confirmButton());
    ASSERT_TRUE(h.settle([&] { return !h.container().read(pinEnabledProvider); }));
    EXPECT_FALSE(pin->isChecked());
    EXPECT_EQ(h.row(QStringLiteral("Auto-confirm PIN")), nullptr);
    // The auto-confirm choice outlives the PIN.
    EXPECT_TRUE(h.container().read(appSettingsProvider).pinAutoConfirm);
}

TEST(SettingsScreenTest, PinDialogChecksItsFieldsInOrderAndCallsNothingOnAFailedCheck)
{
    SettingsHarness h;
    h.open(SettingsSection::security);
    h.click(switchOf(h.row(QStringLiteral("PIN unlock"))));
    auto* dialog = h.dialog<PinSetupDialog>();
    ASSERT_NE(dialog, nullptr);
    struct Case {
        const char* name;
        QString password;
        QString pin;
        QString confirm;
        QString error;
    };
    // Every row breaks one rule except the first, which has an empty password and a two-digit PIN.
    // Only the password error may show there, which proves the order. The last row passes all
    // field checks and fails only when the password itself is verified.
    const Case cases[] = {
        {"empty password before a bad PIN", "", "12", "12", "Enter your master password"},
        {"three digits", SettingsHarness::kPassword, "123", "123", "PIN must be 4–8 digits"},
        {"mismatch", SettingsHarness::kPassword, "1234", "1235", "PINs do not match"},
        {"wrong password", "not the password", "1234", "1234", "Invalid password"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // setText replaces what the previous case left behind, where typing would add to it.
        dialog->passwordField()->lineEdit()->setText(c.password);
        dialog->pinField()->lineEdit()->setText(c.pin);
        dialog->confirmField()->lineEdit()->setText(c.confirm);
        h.click(dialog->mainButton());
        h.settle([&] { return !dialog->busy() && !dialog->errorText().isEmpty(); });
        EXPECT_EQ(dialog->errorText(), c.error);
        EXPECT_EQ(h.dialog<PinSetupDialog>(), dialog);
        EXPECT_TRUE(dialog->mainButton()->isEnabled());
        EXPECT_FALSE(h.container().read(pinEnabledProvider));
        // No salt in the secure store means that the refused attempt wrote no PIN data, beyond the
        // provider still saying off.
        EXPECT_FALSE(h.vault.store().entries().contains(SecureStorageService::pinSaltKey));
    }
    h.shoot(QStringLiteral("settings_pin_dialog_error"));

    // Only ASCII digits reach the PIN fields, at most eight of them.
    auto* pinEdit = dialog->pinField()->lineEdit();
    pinEdit->clear();
    typeInto(pinEdit, QStringLiteral("12ab34"));
    EXPECT_EQ(pinEdit->text(), "1234");
    // Four digits are already in the field, so only 5678 fit and 90 is dropped.
    typeInto(pinEdit, QStringLiteral("567890"));
    EXPECT_EQ(pinEdit->text(), "12345678");
    // Arabic-Indic digits are digits too, but not ASCII ones (typed as a keyboard would).
    pinEdit->clear();
    for (const QChar digit : QStringLiteral("١٢٣٤")) {
        // A line edit inserts the event's text, not its key code, so an unknown key still offers
        // the digit to the field.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(digit));
        QApplication::sendEvent(pinEdit, &press);
    }
    EXPECT_EQ(pinEdit->text(), "");
}

TEST(SettingsScreenTest, PinDialogDismissedWhileBusyStillStoresThePin)
{
    SettingsHarness h;
    h.open(SettingsSection::security);
    auto* pin = switchOf(h.row(QStringLiteral("PIN unlock")));
    h.click(pin);
    auto* dialog = h.dialog<PinSetupDialog>();
    ASSERT_NE(dialog, nullptr);
    dialog->passwordField()->lineEdit()->setText(SettingsHarness::kPassword);
    dialog->pinField()->lineEdit()->setText(QStringLiteral("13579"));
    dialog->confirmField()->lineEdit()->setText(QStringLiteral("13579"));
    // Clicked directly and with no settle after it, because the next check must see the dialog
    // while its work is still running.
    QTest::mouseClick(dialog->mainButton(), Qt::LeftButton);
    ASSERT_TRUE(dialog->busy());
    EXPECT_FALSE(dialog->cancelButton()->isEnabled());
    h.shoot(QStringLiteral("settings_pin_dialog_busy"));
    // Cancel is disabled while busy, but a click on the scrim still closes the dialog. The set-up
    // carries on without it, so from here the test watches the provider and the switch, not the
    // dialog pointer.
    h.clickOutsideDialog();
    EXPECT_EQ(h.dialog<PinSetupDialog>(), nullptr);
    ASSERT_TRUE(h.settle([&] { return h.container().read(pinEnabledProvider); }));
    EXPECT_TRUE(pin->isChecked());
    EXPECT_TRUE(pin->isEnabled());
}

TEST(SettingsScreenTest, RevealShowsTheTwelveWordsOnlyAfterTheMasterPassword)
{
    SettingsHarness h;
    h.open(SettingsSection::security);
    // The page count before any dialog is the baseline that shows a dismissed dialog pushed
    // nothing.
    const int pages = h.app->pages()->count();

    // Closed without a password: no page.
    h.click(h.button(QStringLiteral("Reveal")));
    ASSERT_NE(h.dialog<RevealSeedDialog>(), nullptr);
    h.clickOutsideDialog();
    EXPECT_EQ(h.dialog<RevealSeedDialog>(), nullptr);
    EXPECT_EQ(h.app->pages()->count(), pages);

    h.click(h.button(QStringLiteral("Reveal")));
    auto* dialog = h.dialog<RevealSeedDialog>();
    ASSERT_NE(dialog, nullptr);
    h.click(dialog->mainButton());
    EXPECT_EQ(dialog->errorText(), "Enter your master password");
    typeInto(dialog->passwordField()->lineEdit(), QStringLiteral("wrong"));
    QTest::keyClick(dialog->passwordField()->lineEdit(), Qt::Key_Return);
    ASSERT_TRUE(h.settle([&] { return !dialog->busy(); }));
    EXPECT_EQ(dialog->errorText(), "Invalid password");
    // The rejected text stays in the field, so the right password is set below with setText;
    // typing it would append to "wrong".
    EXPECT_EQ(dialog->passwordField()->lineEdit()->text(), "wrong");
    h.shoot(QStringLiteral("settings_reveal_dialog_error"));

    dialog->passwordField()->lineEdit()->setText(SettingsHarness::kPassword);
    h.click(dialog->mainButton());
    ASSERT_TRUE(h.settle(
        [&] { return qobject_cast<RevealSeedScreen*>(h.app->pages()->currentPage()) != nullptr; }));
    auto* phrase = qobject_cast<RevealSeedScreen*>(h.app->pages()->currentPage());
    // Compared with the harness's own word list, so order and spelling count as well as the number
    // of words.
    EXPECT_EQ(phrase->words(), h.words);
    EXPECT_EQ(phrase->words().size(), 12);
}

TEST(SettingsScreenTest, AboutShowsVersionPlatformAndIdentifiersWithCopy)
{
    SettingsHarness h;
    h.open(SettingsSection::about);
    // Asks for the current panel on every call, so a panel replaced while settling is not held on
    // to.
    const auto panel = [&] { return h.screen->currentPanel(); };
    // A row shows "…" until its value has loaded, so the list is compared only once no visible row
    // contains it.
    ASSERT_TRUE(h.settle([&] { return !aboutRows(panel()).join("").contains("…"); }));
    const auto userId = await(h.container().read(secureStorageServiceProvider)->getUserId());
    ASSERT_TRUE(userId.has_value());
    const QString version = QString::fromLatin1(varnelVersion) + " (build " +
                            QString::fromLatin1(varnelBuildNumber) + ")";
    // The harness was built without a server, hence the dash and the unregistered device. Only the
    // user ID carries a copy button.
    EXPECT_EQ(aboutRows(panel()), QStringList({
                                      "Version=" + version,
                                      "Platform=linux",
                                      "Sync server=—",
                                      "User ID=" + *userId + " [copy]",
                                      "Device ID=Not registered (sync disabled)",
                                  }));
    h.shoot(QStringLiteral("settings_about"));
    AboutRow* user = nullptr;
    for (auto* row : panel()->findChildren<AboutRow*>()) {
        if (row->label() == "User ID" && row->isVisible()) {
            user = row;
        }
    }
    ASSERT_NE(user, nullptr);
    h.click(user->copyButton());
    // The clipboard gets the bare ID, without its label.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), *userId);
    EXPECT_EQ(h.lastMessage(), "User ID copied.");
}

} // namespace
} // namespace varnel
