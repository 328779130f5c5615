// The tree panel's sync footer and the folder conflict dialog, on the fake sync of the window.
#include "core/utils/detached_task.h"
#include "core/widgets/app_button.h"
#include "features/notes/data/note_repository.h"
#include "features/notes/presentation/providers/workspace.h"
#include "features/notes/presentation/widgets/notes_list/folder_conflict_dialog.h"
#include "features/notes/presentation/widgets/notes_list/sync_status_footer.h"
#include "list_and_overlay/overlay_host.h"
#include "workspace_harness.h"

#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

using namespace varnel;
using varnel::test::await;
using varnel::test::WorkspaceHarness;

namespace {

SyncState syncOn(SyncActivityStatus activity = SyncActivityStatus::idle,
                 std::optional<QDateTime> last = std::nullopt,
                 std::optional<QString> error = std::nullopt)
{
    return SyncState{
        .isEnabled = true, .lastSyncAt = last, .activity = activity, .errorMessage = error};
}

// Returns the first conflict dialog that has no result yet, or nullptr. An answered dialog may
// still be a child of the overlay host, so being found there does not mean that it is open; the
// missing result does.
FolderConflictDialog* openDialog(WorkspaceHarness& h)
{
    auto* host = scrivlet::OverlayHost::find(h.window.get());
    if (!host) {
        return nullptr;
    }
    for (auto* dialog : host->findChildren<FolderConflictDialog*>()) {
        if (!dialog->result()->has_value()) {
            return dialog;
        }
    }
    return nullptr;
}

} // namespace

TEST(SyncFooterTest, SyncOffTakesNoSpaceAndATapOnTheEmptyRowStartsASync)
{
    WorkspaceHarness h;
    auto& screen = h.mount();
    auto* footer = screen.visibleTree()->footer();
    EXPECT_FALSE(footer->isVisible());
    EXPECT_EQ(footer->height() * footer->isVisible(), 0);
    h.sync->set(syncOn());
    EXPECT_TRUE(footer->isVisible());
    EXPECT_EQ(footer->icon(), SyncStatusFooter::Icon::none);
    QTest::mouseClick(footer, Qt::LeftButton);
    // The condition holds at once, so this waits for nothing in particular; it gives the tap's
    // work a chance to run before the syncs are counted.
    h.settle([] { return true; });
    EXPECT_EQ(h.sync->syncs, 1);
}

// Both run times match a turn of 900 ms: 630 / 900 = 0.7 and 180 / 900 = 0.2. Stopped at 0.7, the
// icon gets the 270 ms left of its turn. Stopped at 0.2 it would have 720 ms left, but the
// expected wind-down is 450 ms, half a turn.
TEST(SyncFooterTest, ARunEndsWithAWindDownAndThreeSecondsOfSyncedJustNow)
{
    WorkspaceHarness h;
    auto& screen = h.mount();
    auto* footer = screen.visibleTree()->footer();
    h.sync->set(syncOn());
    struct Case {
        const char* name;
        int runMs;
        int windDown;
    } cases[] = {{"at 0.7", 630, 270}, {"at 0.2", 180, 450}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        h.sync->set(syncOn(SyncActivityStatus::running));
        EXPECT_EQ(footer->statusText(), "Syncing…");
        h.advance(c.runMs);
        // The second case needs a finish time other than the first one's, because a repeated
        // lastSyncAt does not bring back "Synced just now".
        const QDateTime done = h.clock.now();
        h.sync->set(syncOn(SyncActivityStatus::idle, done));
        EXPECT_TRUE(footer->isWindingDown());
        EXPECT_EQ(footer->lastWindDownMs(), c.windDown);
        // The two steps pin the end to the millisecond: for 270 the icon still spins at 269 and
        // stands still at 270.
        h.advance(c.windDown - 1);
        EXPECT_TRUE(footer->isSpinning());
        h.advance(1);
        EXPECT_FALSE(footer->isSpinning());
        EXPECT_EQ(footer->statusText(), "Synced just now");
        EXPECT_EQ(footer->targetColor(), AppColors::dark().success);
        // A tap while just synced does nothing.
        const int syncs = h.sync->syncs;
        QTest::mouseClick(footer, Qt::LeftButton);
        EXPECT_EQ(h.sync->syncs, syncs);
        // Lets the 3 seconds run out, so that the next case starts from a footer at rest and the
        // check after the loop finds justSynced() false.
        h.advance(3000);
    }
    EXPECT_FALSE(footer->justSynced());

    // The same time published twice does not start the 3 seconds again.
    const QDateTime last = h.sync->current.lastSyncAt.value();
    h.sync->set(syncOn(SyncActivityStatus::idle, last));
    h.sync->set(syncOn(SyncActivityStatus::idle, last));
    EXPECT_FALSE(footer->justSynced());
    EXPECT_TRUE(footer->statusText().startsWith(QStringLiteral("Synced ")));
    // A new run during a wind-down takes over at once.
    h.sync->set(syncOn(SyncActivityStatus::running, last));
    h.advance(100);
    // lastSyncAt is the same as before this run, so the wind-down follows from the change from
    // running to idle and not from a new time.
    h.sync->set(syncOn(SyncActivityStatus::idle, last));
    ASSERT_TRUE(footer->isWindingDown());
    h.sync->set(syncOn(SyncActivityStatus::running, last));
    EXPECT_FALSE(footer->isWindingDown());
    EXPECT_TRUE(footer->isSpinning());
}

// An error without a message falls back to "Sync error", while a message is shown without its
// leading "Exception: ", so "Exception: down" reads "down". Throttling has a text of its own and
// keeps the sync icon.
TEST(SyncFooterTest, ErrorsAndThrottlingShowTheirIconsAndTexts)
{
    WorkspaceHarness h;
    auto& screen = h.mount();
    auto* footer = screen.visibleTree()->footer();
    struct Case {
        const char* name;
        SyncState state;
        SyncStatusFooter::Icon icon;
        QString text;
    } cases[] = {
        {"error", syncOn(SyncActivityStatus::error), SyncStatusFooter::Icon::problem, "Sync error"},
        {"error text", syncOn(SyncActivityStatus::error, {}, QStringLiteral("Exception: down")),
         SyncStatusFooter::Icon::problem, "down"},
        {"throttled", syncOn(SyncActivityStatus::throttled), SyncStatusFooter::Icon::sync,
         "Sync limit reached - will continue in a moment"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        h.sync->set(c.state);
        EXPECT_EQ(footer->icon(), c.icon);
        EXPECT_EQ(footer->statusText(), c.text);
    }
    // The footer still shows the last case, so this colour and the screenshot belong to the
    // throttled state and depend on the order of the cases.
    EXPECT_EQ(footer->targetColor(), AppColors::dark().warning);
    h.shoot(QStringLiteral("footer_throttled"));
}

TEST(FolderConflictDialogTest, PanesShowTheDifferencesAndStackBelow620)
{
    WorkspaceHarness h;
    auto& screen = h.mount();
    FolderEntity local{.id = QStringLiteral("f1"), .name = QStringLiteral("Plans"), .sortOrder = 0};
    // A copy with one changed field, so "Sort Order" is the single label expected below; the equal
    // name must not be listed.
    FolderEntity server = local;
    server.sortOrder = 3;
    const FolderConflictSides sides{local, server, QStringLiteral("Root"), QStringLiteral("Root")};
    // Declared after the harness, so it is destroyed first, while the screen passed to it still
    // exists.
    FolderConflictDialog dialog(sides, &screen);
    EXPECT_EQ(dialog.localPane()->fieldLabels(), QStringList{"Sort Order"});
    EXPECT_EQ(dialog.localPane()->fieldValue("Sort Order"), "0");
    EXPECT_EQ(dialog.serverPane()->fieldValue("Sort Order"), "3");
    // The width passed in is 48 more than the one being tested: 648 stands for 600 and stacks the
    // panes, 668 stands for 620 and puts them side by side, so 620 itself is already wide enough.
    dialog.arrangeFor(600 + 48);
    EXPECT_FALSE(dialog.panesSideBySide());
    dialog.arrangeFor(620 + 48);
    EXPECT_TRUE(dialog.panesSideBySide());

    // Parent labels from the loaded folders.
    const auto parent = h.folder(QStringLiteral("Parent"));
    h.reload();
    auto& tree = h.tree();
    // A missing id and an empty one both mean the root, whereas an id that is not among the loaded
    // folders is reported as unknown instead of being taken for the root.
    EXPECT_EQ(tree._folderParentLabel(std::nullopt), "Root");
    EXPECT_EQ(tree._folderParentLabel(QString()), "Root");
    EXPECT_EQ(tree._folderParentLabel(QStringLiteral("gone")), "Unknown folder");
    EXPECT_EQ(tree._folderParentLabel(parent.id), "Parent");
}

TEST(FolderConflictDialogTest, WithSyncOffOnlyCancelWorksAndNothingDiffers)
{
    WorkspaceHarness h;
    const auto folder = h.folder(QStringLiteral("Clash"));
    // Stored before mounting, so that the list comes up with the conflict icon the test clicks.
    await(h.store.repo->setFolderConflictState(folder.id, 1));
    h.mount();
    const int row = h.list().rowOf(folder.id);
    QTest::mouseClick(&h.list(), Qt::LeftButton, {}, h.list().conflictIconRect(row).center());
    ASSERT_TRUE(h.settle([&] { return openDialog(h) != nullptr; }));
    auto* dialog = openDialog(h);
    EXPECT_TRUE(dialog->offlineNotice()->isVisibleTo(dialog));
    EXPECT_EQ(dialog->localPane()->fieldLabels(), QStringList{});
    EXPECT_FALSE(dialog->keepLocalButton()->isEnabled());
    EXPECT_FALSE(dialog->keepServerButton()->isEnabled());
    h.shoot(QStringLiteral("folder_conflict_offline"));
    QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
    h.settle([] { return true; });
    EXPECT_EQ(openDialog(h), nullptr);
    EXPECT_TRUE(h.sync->resolutions.empty());
}

TEST(FolderConflictDialogTest, KeepingASideResolvesRefreshesAndReloadsOrReportsTheFailure)
{
    struct Case {
        const char* name;
        const char* button;
        bool keepLocal;
        std::optional<QString> error;
    } cases[] = {{"local", "Keep Local", true, std::nullopt},
                 {"server", "Keep Server", false, std::nullopt},
                 {"failure", "Keep Server", false, QStringLiteral("offline")}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new harness for each case keeps the resolutions and messages of one case from
        // satisfying the waits of the next.
        WorkspaceHarness h;
        const auto folder = h.folder(QStringLiteral("Clash"));
        await(h.store.repo->setFolderConflictState(folder.id, 1));
        // In place before the screen is mounted, so no change has to be published. With sync off
        // both keep buttons would be disabled.
        h.sync->current = syncOn();
        FolderEntity server = folder;
        server.name = QStringLiteral("Clash (server)");
        h.sync->serverFolders.insert(folder.id, server);
        h.sync->resolveError = c.error;
        h.mount();
        const int before = h.container().read(workspaceProvider).refreshCounter;
        // The task goes on until the dialog is answered and the outcome handled, so it is started
        // detached; awaiting it here would keep the test from reaching the button.
        runDetached(h.tree()._showFolderConflictDialog(folder), QStringLiteral("test dialog"));
        ASSERT_TRUE(h.settle([&] { return openDialog(h) != nullptr; }));
        auto* dialog = openDialog(h);
        EXPECT_EQ(dialog->serverPane()->fieldValue("Name"), "Clash (server)");
        if (!c.error && c.keepLocal) {
            h.shoot(QStringLiteral("folder_conflict"));
        }
        auto* button = QString::fromLatin1(c.button) == "Keep Local" ? dialog->keepLocalButton()
                                                                     : dialog->keepServerButton();
        QTest::mouseClick(button, Qt::LeftButton);
        ASSERT_TRUE(h.settle([&] { return !h.sync->resolutions.empty(); }));
        EXPECT_EQ(h.sync->resolutions.front(), std::make_pair(folder.id, c.keepLocal));
        if (c.error) {
            ASSERT_TRUE(h.settle([&] { return !h.lastMessage().isEmpty(); }));
            EXPECT_EQ(h.lastMessage(),
                      "Failed to resolve folder conflict: SyncApiException: offline");
            EXPECT_TRUE(h.tree()._isFolderConflicted(folder.id));
        } else {
            ASSERT_TRUE(h.settle([&] { return !h.tree()._isFolderConflicted(folder.id); }));
            EXPECT_EQ(h.sync->refreshes, 1);
            EXPECT_GT(h.container().read(workspaceProvider).refreshCounter, before);
        }
    }
}

TEST(FolderConflictDialogTest, AFailedLoadClosesTheProgressAndSaysWhy)
{
    WorkspaceHarness h;
    const auto folder = h.folder(QStringLiteral("Clash"));
    h.sync->fetchError = QStringLiteral("no route");
    h.mount();
    runDetached(h.tree()._showFolderConflictDialog(folder), QStringLiteral("test dialog"));
    ASSERT_TRUE(h.settle([&] { return !h.lastMessage().isEmpty(); }));
    EXPECT_EQ(h.lastMessage(), "Failed to load folder conflict: SyncApiException: no route");
    EXPECT_EQ(openDialog(h), nullptr);
    auto* host = scrivlet::OverlayHost::find(h.window.get());
    // A closed progress widget may still exist as a child, so the question is whether the host has
    // an entry for it; finding no such child passes as well.
    for (auto* progress : host->findChildren<QWidget*>(QStringLiteral("folderConflictProgress"))) {
        EXPECT_EQ(host->entryOf(progress), nullptr);
    }
}
