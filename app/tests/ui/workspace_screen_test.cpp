// The workspace window as a person uses it: the layout by width, the panel width and its
// splitter, the header's new-item button and search box, notes opening as tabs or pages.
#include "core/providers/app_settings_notifier.h"
#include "core/widgets/app_top_bar.h"
#include "core/widgets/decrypting_view.h"
#include "core/widgets/page_stack.h"
#include "features/notes/data/note_repository.h"
#include "features/notes/presentation/providers/workspace.h"
#include "features/notes/presentation/widgets/editor/toolbar/editor_toolbar.h"
#include "features/settings/presentation/settings_screen.h"
#include "list_and_overlay/overlay_host.h"
#include "test_app.h"
#include "workspace_harness.h"

#include <QLayout>
#include <QTest>

#include <gtest/gtest.h>

using namespace varnel;
using varnel::test::await;
using varnel::test::WorkspaceHarness;

TEST(WorkspaceScreenTest, TheLayoutFollowsTheWidthAt800)
{
    WorkspaceHarness h;
    auto& screen = h.mount(800, 700);
    EXPECT_TRUE(screen.isDesktopLayout());
    EXPECT_NE(screen.tree(), nullptr);
    EXPECT_NE(screen.editorPanel(), nullptr);
    // No note open: the pane's empty state and no tab bar.
    EXPECT_EQ(screen.editorPanel()->view(), NoteEditorPanel::View::empty);
    EXPECT_EQ(screen.tabBar(), nullptr);
    h.shoot(QStringLiteral("workspace_desktop_empty"));

    h.window->resize(799, 700);
    ASSERT_TRUE(h.settle([&] { return !screen.isDesktopLayout(); }));
    // The narrow tree has no handle, and there is no pane or tab bar.
    EXPECT_EQ(screen.tree(), nullptr);
    EXPECT_NE(screen.visibleTree(), nullptr);
    EXPECT_EQ(screen.editorPanel(), nullptr);
    h.window->resize(800, 700);
    ASSERT_TRUE(h.settle([&] { return screen.isDesktopLayout(); }));
}

TEST(WorkspaceScreenTest, AStoredWidthIsClampedWhereShownAndNotRewritten)
{
    struct Case {
        const char* name;
        double stored;
        int shown;
    } cases[] = {{"narrow", 250, 300}, {"wide", 1200, 900}, {"inside", 450, 450}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WorkspaceHarness h(c.stored);
        auto& screen = h.mount(1000, 700);
        EXPECT_EQ(screen.leftPanel()->width(), c.shown);
        EXPECT_EQ(screen.splitter()->x(), c.shown);
        EXPECT_EQ(screen.collapseButton()->x(), c.shown + 2);
        EXPECT_EQ(h.container().read(appSettingsProvider).leftPanelWidth, c.stored);
    }
}

TEST(WorkspaceScreenTest, ASplitterDragMovesOnlyTheLineAndStoresTheClampedWidthOnceAtItsEnd)
{
    WorkspaceHarness h(400);
    auto& screen = h.mount(1200, 700);
    auto* splitter = screen.splitter();
    int writes = 0;
    ProviderSubscription watch(&h.container().get(appSettingsProvider), h.window.get(),
                               [&] { ++writes; });
    const QPoint start(2, 300);
    QTest::mousePress(splitter, Qt::LeftButton, {}, start);
    QTest::mouseMove(splitter, start + QPoint(300, 0));
    ASSERT_NE(screen.resizeLine(), nullptr);
    EXPECT_EQ(screen.resizeLine()->x(), 700);
    QTest::mouseMove(splitter, start + QPoint(700, 0));
    // The line stops at 900; the panel keeps its width; nothing is stored yet.
    EXPECT_EQ(screen.resizeLine()->x(), 900);
    EXPECT_EQ(screen.leftPanel()->width(), 400);
    EXPECT_EQ(writes, 0);
    QTest::mouseRelease(splitter, Qt::LeftButton, {}, start + QPoint(700, 0));
    h.settle([] { return true; });
    EXPECT_EQ(screen.resizeLine(), nullptr);
    EXPECT_EQ(screen.leftPanel()->width(), 900);
    EXPECT_EQ(writes, 1);
    EXPECT_EQ(h.container().read(appSettingsProvider).leftPanelWidth, 900);

    // Below 300 stores 300.
    h.advance(1000);
    QTest::mousePress(screen.splitter(), Qt::LeftButton, {}, start);
    QTest::mouseMove(screen.splitter(), start - QPoint(800, 0));
    QTest::mouseRelease(screen.splitter(), Qt::LeftButton, {}, start - QPoint(800, 0));
    h.settle([] { return true; });
    EXPECT_EQ(h.container().read(appSettingsProvider).leftPanelWidth, 300);
    EXPECT_EQ(writes, 2);
}

TEST(WorkspaceScreenTest, ACollapsedSplitterIgnoresDragsAndADoubleTapTogglesThePanel)
{
    WorkspaceHarness h(400);
    h.note(QStringLiteral("First"));
    auto& screen = h.mount(1000, 700);
    const QPoint at(2, 300);
    QTest::mouseClick(screen.splitter(), Qt::LeftButton, {}, at);
    QTest::mouseClick(screen.splitter(), Qt::LeftButton, {}, at);
    h.settle([] { return true; });
    ASSERT_TRUE(screen.isCollapsed());
    EXPECT_EQ(screen.leftPanel(), nullptr);
    EXPECT_EQ(screen.tree(), nullptr);
    EXPECT_EQ(screen.splitter()->x(), 0);
    EXPECT_EQ(screen.collapseButton()->x(), 0);
    EXPECT_EQ(screen.splitter()->cursor().shape(), Qt::ArrowCursor);
    h.shoot(QStringLiteral("workspace_collapsed"));

    h.advance(1000);
    QTest::mousePress(screen.splitter(), Qt::LeftButton, {}, at);
    QTest::mouseMove(screen.splitter(), at + QPoint(200, 0));
    QTest::mouseRelease(screen.splitter(), Qt::LeftButton, {}, at + QPoint(200, 0));
    EXPECT_EQ(screen.resizeLine(), nullptr);
    EXPECT_EQ(h.container().read(appSettingsProvider).leftPanelWidth, 400);

    // The collapse button expands again, with a fresh tree.
    h.advance(1000);
    QTest::mouseClick(screen.collapseButton(), Qt::LeftButton);
    ASSERT_TRUE(h.settle([&] { return screen.tree() && screen.tree()->state()->hasLoaded(); }));
    EXPECT_FALSE(screen.isCollapsed());
    EXPECT_EQ(screen.leftPanel()->width(), 400);
    // The new panel's search box leaves for the tree with Down, as the first one did.
    screen.searchField()->setFocus();
    QTest::keyClick(screen.searchField(), Qt::Key_Down);
    EXPECT_TRUE(h.settle([&] { return h.list().hasFocus(); }));
}

TEST(WorkspaceScreenTest, TheNewItemButtonMakesATimedNoteInTheActiveFolderAndOpensIt)
{
    WorkspaceHarness h;
    const auto folder = h.folder(QStringLiteral("Work"));
    auto& screen = h.mount(1000, 700);
    QTest::mouseClick(screen.newItemButton(), Qt::LeftButton);
    ASSERT_TRUE(h.settle([&] { return h.tree().notes().size() == 1; }));
    const NoteEntity first = h.tree().entityOf(h.tree().notes().front());
    EXPECT_EQ(first.title, "Note 2025-03-07 14:05");
    EXPECT_EQ(first.folderId, std::nullopt);
    const auto& workspace = h.container().read(workspaceProvider);
    EXPECT_EQ(workspace.activeNoteId, first.id);
    ASSERT_NE(screen.tabBar(), nullptr);
    EXPECT_EQ(screen.tabBar()->notes().size(), 1);
    // The tree renames the new note in place.
    ASSERT_TRUE(h.settle([&] { return h.list().renameField()->isVisible(); }));
    EXPECT_EQ(h.list().renameField()->selectedText(), first.title);
    h.pressKey(Qt::Key_Escape);

    // With a folder chosen in the tree, the next note goes into it.
    h.clickRow(folder.id);
    EXPECT_EQ(h.container().read(workspaceProvider).activeFolderId, folder.id);
    QTest::mouseClick(screen.newItemButton(), Qt::LeftButton);
    ASSERT_TRUE(h.settle([&] { return h.tree().notes().size() == 2; }));
    const auto inFolder = await(h.store.repo->getAllNotes(folder.id));
    ASSERT_EQ(inFolder.size(), 1u);
    // The folder opens when the tree's own load after the creation ends; another load may
    // have brought the new row first.
    EXPECT_TRUE(h.settle([&] { return h.tree().isExpanded(folder.id); }));
}

TEST(WorkspaceScreenTest, TheSearchBoxWritesTheQueryAndItsClearButtonShowsOnlyWithOne)
{
    WorkspaceHarness h;
    auto& screen = h.mount(1000, 700);
    EXPECT_FALSE(screen.searchClearButton()->isVisible());
    QTest::keyClicks(screen.searchField(), QStringLiteral("ab"));
    EXPECT_EQ(h.container().read(workspaceProvider).searchQuery, "ab");
    EXPECT_TRUE(screen.searchClearButton()->isVisible());
    QTest::mouseClick(screen.searchClearButton(), Qt::LeftButton);
    EXPECT_EQ(screen.searchField()->text(), "");
    EXPECT_EQ(h.container().read(workspaceProvider).searchQuery, "");
    EXPECT_FALSE(screen.searchClearButton()->isVisible());

    // Ctrl+K from anywhere but the editor focuses the box.
    h.list().setFocus();
    QTest::keyClick(&h.list(), Qt::Key_K, Qt::ControlModifier);
    EXPECT_TRUE(screen.searchField()->hasFocus());
}

TEST(WorkspaceScreenTest, NarrowPagesOpenOncePerNoteAndAgainAfterGoingBack)
{
    WorkspaceHarness h;
    const auto note = h.note(QStringLiteral("Shopping"));
    auto* pages = new PageStack;
    h.window->layout()->addWidget(pages);
    h.screen = new NotesListScreen(h.container());
    pages->setFirstPage(h.screen);
    h.window->resize(600, 700);
    h.window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(h.window.get()));
    auto& screen = *h.screen;
    ASSERT_TRUE(h.settle(
        [&] { return screen.visibleTree() && screen.visibleTree()->state()->hasLoaded(); }));
    ASSERT_FALSE(screen.isDesktopLayout());
    h.clickRow(note.id);
    EXPECT_EQ(pages->count(), 2);
    EXPECT_TRUE(qobject_cast<MobileNoteEditorScreen*>(pages->currentPage()));
    screen._handleNoteSelected(note, true);
    EXPECT_EQ(pages->count(), 2);
    // A narrow choice leaves the workspace's active note alone.
    EXPECT_EQ(h.container().read(workspaceProvider).activeNoteId, std::nullopt);
    h.shoot(QStringLiteral("workspace_narrow_page"));
    pages->pop();
    h.settle([] { return true; });
    EXPECT_FALSE(screen.openNotePages().contains(note.id));
    h.clickRow(note.id);
    EXPECT_EQ(pages->count(), 2);
    pages->pop();
    h.settle([] { return true; });
    h.shoot(QStringLiteral("workspace_narrow"));
    // The harness owns the screen through the page stack here.
    h.screen = nullptr;
}

TEST(WorkspaceScreenTest, TheMenusSettingsEntryPushesTheSettingsScreenAndBackReturns)
{
    WorkspaceHarness h;
    auto* pages = new PageStack;
    h.window->layout()->addWidget(pages);
    h.screen = new NotesListScreen(h.container());
    pages->setFirstPage(h.screen);
    h.window->resize(1000, 700);
    h.window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(h.window.get()));
    ASSERT_TRUE(h.settle(
        [&] { return h.screen->visibleTree() && h.screen->visibleTree()->state()->hasLoaded(); }));
    QTest::mouseClick(h.screen->appIconButton(), Qt::LeftButton);
    h.settle([] { return true; });
    h.chooseMenu(QStringLiteral("Settings"));
    auto* settings = qobject_cast<SettingsScreen*>(pages->currentPage());
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(settings->selectedSection(), SettingsSection::general);
    QTest::mouseClick(settings->topBar()->backButton(), Qt::LeftButton);
    h.settle([] { return true; });
    EXPECT_EQ(pages->currentPage(), h.screen);
    h.screen = nullptr;
}

namespace {

/// What the window is about to paint, grabbed before each of its repaints, and the paints of
/// every decrypting view, while it lives.
class FrameRecorder : public QObject
{
public:
    FrameRecorder(QWidget* window, std::function<void()> grabFrame)
        : m_window(window), m_grabFrame(std::move(grabFrame))
    {
        qApp->installEventFilter(this);
    }
    ~FrameRecorder() override { qApp->removeEventFilter(this); }
    int decryptingPaints = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && qobject_cast<DecryptingView*>(watched)) {
            ++decryptingPaints;
        }
        if (event->type() == QEvent::UpdateRequest && watched == m_window) {
            m_grabFrame();
        }
        return false;
    }

private:
    QWidget* m_window;
    std::function<void()> m_grabFrame;
};

bool decryptingViewShown(QWidget* window)
{
    const auto views = window->findChildren<DecryptingView*>();
    return std::any_of(views.begin(), views.end(), [](QWidget* v) { return v->isVisible(); });
}

} // namespace

// A click on another tab builds that note's pane: until the note is shown, the previous note's
// last frame stays, toolbar and all; only a load that runs past the delay shows the decrypting
// view, and only from then on.
TEST(WorkspaceScreenTest, ATabSwitchKeepsThePreviousFrameUntilTheNoteIsShown)
{
    struct Case {
        const char* name;
        /// How long the load takes on the editor's clock before the store is read.
        int loadMs;
        bool decrypting;
    } cases[] = {{"a quick load", 60, false}, {"a slow load", 150, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WorkspaceHarness h;
        QList<NoteEntity> notes;
        for (const char* text : {"Buy *milk* and_eggs", "Call the plumber"}) {
            NoteEntity note = h.note(QString::fromLatin1(text).section(QLatin1Char(' '), 0, 1));
            note.contentJson = QStringLiteral("{\"document\":{\"type\":\"page\",\"children\":[{"
                                              "\"type\":\"paragraph\",\"data\":{\"delta\":[{"
                                              "\"insert\":\"%1\"}]}}]}}")
                                   .arg(QString::fromLatin1(text));
            notes << await(h.store.repo->updateNote(note));
        }
        auto& screen = h.mount(1200, 700);
        for (const auto& note : notes) {
            Workspace(h.container()).openNote(note);
        }
        h.advance(50);
        ASSERT_TRUE(h.settle([&] {
            return screen.editorPanel()->noteId() == notes[1].id &&
                   screen.editorPanel()->view() == NoteEditorPanel::View::editor;
        }));
        h.settle([] { return true; });

        NoteEditorPanel* previous = screen.editorPanel();
        QWidget* side = previous->parentWidget();
        ASSERT_NE(previous->toolbar(), nullptr);
        const QRect toolbar(previous->toolbar()->mapTo(side, QPoint(0, 0)),
                            previous->toolbar()->size());
        const QImage previousToolbar = side->grab(toolbar).toImage();
        // Per frame: whether its toolbar band shows the previous note's toolbar as it was, or
        // the shown pane's own toolbar mounted in the same place.
        std::vector<bool> toolbarShown;
        bool recording = true;
        bool decryptingShown = false;
        const auto frame = [&] {
            if (!recording) {
                return;
            }
            const NoteEditorPanel* pane = screen.editorPanel();
            const QWidget* own = pane ? pane->toolbar() : nullptr;
            toolbarShown.push_back(side->grab(toolbar).toImage() == previousToolbar ||
                                   (own && own->isVisible() &&
                                    QRect(own->mapTo(side, QPoint(0, 0)), own->size()) == toolbar));
            decryptingShown |= decryptingViewShown(h.window.get());
        };
        FrameRecorder recorder(h.window.get(), frame);
        const auto loaded = [&] {
            return screen.editorPanel()->noteId() == notes[0].id &&
                   screen.editorPanel()->view() == NoteEditorPanel::View::editor;
        };

        QTest::mouseClick(screen.tabBar(), Qt::LeftButton, {},
                          screen.tabBar()->tabRect(0).center());
        QCoreApplication::processEvents();
        frame();
        h.timers.advance(std::min(c.loadMs, NoteEditorPanel::kDecryptingViewDelayMs - 1));
        frame();
        if (c.decrypting) {
            // The store's answer waits for the event loop: the delay ends first.
            h.timers.advance(c.loadMs - (NoteEditorPanel::kDecryptingViewDelayMs - 1));
            EXPECT_FALSE(loaded());
            EXPECT_TRUE(decryptingViewShown(h.window.get()));
            recording = false;
        }
        ASSERT_TRUE(test::waitUntil([&] {
            h.timers.advance(0);
            frame();
            return loaded();
        }));
        h.settle([] { return true; });
        frame();
        EXPECT_FALSE(decryptingViewShown(h.window.get()));
        // Up to the note, or to the decrypting view of a slow load, no frame showed that view
        // and every one had a toolbar: the previous note's, then the note's own.
        EXPECT_FALSE(decryptingShown);
        if (!c.decrypting) {
            EXPECT_EQ(recorder.decryptingPaints, 0);
        }
        ASSERT_GE(toolbarShown.size(), 3u);
        EXPECT_EQ(std::count(toolbarShown.begin(), toolbarShown.end(), false), 0);
    }
}
