// The tab bar inside the workspace window: reorder drags, the tab menu, edge fades and the
// offset rules, driven by mouse and wheel events.
#include "fake_timer_source.h"
#include "features/notes/presentation/providers/workspace.h"
#include "features/notes/presentation/widgets/notes_list/editor_tab_bar.h"
#include "list_and_overlay/overlay_host.h"
#include "workspace_harness.h"

#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

using namespace varnel;
using varnel::test::WorkspaceHarness;

namespace {

// A mounted workspace with count notes opened one after another. ids[i] belongs to the tab that
// starts at index i, and tests name tabs by these first indexes even after the tabs have moved.
struct TabsFixture {
    WorkspaceHarness h;
    QStringList ids;

    explicit TabsFixture(int count, int width = 1200)
    {
        QList<NoteEntity> notes;
        for (int i = 0; i < count; ++i) {
            notes << h.note(QStringLiteral("Tab %1").arg(i));
            ids << notes.back().id;
        }
        h.mount(width, 700);
        for (const auto& note : notes) {
            Workspace(h.container()).openNote(note);
        }
        h.settle([] { return true; });
        // The scroll to the newest tab ends.
        h.advance(400);
        h.settle([] { return true; });
    }
    // Valid only while a note is open: the screen's tabBar() is null once the last tab is closed.
    EditorTabBar& bar() { return *h.screen->tabBar(); }
    // Reads the order from the workspace provider, not from the bar, so a reorder counts only when
    // it reached the shared state. Each note is given as its creation index: after tab 0 is
    // dropped on tab 2 of four, the list is 1, 2, 0, 3.
    QStringList order()
    {
        QStringList out;
        for (const auto& note : h.container().read(workspaceProvider).openNotes) {
            out << QString::number(ids.indexOf(note.id));
        }
        return out;
    }
    // Both points are taken before the press, while the tabs still stand in their places. The
    // press is held for 300 ms of the harness's time, after which the bar must report a drag. Over
    // the dragged tab's own place the drop target is -1.
    void drag(int from, int onto)
    {
        const QPoint start = bar().tabRect(from).center();
        const QPoint end = bar().tabRect(onto).center();
        QTest::mousePress(&bar(), Qt::LeftButton, {}, start);
        h.advance(300);
        ASSERT_TRUE(bar().isDragging());
        QTest::mouseMove(&bar(), end);
        EXPECT_EQ(bar().dropTargetIndex(), from == onto ? -1 : onto);
        QTest::mouseRelease(&bar(), Qt::LeftButton, {}, end);
        h.settle([] { return true; });
    }
    // Only the vertical angle is filled in, as from an ordinary mouse wheel. A negative delta
    // raises the offset, so -120 moves it from 0 to 120.
    void wheel(int delta)
    {
        const QPoint at = bar().rect().center();
        QWheelEvent event(at, bar().mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(&bar(), &event);
    }
};

} // namespace

TEST(EditorTabBarTest, ADraggedTabLandsExactlyOnItsTarget)
{
    // The dragged tab is taken out and put in at the target's old index. Right: 0 leaves 1, 2, 3
    // and goes in at index 2, giving 1, 2, 0, 3. Left: 3 leaves 0, 1, 2 and goes in at 1, giving
    // 0, 3, 1, 2.
    struct Case {
        const char* name;
        int from;
        int onto;
        QStringList order;
    } cases[] = {{"right", 0, 2, {"1", "2", "0", "3"}},
                 {"left", 3, 1, {"0", "3", "1", "2"}},
                 {"itself", 1, 1, {"0", "1", "2", "3"}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TabsFixture f(4);
        f.drag(c.from, c.onto);
        EXPECT_EQ(f.order(), c.order);
    }
}

TEST(EditorTabBarTest, TheLastTabsMenuHasNoCloseToTheRightAndCloseAllEmptiesTheBar)
{
    TabsFixture f(3);
    QTest::mouseClick(&f.bar(), Qt::RightButton, {}, f.bar().tabRect(2).center());
    EXPECT_EQ(f.h.menuLabels(), (QStringList{"Close", "Close all"}));
    f.h.chooseMenu(QStringLiteral("Close all"));
    EXPECT_TRUE(f.h.container().read(workspaceProvider).openNotes.isEmpty());
    EXPECT_EQ(f.h.container().read(workspaceProvider).activeNoteId, std::nullopt);
    EXPECT_EQ(f.h.screen->tabBar(), nullptr);
}

TEST(EditorTabBarTest, CloseToTheRightClosesOnlyTheLaterTabs)
{
    TabsFixture f(4);
    QTest::mouseClick(&f.bar(), Qt::RightButton, {}, f.bar().tabRect(1).center());
    EXPECT_EQ(f.h.menuLabels(), (QStringList{"Close", "Close to the right", "Close all"}));
    f.h.chooseMenu(QStringLiteral("Close to the right"));
    EXPECT_EQ(f.order(), (QStringList{"0", "1"}));
    // A tab's close button closes that tab; a tap selects.
    QTest::mouseClick(&f.bar(), Qt::LeftButton, {}, f.bar().tabRect(0).center());
    f.h.settle([] { return true; });
    EXPECT_EQ(f.h.container().read(workspaceProvider).activeNoteId, f.ids[0]);
    QTest::mouseClick(&f.bar(), Qt::LeftButton, {}, f.bar().closeButtonRect(1).center());
    EXPECT_EQ(f.order(), QStringList{"0"});
}

TEST(EditorTabBarTest, EdgesFadeOnlyWhereTabsAreHidden)
{
    {
        // Three tabs (600) in a 700-wide strip fit: neither end fades.
        TabsFixture f(3, 400 + 4 + 700);
        // 1104 - 404 = 700 for the strip. If the layout around it changes, this assertion fails
        // before the fade checks can mislead.
        ASSERT_EQ(f.bar().width(), 700);
        EXPECT_FALSE(f.bar().fadesShown());
    }
    TabsFixture f(10, 400 + 4 + 700);
    // Opening the notes left the bar scrolled to the newest tab, so the offset is put back to the
    // start first.
    f.bar().setOffset(0);
    f.h.settle([] { return true; });
    EXPECT_FALSE(f.bar().leftFade());
    EXPECT_TRUE(f.bar().rightFade());
    f.h.shoot(QStringLiteral("tabs_faded"));
    // A wheel turn scrolls sideways and never past either end.
    f.wheel(-120);
    EXPECT_EQ(f.bar().offset(), 120);
    EXPECT_TRUE(f.bar().leftFade());
    f.wheel(-100000);
    EXPECT_EQ(f.bar().offset(), f.bar().maxOffset());
    EXPECT_TRUE(f.bar().leftFade());
    EXPECT_FALSE(f.bar().rightFade());
    f.wheel(100000);
    EXPECT_EQ(f.bar().offset(), 0);
}

TEST(EditorTabBarTest, AnOffsetPastTheEndAfterClosingJumpsToTheStart)
{
    TabsFixture f(10, 400 + 4 + 700);
    f.bar().setOffset(f.bar().maxOffset());
    f.h.settle([] { return true; });
    ASSERT_GT(f.bar().offset(), 600);
    // Six of ten tabs go. The four left take 800 at 200 each, 100 more than the strip, so an
    // offset above 600 is now past the end. The bar goes back to 0 and not to the new maximum,
    // which is why the right edge still fades.
    for (int i = 9; i >= 4; --i) {
        Workspace(f.h.container()).closeNote(f.ids[i]);
    }
    f.h.settle([] { return true; });
    EXPECT_EQ(f.bar().offset(), 0);
    EXPECT_FALSE(f.bar().leftFade());
    EXPECT_TRUE(f.bar().rightFade());
}

// Choosing a tab may set new tabs before the choice is done with (the workspace answers at once):
// the chosen id stays the chosen note's for the whole choice.
TEST(EditorTabBarTest, AKeyboardChoiceThatResetsTheTabsKeepsItsNoteId)
{
    scrivlet::test::FakeTimerSource timers;
    const auto tabs = [](const QString& suffix) {
        QList<NoteEntity> notes;
        for (int i = 0; i < 3; ++i) {
            notes << NoteEntity{.id = QStringLiteral("note-%1-%2").arg(i).arg(suffix),
                                .title = QStringLiteral("Tab %1").arg(i)};
        }
        return notes;
    };
    // The callback needs the bar and the bar's constructor needs the callback, so the pointer is
    // filled in after construction, before a key is sent.
    EditorTabBar* bar = nullptr;
    QStringList chosen;
    EditorTabBarCallbacks callbacks;
    // noteId is a reference, possibly into the tab list that setTabs() replaces. It is recorded
    // after that call, so an id that changed under the callback would show up as something other
    // than note-1-before.
    callbacks.onTabSelected = [&](const QString& noteId) {
        bar->setTabs(tabs(QStringLiteral("after")), std::nullopt);
        chosen << noteId;
    };
    EditorTabBar tabBar(timers, std::move(callbacks));
    bar = &tabBar;
    tabBar.resize(800, EditorTabBar::kHeight);
    tabBar.setTabs(tabs(QStringLiteral("before")), std::nullopt);
    tabBar.show();
    tabBar.setFocus();
    QTest::keyClick(&tabBar, Qt::Key_Right);
    QTest::keyClick(&tabBar, Qt::Key_Return);
    EXPECT_EQ(chosen, QStringList{"note-1-before"});
}
