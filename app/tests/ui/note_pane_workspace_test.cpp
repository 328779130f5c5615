// The pane in the running application: after unlock a person makes a note with the new-item
// button, types, the note saves, the vault locks from the application menu and unlocks, and the
// note opened from the tree shows the text.
#include "core/app_state.h"
#include "core/lock_steps.h"
#include "core/theme/app_fonts.h"
#include "core/widgets/context_menu/menu_action_row.h"
#include "core/widgets/editor_timers.h"
#include "core/widgets/page_stack.h"
#include "core/widgets/themed_widgets.h"
#include "editor/editor_component/scrivlet_editor.h"
#include "editor_state/editor_state.h"
#include "fake_timer_source.h"
#include "features/auth/presentation/unlock_screen.h"
#include "features/notes/presentation/providers/save_status_provider.h"
#include "features/notes/presentation/screens/notes_list_screen.h"
#include "features/notes/presentation/widgets/editor/note_debug_view.h"
#include "features/notes/presentation/widgets/editor/note_editor_panel.h"
#include "features/notes/presentation/widgets/editor/status_bar/editor_status_bar.h"
#include "features/notes/presentation/widgets/notes_list/notes_tree_list.h"
#include "list_and_overlay/overlay_host.h"
#include "manual_timer_source.h"
#include "note_pane_harness.h"
#include "screenshot.h"
#include "shell/auto_lock_listener.h"
#include "shell/varnel_app.h"
#include "test_app.h"
#include "vault_fixture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QTest>
#include <QTextEdit>

#include <gtest/gtest.h>

using namespace varnel;
using varnel::test::await;

namespace {

const QString kPassword = QStringLiteral("correct horse battery");

struct PaneWorkspace {
    test::VaultFixture vault;
    scrivlet::test::FakeTimerSource timers;
    std::shared_ptr<test::ManualTimerSource> lockTimers =
        std::make_shared<test::ManualTimerSource>();
    std::unique_ptr<VarnelApp> app;

    PaneWorkspace()
    {
        AppFonts::load();
        scrivlet::OverlayHost::setAnimationsEnabled(false);
        vault.autoAdvanceTimers();
        vault.container().overrideWithValue<scrivlet::TimerSource*>(editorTimerSourceProvider,
                                                                    &timers);
        // The vault's own waits end at once; the lock's time limit for the saves must not.
        vault.container().overrideWithValue(lockStepsProvider,
                                            std::make_shared<LockSteps>(lockTimers));
        auto& state = vault.state();
        await(state.ready());
        state.startSetup();
        state.confirmSeedWrittenDown();
        state.verifySeedWords();
        await(state.completeSetup(kPassword));
        app = std::make_unique<VarnelApp>(vault.container());
        app->resize(1000, 720);
        app->show();
        app->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(app.get()));
    }
    ~PaneWorkspace()
    {
        app.reset();
        // The waits left on the test clocks (a pane's load, the time limit of saves that ended
        // in time) end now instead of outliving the test.
        timers.advance(60000);
        lockTimers->advance(std::chrono::hours(1));
        test::VaultFixture::drainEvents();
    }
    /// Polls `condition` while the editor's clock runs on in small steps.
    bool waitFor(const std::function<bool()>& condition)
    {
        return test::waitUntil([&] {
            timers.advance(10);
            return condition();
        });
    }
    /// Lock from the application menu.
    void lockFromTheMenu()
    {
        QTest::mouseClick(screen()->appIconButton(), Qt::LeftButton);
        auto* lock = scrivlet::OverlayHost::of(app.get())->findChild<MenuActionRow*>(
            QStringLiteral("action:Lock"));
        ASSERT_NE(lock, nullptr);
        QTest::mouseClick(lock, Qt::LeftButton);
    }
    /// Unlocks with the password on the shown unlock screen and opens the one note from the tree
    /// (no tab survives a lock); true once its pane is ready.
    bool unlockAndOpenTheNote()
    {
        auto* gate = qobject_cast<UnauthenticatedGate*>(app->homePage());
        auto* unlock = gate ? qobject_cast<UnlockScreen*>(gate->screen()) : nullptr;
        if (!unlock) {
            return false;
        }
        unlock->passwordField()->lineEdit()->setText(kPassword);
        QTest::mouseClick(unlock->submitButton(), Qt::LeftButton);
        if (!waitFor([&] { return vault.state().status() == AppStatus::authenticated; }) ||
            !waitFor([&] { return tree() && tree()->rowCount() == 1; })) {
            return false;
        }
        QTest::mouseClick(tree(), Qt::LeftButton, {}, tree()->rowRect(0).center());
        return waitFor([&] { return paneReady(); });
    }
    NotesListScreen* screen()
    {
        auto* listener = qobject_cast<AutoLockListener*>(app->homePage());
        return listener ? qobject_cast<NotesListScreen*>(listener->child()) : nullptr;
    }
    NoteEditorPanel* pane() { return screen() ? screen()->editorPanel() : nullptr; }
    bool paneReady()
    {
        return pane() && pane()->view() == NoteEditorPanel::View::editor && pane()->editor();
    }
    NotesTreeList* tree()
    {
        return screen() && screen()->tree() ? screen()->tree()->list() : nullptr;
    }
    QString firstBlockText()
    {
        const auto block = pane()->editorState()->getNodeAtPath({0});
        return block && block->delta() ? block->delta()->toPlainText() : QString();
    }
    void shoot(const QString& name)
    {
        // The repaint of the theme change, the pane's rebuild, the editor's layout pass.
        test::saveThemedScreenshots(*app, name, [this] {
            for (int i = 0; i < 4; ++i) {
                QCoreApplication::processEvents();
                timers.advance(0);
            }
        });
    }
};

} // namespace

TEST(NotePaneWorkspaceTest, TypedTextIsSavedAndFoundAgainAfterLockAndUnlock)
{
    PaneWorkspace w;
    // An empty vault: the tree says so, and the new-item button makes a note and opens it.
    ASSERT_TRUE(w.waitFor([&] { return w.tree() && w.screen()->tree()->state()->hasLoaded(); }));
    EXPECT_EQ(w.tree()->rowCount(), 0);
    QTest::mouseClick(w.screen()->newItemButton(), Qt::LeftButton);
    ASSERT_TRUE(w.waitFor([&] { return w.paneReady() && w.tree()->rowCount() == 1; }));
    NoteEditorPanel* pane = w.pane();
    const QString id = *pane->noteId();
    EXPECT_TRUE(pane->titleField()->text().startsWith(QStringLiteral("Note ")));
    // The tree renames the new note in place; Escape leaves the title as it is.
    ASSERT_TRUE(w.waitFor([&] { return w.tree()->renameField()->hasFocus(); }));
    QTest::keyClick(w.tree()->renameField(), Qt::Key_Escape);
    pane->titleField()->selectAll();
    QTest::keyClick(pane->titleField(), Qt::Key_Delete);

    // Into the title, then Tab into the editor and type.
    pane->titleField()->setFocus();
    QTest::keyClicks(pane->titleField(), QStringLiteral("Groceries"));
    QTest::keyClick(pane->titleField(), Qt::Key_Tab);
    ASSERT_TRUE(pane->editor()->hasFocus());
    QTest::keyClicks(pane->editor(), QStringLiteral("Hello from the pane"));
    EXPECT_EQ(w.firstBlockText(), "Hello from the pane");
    // The note's Enter rule splits the block; "- " makes the new one a bulleted item.
    QTest::keyClick(pane->editor(), Qt::Key_Return);
    QTest::keyClicks(pane->editor(), QStringLiteral("- Milk"));
    const auto second = [&] { return w.pane()->editorState()->getNodeAtPath({1}); };
    ASSERT_NE(second(), nullptr);
    EXPECT_EQ(second()->type(), "bulleted_list");
    EXPECT_EQ(second()->delta()->toPlainText(), "Milk");
    const auto status = [&] {
        return w.vault.container().read(saveStatusProvider).value(id).status;
    };
    ASSERT_TRUE(w.waitFor([&] { return status() == SaveStatus::saved && !pane->isSaving(); }));
    w.shoot(QStringLiteral("pane"));

    // The debug view shows the document JSON and copies it.
    auto* toggle = pane->statusBar()->findChild<QAbstractButton*>(QStringLiteral("debugToggle"));
    ASSERT_NE(toggle, nullptr);
    QTest::mouseClick(toggle, Qt::LeftButton);
    ASSERT_TRUE(w.waitFor([&] { return pane->debugView() && pane->debugView()->isVisible(); }));
    const QString json = pane->debugView()->textView()->toPlainText();
    EXPECT_TRUE(json.contains(QStringLiteral("\"insert\": \"Hello from the pane\"")));
    QTest::mouseClick(pane->debugView()->copyButton(), Qt::LeftButton);
    EXPECT_EQ(QApplication::clipboard()->text(), json);
    QTest::mouseClick(toggle, Qt::LeftButton);
    ASSERT_TRUE(w.waitFor([&] { return !pane->debugView()->isVisible(); }));

    // Lock and unlock: the workspace opens the note again, with its text and title.
    w.lockFromTheMenu();
    ASSERT_TRUE(w.waitFor([&] { return w.vault.state().status() == AppStatus::unauthenticated; }));
    ASSERT_TRUE(w.waitFor([&] {
        auto* gate = qobject_cast<UnauthenticatedGate*>(w.app->homePage());
        return gate && qobject_cast<UnlockScreen*>(gate->screen());
    }));
    ASSERT_TRUE(w.unlockAndOpenTheNote());
    EXPECT_EQ(*w.pane()->noteId(), id);
    EXPECT_EQ(w.firstBlockText(), "Hello from the pane");
    ASSERT_NE(second(), nullptr);
    EXPECT_EQ(second()->type(), "bulleted_list");
    EXPECT_EQ(second()->delta()->toPlainText(), "Milk");
    EXPECT_EQ(w.pane()->titleField()->text(), "Groceries");
}

TEST(NotePaneWorkspaceTest, EditsTypedJustBeforeALockAreSavedBeforeTheDatabasesClose)
{
    // Lock from the application menu, and going to the background (minimising the window) with
    // lock on background, the default.
    struct Case {
        const char* name;
        std::function<void(PaneWorkspace&)> lock;
    };
    const Case cases[] = {
        {"menu", [](PaneWorkspace& w) { w.lockFromTheMenu(); }},
        {"background", [](PaneWorkspace& w) { w.app->showMinimized(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PaneWorkspace w;
        ASSERT_TRUE(
            w.waitFor([&] { return w.tree() && w.screen()->tree()->state()->hasLoaded(); }));
        QTest::mouseClick(w.screen()->newItemButton(), Qt::LeftButton);
        ASSERT_TRUE(w.waitFor([&] { return w.paneReady() && w.tree()->rowCount() == 1; }));
        ASSERT_TRUE(w.waitFor([&] { return w.tree()->renameField()->hasFocus(); }));
        QTest::keyClick(w.tree()->renameField(), Qt::Key_Escape);
        NoteEditorPanel* pane = w.pane();
        const QString id = *pane->noteId();
        const QString title = pane->titleField()->text();
        pane->titleField()->setFocus();
        QTest::keyClick(pane->titleField(), Qt::Key_Tab);
        ASSERT_TRUE(pane->editor()->hasFocus());
        QTest::keyClicks(pane->editor(), QStringLiteral("Before"));
        const auto status = [&] {
            return w.vault.container().read(saveStatusProvider).value(id).status;
        };
        ASSERT_TRUE(w.waitFor([&] {
            return status() == SaveStatus::saved && !pane->isSaving() && !pane->hasUnsavedContent();
        }));

        // Typed, and the title edited too, well within the one-second debounce; then the lock.
        // The editor's clock stands still from here on: no auto-save can run.
        QTest::keyClick(pane->editor(), Qt::Key_End);
        QTest::keyClicks(pane->editor(), QStringLiteral(" LOCK3"));
        pane->titleField()->setFocus();
        QTest::keyClick(pane->titleField(), Qt::Key_End);
        QTest::keyClicks(pane->titleField(), QStringLiteral(" too"));
        ASSERT_EQ(w.firstBlockText(), "Before LOCK3");
        ASSERT_TRUE(pane->hasUnsavedContent());
        ASSERT_TRUE(pane->hasUnsavedTitle());
        const auto untilTrue = [](const std::function<bool()>& condition) {
            return test::waitUntil(condition);
        };
        test::WarningCapture warnings;
        c.lock(w);
        ASSERT_TRUE(untilTrue([&] {
            auto* gate = qobject_cast<UnauthenticatedGate*>(w.app->homePage());
            return gate && qobject_cast<UnlockScreen*>(gate->screen()) &&
                   !w.vault.state().hasPendingLock();
        }));
        EXPECT_FALSE(test::WarningCapture::contains(QStringLiteral("Save")));

        w.app->showNormal();
        ASSERT_TRUE(w.unlockAndOpenTheNote());
        EXPECT_EQ(*w.pane()->noteId(), id);
        EXPECT_EQ(w.firstBlockText(), "Before LOCK3");
        EXPECT_EQ(w.pane()->titleField()->text(), title + " too");
    }
}
