/*
 * Checks the sync section of the settings: first the text and ordering functions of SyncPanel
 * against a fixed time, then the panel itself inside a settings window. The window tests press the
 * panel's buttons, wait with settle() for the result and compare what is visible, which small
 * readers turn into strings. Where a server takes part, sync has to be enabled first, because that
 * creates the account the tests then look up by the stored user id. They add devices and notes
 * straight to that account, and the panel learns of them when it next loads or syncs.
 */
#include "core/crypto/crypto_service.h"
#include "core/crypto/sodium_library.h"
#include "core/storage/secure_storage_service.h"
#include "core/utils/time_functions.h"
#include "core/widgets/app_button.h"
#include "core/widgets/confirm_dialog.h"
#include "core/widgets/page_stack.h"
#include "core/widgets/themed_widgets.h"
#include "features/notes/data/note_repository.h"
#include "features/sync/data/sync_notifier.h"
#include "features/sync/presentation/sync_panel.h"
#include "settings_harness.h"

#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace varnel {
namespace {

using test::await;
using test::SettingsHarness;

// A fixed afternoon hour, so that going back an hour stays on the same calendar day and going back
// one day lands on the day before.
const QDateTime kNow = QDateTime(QDate(2025, 3, 7), QTime(14, 0), Qt::LocalTime);

// The name doubles as the id, so names must differ within a list. Giving revokedDaysAgo sets both
// isRevoked and revokedAt, which keeps the two in agreement.
DeviceInfo device(const QString& name, qint64 daysAgo, bool current = false,
                  std::optional<qint64> revokedDaysAgo = std::nullopt)
{
    DeviceInfo d;
    d.deviceId = name;
    d.deviceName = name;
    d.registeredAt = kNow.addDays(-daysAgo);
    d.isCurrent = current;
    d.isRevoked = revokedDaysAgo.has_value();
    if (revokedDaysAgo) {
        d.revokedAt = kNow.addDays(-*revokedDaysAgo);
    }
    return d;
}

TEST(SyncPanelTextsTest, StatusSubtitleAndRelativeTimes)
{
    struct Case {
        const char* name;
        SyncState state;
        QString expected;
    };
    SyncState base;
    base.isEnabled = true;
    // Applies the change to a copy of the enabled base state, so nothing set for one case leaks
    // into another.
    const auto with = [&](auto change) {
        SyncState s = base;
        change(s);
        return s;
    };
    // The subtitle joins the age of the last sync and the outlook for the next. Ages are rounded
    // down, so 61 seconds read "1 minute ago". Without a next time the second half is left out
    // together with its separator.
    const Case cases[] = {
        {"countdown", with([](SyncState& s) {
             s.lastSyncAt = kNow.addSecs(-61);
             s.nextSyncAt = kNow.addSecs(12);
         }),
         "Last synced 1 minute ago · next sync in 12s"},
        {"due", with([](SyncState& s) {
             s.lastSyncAt = kNow.addSecs(-30);
             // One millisecond past the planned time is enough to switch from the countdown to
             // "due".
             s.nextSyncAt = kNow.addMSecs(-1);
         }),
         "Last synced just now · next sync due…"},
        {"never, running", with([](SyncState& s) {
             s.activity = SyncActivityStatus::running;
             // The next sync is 5 seconds ahead, yet the expected text has no countdown: a running
             // sync takes precedence over it.
             s.nextSyncAt = kNow.addSecs(5);
         }),
         "Never synced — tap to sync now · syncing now…"},
        {"no next sync", with([](SyncState& s) { s.lastSyncAt = kNow.addSecs(-7200); }),
         "Last synced 2 hours ago"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SyncPanel::statusSubtitle(c.state, kNow), c.expected);
    }
    // Neighbouring entries sit on either side of a unit change: 59 and 60, 3599 and 3600, 86399
    // and 86400. Division rounds down, so 3599 seconds are 59 minutes and not an hour, and a count
    // of one takes the singular.
    const std::pair<qint64, const char*> ages[] = {
        {59, "just now"},          {60, "1 minute ago"},    {3599, "59 minutes ago"},
        {3600, "1 hour ago"},      {86399, "23 hours ago"}, {86400, "1 day ago"},
        {3 * 86400, "3 days ago"},
    };
    for (const auto& [seconds, text] : ages) {
        EXPECT_EQ(SyncPanel::relativeTime(kNow.addSecs(-seconds), kNow), text) << seconds;
    }
}

TEST(SyncPanelTextsTest, ConflictsDevicesDatesAndRevokeTitle)
{
    EXPECT_EQ(SyncPanel::conflictText(1),
              "1 unresolved conflict — open the affected notes to review and resolve.");
    EXPECT_EQ(SyncPanel::conflictText(3),
              "3 unresolved conflicts — open the affected notes to review and resolve.");

    std::vector<DeviceInfo> four{device("a", 1), device("b", 2), device("c", 3), device("d", 4)};
    EXPECT_EQ(SyncPanel::devicesSubtitle(four, false, std::nullopt), "4 active");
    auto five = four;
    // Registered 9 days ago and revoked 2 days ago. It adds to the revoked count alone, so the
    // active count stays at 4.
    five.push_back(device("e", 9, false, 2));
    EXPECT_EQ(SyncPanel::devicesSubtitle(five, false, std::nullopt), "4 active · 1 revoked");
    EXPECT_EQ(SyncPanel::devicesSubtitle(std::nullopt, true, std::nullopt), "Loading…");
    // The error wins over a list that is already there, and its detail is left out of the
    // subtitle.
    EXPECT_EQ(SyncPanel::devicesSubtitle(five, false, QStringLiteral("SyncApiException: down")),
              "Failed to load");

    // 45 days before 7 March 2025 is 21 January, so the expected text is "21/1/2025": day first
    // and no leading zeros. At 29 days the age is still given as a count of days.
    const QDateTime added = kNow.addDays(-45);
    const std::pair<QDateTime, QString> dates[] = {
        {kNow.addSecs(-3600), "today"},
        {kNow.addDays(-1), "yesterday"},
        {kNow.addDays(-29), "29 days ago"},
        {added, QStringLiteral("%1/%2/%3")
                    .arg(added.date().day())
                    .arg(added.date().month())
                    .arg(added.date().year())},
    };
    for (const auto& [at, text] : dates) {
        EXPECT_EQ(SyncPanel::deviceDateText(at, kNow), text);
    }

    // This device, then the active ones, then the revoked ones; oldest first within each.
    const auto ordered = SyncPanel::orderedDevices(
        {device("revoked-old", 50, false, 1), device("new", 1), device("old", 40),
         device("me", 10, true), device("revoked-new", 5, false, 1)});
    QStringList names;
    for (const auto& d : ordered) {
        names << d.deviceName;
    }
    // "me" leads although "old" was registered 30 days before it. Both revoked devices were
    // revoked one day ago, so their order comes from the registration, 50 and 5 days back.
    EXPECT_EQ(names, QStringList({"me", "old", "new", "revoked-old", "revoked-new"}));

    const QString forty = QStringLiteral("A very long device name of forty chars!!");
    ASSERT_EQ(forty.size(), 40);
    // Of the 40 characters the first 30 are kept and an ellipsis follows: "A very long device name
    // of for…". The short name below stays whole.
    EXPECT_EQ(SyncPanel::revokeTitle(forty), "Revoke \"" + forty.left(30) + "…\"?");
    EXPECT_EQ(SyncPanel::revokeTitle(QStringLiteral("Laptop")), "Revoke \"Laptop\"?");
}

// Looks in the section shown now and gives nullptr if it holds no sync panel. The result must be
// fetched again after a change of section, since the panel is then a new one.
SyncPanel* panelOf(SettingsHarness& h)
{
    return h.screen->currentPanel()->findChild<SyncPanel*>();
}

// Hidden rows are skipped, because a row can stay in the widget tree while the panel shows another
// state.
QStringList rowTitles(QWidget* root)
{
    QStringList titles;
    for (auto* row : root->findChildren<SettingRow*>()) {
        if (row->isVisible()) {
            titles << row->title();
        }
    }
    return titles;
}

// Writes each visible device as "name | dates | right". The right part is the button's text, with
// " (off)" added if it is disabled, or "this device" for the badge, which is looked for only if
// the row has no button. With neither it stays empty.
QStringList deviceRows(QWidget* root)
{
    QStringList rows;
    for (auto* row : root->findChildren<QWidget*>(QStringLiteral("deviceRow"))) {
        if (!row->isVisible()) {
            continue;
        }
        QString right;
        if (auto* b = row->findChild<AppButton*>()) {
            right = b->text() + (b->isEnabled() ? "" : " (off)");
        } else if (row->findChild<QWidget*>(QStringLiteral("thisDeviceBadge"))) {
            right = QStringLiteral("this device");
        }
        rows << row->findChild<QLabel*>(QStringLiteral("deviceName"))->text() + " | " +
                    row->findChild<QLabel*>(QStringLiteral("deviceDates"))->text() + " | " + right;
    }
    return rows;
}

// A missing label and a hidden one both give an empty string, so callers cannot tell them apart.
QString devicesSubtitle(QWidget* root)
{
    auto* label = root->findChild<QLabel*>(QStringLiteral("devicesSubtitle"));
    return label && label->isVisible() ? label->text() : QString();
}

/// "Enable", then Enter in the name dialog: the device is named "Unknown device".
void enableWithoutAName(SettingsHarness& h)
{
    h.click(h.button(QStringLiteral("Enable")));
    // A failed ASSERT leaves this helper but not the test that called it, which is why callers
    // wrap the call in ASSERT_NO_FATAL_FAILURE.
    ASSERT_NE(h.dialog<DeviceNameDialog>(), nullptr);
    QTest::keyClick(h.dialog<DeviceNameDialog>()->field()->lineEdit(), Qt::Key_Return);
    ASSERT_TRUE(
        h.settle([&] { return h.lastMessage() == "Sync enabled — notes synced successfully."; }));
}

TEST(SyncPanelTest, WithoutAServerEnableEndsInTheErrorBanner)
{
    SettingsHarness h;
    h.open(SettingsSection::sync);
    auto* panel = panelOf(h);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(rowTitles(panel), QStringList({"Sync disabled"}));
    EXPECT_EQ(devicesSubtitle(panel), "");
    h.shoot(QStringLiteral("settings_sync_off"));
    h.click(h.button(QStringLiteral("Enable")));
    auto* naming = h.dialog<DeviceNameDialog>();
    ASSERT_NE(naming, nullptr);
    h.shoot(QStringLiteral("settings_sync_device_name"));
    naming->field()->lineEdit()->setText(QStringLiteral("  Work laptop "));
    h.click(h.button(QStringLiteral("Enable sync")));
    // The banner may not exist yet or may exist while hidden, so both are checked before its text
    // is read.
    ASSERT_TRUE(h.settle([&] {
        return panel->findChild<QWidget*>(QStringLiteral("syncErrorBanner")) != nullptr &&
               panel->findChild<QWidget*>(QStringLiteral("syncErrorBanner"))->isVisible();
    }));
    // The cast is unchecked and relies on the widget of this name being a NoticeBox.
    auto* banner = static_cast<NoticeBox*>(panel->findChild<QWidget*>("syncErrorBanner"));
    // The failure's text form is "Exception: No sync server is configured".
    EXPECT_EQ(banner->message(), "No sync server is configured");
    EXPECT_EQ(h.lastMessage(), "Sync setup failed — you can retry later.");
    EXPECT_EQ(rowTitles(panel), QStringList({"Sync disabled"}));
    h.shoot(QStringLiteral("settings_sync_error"));
}

TEST(SyncPanelTest, EnableListRevokeSyncNowAndDisableAgainstTheServer)
{
    SettingsHarness h(true);
    h.open(SettingsSection::sync);
    auto* panel = panelOf(h);
    ASSERT_NE(panel, nullptr);

    // An empty name becomes "Unknown device".
    ASSERT_NO_FATAL_FAILURE(enableWithoutAName(h));
    ASSERT_TRUE(h.settle([&] { return devicesSubtitle(panel) == "1 active"; }));
    EXPECT_EQ(rowTitles(panel), QStringList({"Sync status", "Sync enabled"}));
    const auto userId = await(h.container().read(secureStorageServiceProvider)->getUserId());
    auto* account = h.server->account(*userId);
    ASSERT_NE(account, nullptr);
    ASSERT_EQ(account->devices.size(), 1u);
    EXPECT_EQ(account->devices[0].deviceName, "Unknown device");

    // A second instance with a long name, and one revoked long ago.
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // This name has 39 characters; the "x" added below makes 40. The cut at 30 falls before that,
    // so left(30) of either gives the same text.
    const QString longName = QStringLiteral("Second instance with a forty-char name!");
    // A day has 86400000 ms, and 45 of them make 3888000000, more than a 32-bit int can hold; the
    // LL suffix keeps the product in 64 bits.
    account->devices.push_back({QStringLiteral("44444444-4444-4444-b444-444444444444"),
                                longName + "x", QString(), now - 45LL * 86400000, std::nullopt});
    account->devices.push_back({QStringLiteral("55555555-5555-4555-a555-555555555555"), QString(),
                                QString(), now - 2LL * 86400000, now - 86400000});
    // The panel is made again when its section is shown again, and loads the list again.
    h.screen->selectSection(SettingsSection::general);
    h.screen->selectSection(SettingsSection::sync);
    // The earlier pointer belongs to the panel of the first visit. The waiting lambdas below
    // capture this variable by reference and so read the new panel.
    panel = panelOf(h);
    ASSERT_TRUE(h.settle([&] { return devicesSubtitle(panel) == "2 active · 1 revoked"; }));
    EXPECT_FALSE(panel->devicesExpanded());
    h.click(panel->findChild<QWidget*>(QStringLiteral("devicesHeader")));
    ASSERT_TRUE(panel->devicesExpanded());
    const QDate added = QDateTime::fromMSecsSinceEpoch(now - 45LL * 86400000).date();
    const QString addedText =
        QStringLiteral("%1/%2/%3").arg(added.day()).arg(added.month()).arg(added.year());
    // The server's third device has an empty name and is listed as "Unknown device" too. Its
    // button stays in the row but is disabled, and the dates name both the registration and the
    // revocation.
    EXPECT_EQ(
        deviceRows(panel),
        QStringList({"Unknown device | Added today | this device",
                     longName + "x | Added " + addedText + " | Revoke",
                     "Unknown device | Added 2 days ago · Revoked yesterday | Revoked (off)"}));
    h.shoot(QStringLiteral("settings_sync_devices"));

    // Revoking the second instance: its name cut to 30 characters in the question.
    AppButton* revoke = nullptr;
    // One button qualifies: this device has a badge instead, and the button of the revoked device
    // is disabled.
    for (auto* b : panel->findChildren<AppButton*>(QStringLiteral("revokeButton"))) {
        if (b->isVisible() && b->isEnabled()) {
            revoke = b;
        }
    }
    h.click(revoke);
    ASSERT_NE(h.confirmDialog(), nullptr);
    EXPECT_EQ(h.confirmDialog()->findChild<QLabel*>(QStringLiteral("confirmTitle"))->text(),
              "Revoke \"" + longName.left(30) + "…\"?");
    h.shoot(QStringLiteral("settings_sync_revoke_confirm"));
    h.click(h.confirmDialog()->confirmButton());
    ASSERT_TRUE(h.settle([&] { return devicesSubtitle(panel) == "1 active · 2 revoked"; }));
    // Index 1 is the second instance; index 0 is the device that enabled sync. This shows that the
    // revocation reached the server and not just the panel's count.
    EXPECT_TRUE(account->devices[1].revokedAt.has_value());

    h.click(h.button(QStringLiteral("Sync now")));
    ASSERT_TRUE(h.settle([&] { return h.lastMessage() == "Sync completed."; }));
    // Compares the start alone, since the outlook for the next sync may follow.
    EXPECT_TRUE(panel->shownStatusSubtitle().startsWith("Last synced just now"))
        << panel->shownStatusSubtitle().toStdString();

    // Switching off asks first; switching on again with the stored name asks for no name.
    h.click(h.button(QStringLiteral("Disable")));
    ASSERT_NE(h.confirmDialog(), nullptr);
    EXPECT_EQ(h.confirmDialog()->findChild<QLabel*>(QStringLiteral("confirmTitle"))->text(),
              "Disable Sync");
    h.click(h.confirmDialog()->confirmButton());
    ASSERT_TRUE(h.settle([&] { return rowTitles(panel) == QStringList({"Sync disabled"}); }));
    h.click(h.button(QStringLiteral("Enable")));
    EXPECT_EQ(h.dialog<DeviceNameDialog>(), nullptr);
    ASSERT_TRUE(h.settle([&] { return h.container().read(syncStateProvider)->state().isEnabled; }));
}

TEST(SyncPanelTest, ItemsThatDoNotOpenAreCountedUnderTheSyncRows)
{
    SettingsHarness h(true);
    h.open(SettingsSection::sync);
    auto* panel = panelOf(h);
    ASSERT_NE(panel, nullptr);
    ASSERT_NO_FATAL_FAILURE(enableWithoutAName(h));
    // With nothing unopened the banner is not even created, which is why bannerText below has to
    // allow for a missing widget.
    EXPECT_EQ(panel->findChild<QWidget*>(QStringLiteral("syncUnopenedBanner")), nullptr);

    // A note of this vault's own, which the next pass uploads and every later pull opens.
    await(h.container().read(noteRepositoryProvider)->createNote("Mine", ""));
    // Notes sealed under a key this vault does not hold arrive with the next pulls.
    const auto userId = await(h.container().read(secureStorageServiceProvider)->getUserId());
    auto* account = h.server->account(*userId);
    ASSERT_NE(account, nullptr);
    CryptoService crypto(initSodium());
    // A random key, unrelated to the vault's own, so that notes sealed with it arrive but cannot
    // be decrypted.
    const SecureKey otherKey = crypto.generateRandomKey();
    const auto bannerText = [&] {
        const auto* banner = static_cast<NoticeBox*>(
            panel->findChild<QWidget*>(QStringLiteral("syncUnopenedBanner")));
        return banner && banner->isVisible() ? banner->message() : QString();
    };
    // The first pass ends before "Sync now" comes back in place of the spinner.
    ASSERT_TRUE(h.settle([&] { return h.button(QStringLiteral("Sync now")) != nullptr; }));
    struct Case {
        QString id;
        const char* expected;
    };
    // The ids differ, so the second note adds to the first. The count covers the items still set
    // aside, not just those of the latest pull, and the vault's own note must not raise it.
    const Case cases[] = {{"aaaaaaaa-0000-4000-8000-00000000000a", "1 item could not be opened"},
                          {"aaaaaaaa-0000-4000-8000-00000000000b", "2 items could not be opened"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        // The id the note is stored under is also the associated data of the encryption, so the
        // key is what keeps it from opening and not a mismatched id.
        account->notes[c.id] = {crypto.encryptWithAadSync(R"({"title":"x","contentJson":"y"})",
                                                          otherKey, c.id.toUtf8()),
                                account->stamp(h.server->nowMs())};
        // The button is absent while a pass runs, so the click has to wait for the previous pass
        // to end.
        ASSERT_TRUE(h.settle([&] { return h.button(QStringLiteral("Sync now")) != nullptr; }));
        h.click(h.button(QStringLiteral("Sync now")));
        EXPECT_TRUE(h.settle([&] { return bannerText() == c.expected; }))
            << bannerText().toStdString();
    }
    // Unopened items do not make the sync itself a failure, so the error banner must not appear
    // beside the count.
    EXPECT_EQ(panel->findChild<QWidget*>(QStringLiteral("syncErrorBanner")), nullptr);

    // Off and on again: the items are still set aside, and still counted.
    ASSERT_TRUE(h.settle([&] {
        auto* disable = h.button(QStringLiteral("Disable"));
        return disable && disable->isEnabled();
    }));
    h.click(h.button(QStringLiteral("Disable")));
    ASSERT_NE(h.confirmDialog(), nullptr);
    h.click(h.confirmDialog()->confirmButton());
    ASSERT_TRUE(h.settle([&] { return rowTitles(panel) == QStringList({"Sync disabled"}); }));
    // Switching off hides the count without forgetting it; the wait at the end expects the same 2
    // items again.
    EXPECT_EQ(bannerText(), QString());
    ASSERT_TRUE(h.settle([&] { return h.button(QStringLiteral("Enable")) != nullptr; }));
    h.click(h.button(QStringLiteral("Enable")));
    EXPECT_TRUE(h.settle([&] {
        return h.container().read(syncStateProvider)->state().isEnabled &&
               bannerText() == "2 items could not be opened";
    })) << bannerText().toStdString();
}
} // namespace
} // namespace varnel
