// The notes tree through its real list widget: order, counts, dates, search, the cursor and its
// keys, menus, inline rename, deletion and drag and drop.
#include "core/crypto/wiped_bytes.h"
#include "core/storage/sql/database.h"
#include "core/theme/app_colors_context.h"
#include "core/widgets/confirm_dialog.h"
#include "features/notes/data/note_repository.h"
#include "features/notes/presentation/providers/note_title_cache.h"
#include "features/notes/presentation/providers/notes_tree_rows.h"
#include "features/notes/presentation/providers/workspace.h"
#include "list_and_overlay/overlay_host.h"
#include "process_memory.h"
#include "workspace_harness.h"

#include "core/widgets/app_button.h"

#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <map>

using namespace varnel;
using varnel::test::await;
using varnel::test::makeUniqueText;
using varnel::test::processMemoryHolds;
using varnel::test::UniqueText;
using varnel::test::VaultFixture;
using varnel::test::WarningCapture;
using varnel::test::WorkspaceHarness;

// A time less than a day old is shown as a clock time, one to six whole days as a day count, and
// seven or more as day/month. No update time gives an empty text.
TEST(NotesTreeDateTest, DaysAreCountedWholeFromTheUpdateTime)
{
    // The reference time is fixed, so each expected text follows from a plain difference. 11 March
    // 11:00 is 23 hours back and still shows its clock time although the date differs. 11 March
    // 09:00 is 25 hours back, which makes one whole day.
    const QDateTime now(QDate(2025, 3, 12), QTime(10, 0), Qt::LocalTime);
    // Seven days is the edge: six days back still reads "6d ago", while exactly seven, 5 March
    // 10:00, turns into "5/3", with neither number padded. A time two days ahead counts as minus
    // two days, stays below seven and so reads "-2d ago".
    struct Case {
        const char* name;
        std::optional<QDateTime> updated;
        QString expected;
    } cases[] = {
        {"none", std::nullopt, ""},
        {"23 hours", QDateTime(QDate(2025, 3, 11), QTime(11, 0)), "11:00"},
        {"padded", QDateTime(QDate(2025, 3, 12), QTime(9, 5)), "09:05"},
        {"25 hours", QDateTime(QDate(2025, 3, 11), QTime(9, 0)), "1d ago"},
        {"six days", now.addDays(-6), "6d ago"},
        {"seven days", QDateTime(QDate(2025, 3, 5), QTime(10, 0)), "5/3"},
        {"ahead", now.addDays(2), "-2d ago"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(formatTreeDate(c.updated, now), c.expected);
    }
}

// Covers both ends of loading: a vault with nothing in it ends on the empty text rather than on a
// spinner, and a reload over rows that are already shown keeps them in view.
TEST(NotesTreeTest, AnEmptyVaultSaysSoAndLaterReloadsNeverShowTheSpinner)
{
    WorkspaceHarness h;
    h.mount();
    EXPECT_FALSE(h.tree().isLoading());
    EXPECT_EQ(h.list().rowCount(), 0);
    EXPECT_EQ(h.list().emptyText(), "No notes or folders");
    h.shoot(QStringLiteral("tree_empty"));
    // Counts the change notices that arrive while the tree says it is loading. Looking at
    // isLoading() after a reload would miss a spinner that came and went in between.
    int loadingSeen = 0;
    QObject::connect(&h.tree(), &NotesListPanelState::changed, h.window.get(),
                     [&] { loadingSeen += h.tree().isLoading() ? 1 : 0; });
    h.note(QStringLiteral("One"));
    h.reload();
    // The vault was empty again before this load, so the spinner may show; with rows it never does.
    loadingSeen = 0;
    // One row is on show by now, so this reload must not send a single notice with the loading
    // state set.
    h.reload();
    EXPECT_EQ(loadingSeen, 0);
    EXPECT_EQ(h.rows(), QStringList{"One"});
}

TEST(NotesTreeTest, RowsOrderPinnedFirstSubFoldersFirstAndCountWholeSubtrees)
{
    WorkspaceHarness h;
    // B lies inside A, and the third argument of note() is the note's age in minutes, so the
    // expected order can be read off these calls: in B, the note of 3 minutes stands above the one
    // of 5.
    const auto a = h.folder(QStringLiteral("A"));
    const auto b = h.folder(QStringLiteral("B"), a.id);
    h.note(QStringLiteral("in B one"), b.id, 5);
    h.note(QStringLiteral("in B two"), b.id, 3);
    h.note(QStringLiteral("in A"), a.id, 1);
    h.note(QStringLiteral("fresh"), std::nullopt, 1);
    const auto pinned = h.note(QStringLiteral("pinned old"), std::nullopt, 60);
    await(h.store.repo->togglePinned(pinned));
    // The pin stamps a new time: put it back an hour so that the order rests on the pin.
    auto stored = await(h.store.repo->getNoteById(pinned.id)).value();
    // A save takes its time from this clock, so the clock goes back 60 minutes for the one
    // updateNote and then forward again. The pinned note ends up an hour old against the one
    // minute of "fresh", and without the pin it would come last.
    h.clock.advanceMs(-60LL * 60 * 1000);
    await(h.store.repo->updateNote(stored));
    h.clock.advanceMs(60LL * 60 * 1000);
    h.mount();
    // Collapsed: root folders, then root notes, pinned first.
    EXPECT_EQ(h.rows(), (QStringList{"[A]", "pinned old", "fresh"}));
    const auto& rows = h.tree().rows();
    // A counts its own note and the two in B, 1 + 2 = 3, although both folders are still
    // collapsed.
    EXPECT_EQ(rows[0].count, 3);
    // A has to open first, because B has no row to click while its parent is collapsed.
    h.clickRow(a.id);
    h.clickRow(b.id);
    // Folders are written in brackets, with two spaces for each level. B stands above "in A"
    // although that note is newer than both notes in B, so folders go before notes within a level
    // too.
    EXPECT_EQ(h.rows(), (QStringList{"[A]", "  [B]", "    in B two", "    in B one", "  in A",
                                     "pinned old", "fresh"}));
    // The rows are asked for again after the clicks: index 1 is B only now that A is open, and it
    // counts its own two notes.
    EXPECT_EQ(h.tree().rows()[1].count, 2);
    // The heading shows only during a drag over the background.
    EXPECT_FALSE(h.rows().contains("NO FOLDER"));
    h.shoot(QStringLiteral("tree_rows"));
}

// After one note is saved, its row is moved without building the tree again. The two ways of
// ordering must agree, so the patched rows are compared with those of a full reload at the end.
TEST(NotesTreeTest, ASaveMovesOnlyItsOwnRowToWhereAReloadWouldPutIt)
{
    WorkspaceHarness h;
    const auto a = h.folder(QStringLiteral("A"));
    std::map<QString, QString> ids;
    for (const auto& [title, minutesAgo] :
         {std::pair{"a1", 30}, {"a2", 20}, {"a3", 10}, {"r1", 40}, {"r2", 15}}) {
        // The first letter of the title decides the place: "a1" to "a3" go into folder A, "r1" and
        // "r2" to the root. This gives two separate levels, and a save in one must leave the other
        // as it was.
        const auto folder = title[0] == 'a' ? std::optional(a.id) : std::nullopt;
        ids[title] = h.note(QString::fromLatin1(title), folder, minutesAgo).id;
    }
    const auto pinned = h.note(QStringLiteral("pinned"), std::nullopt, 60);
    await(h.store.repo->togglePinned(pinned));
    h.mount();
    h.clickRow(a.id);
    ASSERT_EQ(h.rows(), (QStringList{"[A]", "  a3", "  a2", "  a1", "pinned", "r2", "r1"}));
    // Read after the folder was opened, so that only a build caused by the saves below could
    // change the number.
    const int builds = h.tree().treeBuildCount();

    // The steps build on each other: every expected list starts from the order the step before it
    // left behind, so they can't be reordered or run alone.
    struct Case {
        const char* saved;
        QStringList rows;
    } cases[] = {
        {"a1", {"[A]", "  a1", "  a3", "  a2", "pinned", "r2", "r1"}},
        // The pin keeps its note above one saved later.
        {"r1", {"[A]", "  a1", "  a3", "  a2", "pinned", "r1", "r2"}},
        {"a3", {"[A]", "  a3", "  a1", "  a2", "pinned", "r1", "r2"}},
        // Already first in its level.
        {"a3", {"[A]", "  a3", "  a1", "  a2", "pinned", "r1", "r2"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.saved);
        // A minute passes before every save, so the saved note is strictly the newest one in its
        // level. With equal times the expected place would not be settled.
        h.clock.advanceMs(60 * 1000);
        const QString& id = ids[QString::fromLatin1(c.saved)];
        // The note is written back just as it was read. Its new update time is then the sole
        // reason for its row to move.
        await(h.store.repo->updateNote(await(h.store.repo->getNoteById(id)).value()));
        await(h.tree().updateSingleNote(id));
        EXPECT_EQ(h.rows(), c.rows);
    }
    EXPECT_EQ(h.tree().treeBuildCount(), builds);
    // The build count was compared before this point, so nothing the reload does can enter into
    // it.
    const QStringList patched = h.rows();
    h.reload();
    EXPECT_EQ(h.rows(), patched);
}

// Opening or closing a folder puts in or takes out its rows in the list already shown. After every
// step the result is compared with a whole build, which would reveal a row left behind, misplaced
// or carrying stale data.
TEST(NotesTreeTest, ExpandingOrCollapsingAFolderChangesOnlyItsOwnRows)
{
    WorkspaceHarness h;
    const auto a = h.folder(QStringLiteral("A"));
    const auto b = h.folder(QStringLiteral("B"), a.id);
    const auto c = h.folder(QStringLiteral("C"));
    h.note(QStringLiteral("in B"), b.id, 3);
    h.note(QStringLiteral("in A"), a.id, 2);
    h.note(QStringLiteral("in C"), c.id, 4);
    h.note(QStringLiteral("root"), std::nullopt, 1);
    h.mount();
    ASSERT_EQ(h.rows(), (QStringList{"[A]", "[C]", "root"}));
    const int builds = h.tree().treeBuildCount();
    // Toggles a folder by a real click on its chevron. The assertion leaves this lambda alone and
    // not the test, so a folder without a row fails here and the step still goes on to its row
    // comparison.
    const auto clickChevron = [&](const QString& folderId) {
        const int row = h.list().rowOf(folderId);
        ASSERT_GE(row, 0);
        QTest::mouseClick(&h.list(), Qt::LeftButton, {}, h.list().chevronRect(row).center());
        h.settle([] { return true; });
    };
    // The rows a whole build of the same tree makes with the same folders open.
    const auto builtAfresh = [&] {
        // The map takes the open state of each folder from the live tree, hidden folders included.
        // A sub-folder left open inside a closed parent therefore goes into the fresh build as
        // open.
        QMap<QString, bool> expanded;
        for (const auto& folder : h.tree().folders()) {
            expanded[folder.id] = h.tree().isExpanded(folder.id);
        }
        return h.tree().tree().rows(expanded, false);
    };

    // These steps run in order on one tree. In the third, A closes while B is still open; in the
    // fourth, A opens again and B's note is back without a click on B, so closing a parent must
    // not reset its sub-folders.
    struct Case {
        const char* name;
        QString folderId;
        QStringList rows;
    } cases[] = {
        {"a root folder opens", a.id, {"[A]", "  [B]", "  in A", "[C]", "root"}},
        {"a sub-folder opens", b.id, {"[A]", "  [B]", "    in B", "  in A", "[C]", "root"}},
        {"the root folder closes with it", a.id, {"[A]", "[C]", "root"}},
        {"reopened, the open sub-folder shows again",
         a.id,
         {"[A]", "  [B]", "    in B", "  in A", "[C]", "root"}},
        {"the last folder opens above the root notes",
         c.id,
         {"[A]", "  [B]", "    in B", "  in A", "[C]", "  in C", "root"}},
        {"a sub-folder closes, its parent's notes stay",
         b.id,
         {"[A]", "  [B]", "  in A", "[C]", "  in C", "root"}},
    };
    for (const auto& step : cases) {
        SCOPED_TRACE(step.name);
        clickChevron(step.folderId);
        EXPECT_EQ(h.rows(), step.rows);
        // The line above compares the text form; this one compares the row objects, so it also
        // covers what the text leaves out, such as a folder's count.
        EXPECT_EQ(h.tree().rows(), builtAfresh());
    }
    // Nothing was sorted again; a reload draws the same rows.
    EXPECT_EQ(h.tree().treeBuildCount(), builds);
    const QStringList shown = h.rows();
    h.reload();
    EXPECT_EQ(h.rows(), shown);
}

// A search starts 300 ms after the last change to the field, and each change starts that wait
// again. Time passes here by h.advance(), so the test can stop one millisecond short of it.
TEST(NotesTreeTest, SearchIsDebouncedNewestWinsAndCountsItsResults)
{
    WorkspaceHarness h;
    h.note(QStringLiteral("apple pie"));
    h.note(QStringLiteral("apple tart"));
    h.note(QStringLiteral("banana"));
    auto& screen = h.mount();
    auto* field = screen.searchField();
    QTest::keyClick(field, Qt::Key_P);
    h.settle([] { return true; });
    h.advance(100);
    QTest::keyClick(field, Qt::Key_L);
    h.settle([] { return true; });
    // It is now 399 ms since "p" but 299 ms since "l". Had the second key not restarted the wait,
    // a search for "p" alone would have begun at 300 ms and the count would not be zero.
    h.advance(299);
    EXPECT_EQ(h.tree().searchCount(), 0);
    // The condition itself moves the clock: its first check brings the wait to the full 300 ms,
    // and any further check adds one more while the search finishes.
    ASSERT_TRUE(h.settle([&] {
        h.advance(1);
        return h.tree().isSearching();
    }));
    // One search for two keys: "p" by itself was not looked up.
    EXPECT_EQ(h.tree().searchCount(), 1);
    // "pl" sits in the middle of "apple", so both apple notes are found by a part of a word and
    // "banana" is not.
    EXPECT_EQ(h.tree().searchQuery(), "pl");
    EXPECT_EQ(screen.visibleTree()->banner()->text(), "Found 2 results");
    h.shoot(QStringLiteral("tree_search"));

    // A query of two spaces finds all three notes, while searchQuery() still gives the spaces back
    // as typed; the wait below relies on that. The banner uses the singular for exactly one
    // result.
    struct Case {
        const char* name;
        QString query;
        QString banner;
    } cases[] = {{"one", "banana", "Found 1 result"},
                 {"spaces list all", "  ", "Found 3 results"},
                 {"none", "cherry", "Found 0 results"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        field->setText(c.query);
        h.settle([] { return true; });
        h.advance(300);
        ASSERT_TRUE(h.settle([&] { return h.tree().searchQuery() == c.query; }));
        EXPECT_EQ(screen.visibleTree()->banner()->text(), c.banner);
    }
    // The last query, "cherry", is still in force here. An empty search has its own text,
    // different from that of an empty vault.
    EXPECT_EQ(h.list().rowCount(), 0);
    EXPECT_EQ(h.list().emptyText(), "No matching notes found");

    // Clearing returns to the tree at once, without the wait.
    field->clear();
    h.settle([] { return true; });
    EXPECT_FALSE(h.tree().isSearching());
    EXPECT_EQ(h.list().rowCount(), 3);
}

// Typed into the search field: the search finds the words a note shows, not the keys and values
// of its stored document.
TEST(NotesTreeTest, SearchFindsWhatNotesShowNotTheirStoredDocument)
{
    WorkspaceHarness h;
    // The shown text is just "hello". The words "document", "children", "delta", "attributes" and
    // "bold" are in the stored form as keys, and a search for them must not lead to this note.
    const auto styled = await(h.store.repo->createNote(
        QStringLiteral("Styled"),
        QStringLiteral(R"({"document":{"type":"page","children":[{"type":"paragraph","data":)"
                       R"({"delta":[{"insert":"hello","attributes":{"bold":true}}]}}]}})")));
    // "insert" is a key in both stored documents, but a visible word only here, in "insert coin".
    // A search over the raw text would find two notes; the expected result is this one.
    const auto listed = await(h.store.repo->createNote(
        QStringLiteral("Listed"),
        QStringLiteral(R"({"document":{"type":"page","children":[{"type":"bulleted_list",)"
                       R"("data":{"delta":[{"insert":"insert coin"}]}}]}})")));
    h.note(QStringLiteral("Blank"));
    auto& screen = h.mount();
    auto* field = screen.searchField();
    struct Case {
        const char* query;
        QString banner;
        QStringList rows;
    } cases[] = {
        {"delta", "Found 0 results", {}},          {"children", "Found 0 results", {}},
        {"bold", "Found 0 results", {}},           {"bulleted", "Found 0 results", {}},
        {"insert", "Found 1 result", {listed.id}}, {"hello", "Found 1 result", {styled.id}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        // keyClicks adds to what the field holds, so without this the second query would become
        // "deltachildren".
        field->clear();
        h.settle([] { return true; });
        QTest::keyClicks(field, QString::fromUtf8(c.query));
        h.settle([] { return true; });
        h.advance(300);
        ASSERT_TRUE(h.settle([&] { return h.tree().searchQuery() == c.query; }));
        EXPECT_EQ(screen.visibleTree()->banner()->text(), c.banner);
        // Just the presence of the expected notes is checked here; the banner above has already
        // fixed how many there are. For the queries with no result the loop has nothing to do.
        for (const QString& id : c.rows) {
            EXPECT_GE(h.list().rowOf(id), 0);
        }
    }
}

// The note lies two collapsed folders deep, so the tree has no row for it until both A and B are
// open. Only the search list can reach it at first.
TEST(NotesTreeTest, PickingAResultInACollapsedFolderExpandsItsChainForTheTree)
{
    WorkspaceHarness h;
    const auto a = h.folder(QStringLiteral("A"));
    const auto b = h.folder(QStringLiteral("B"), a.id);
    const auto deep = h.note(QStringLiteral("deep note"), b.id);
    auto& screen = h.mount();
    screen.searchField()->setText(QStringLiteral("deep"));
    h.settle([] { return true; });
    h.advance(300);
    ASSERT_TRUE(h.settle([&] { return h.tree().isSearching(); }));
    h.clickRow(deep.id);
    EXPECT_EQ(h.container().read(workspaceProvider).activeNoteId, deep.id);
    // Picking a result opens the note but does not end the search, so the user can go on to the
    // next result.
    EXPECT_TRUE(h.tree().isSearching());
    screen.searchField()->clear();
    h.settle([] { return true; });
    // Neither folder was clicked. The note has a row in the tree only if picking it opened A and B
    // as well.
    EXPECT_GE(h.list().rowOf(deep.id), 0);
}

// The cursor and the open note are two different things: arrows move the first, Enter changes the
// second. The tree's selection and the workspace's active note are therefore checked separately.
TEST(NotesTreeTest, ArrowsMoveTheCursorWithoutOpeningAndEnterOrSpaceAct)
{
    WorkspaceHarness h;
    const auto a = h.folder(QStringLiteral("A"));
    const auto b = h.folder(QStringLiteral("B"), a.id);
    h.folder(QStringLiteral("C"), b.id);
    const auto note = h.note(QStringLiteral("root note"));
    h.mount();
    h.list().setFocus();
    // With no cursor yet, Up starts from the end and lands on the last row.
    h.pressKey(Qt::Key_Up);
    EXPECT_EQ(h.tree().selectedNoteId(), note.id);
    // On the last row Down stays where it is and does not wrap round to the top.
    h.pressKey(Qt::Key_Down);
    EXPECT_EQ(h.tree().selectedNoteId(), note.id);
    EXPECT_EQ(h.container().read(workspaceProvider).activeNoteId, std::nullopt);
    h.pressKey(Qt::Key_Up);
    EXPECT_EQ(h.tree().activeFolderId(), a.id);
    // Unlike a note, a folder becomes the workspace's active one as soon as the cursor reaches it,
    // without Enter.
    EXPECT_EQ(h.container().read(workspaceProvider).activeFolderId, a.id);
    // Space on a folder opens its whole subtree, and closes it again.
    h.pressKey(Qt::Key_Space);
    EXPECT_EQ(h.rows(), (QStringList{"[A]", "  [B]", "    [C]", "root note"}));
    h.pressKey(Qt::Key_Space);
    EXPECT_EQ(h.rows(), (QStringList{"[A]", "root note"}));
    // Enter then opens the folder alone.
    h.pressKey(Qt::Key_Return);
    // C is not shown, so B is closed. The second Space must therefore have closed the whole
    // subtree and not just hidden it behind A, or B would have come back open.
    EXPECT_EQ(h.rows(), (QStringList{"[A]", "  [B]", "root note"}));
    // The cursor is on A, and B now lies between it and the note, so it takes two steps.
    h.pressKey(Qt::Key_Down);
    h.pressKey(Qt::Key_Down);
    EXPECT_EQ(h.tree().selectedNoteId(), note.id);
    h.pressKey(Qt::Key_Return);
    EXPECT_EQ(h.container().read(workspaceProvider).activeNoteId, note.id);
}

// The two ways to delete differ on purpose in this test: the menu entry acts with no dialog, while
// the key asks, and cancelling that dialog keeps the note.
TEST(NotesTreeTest, NoteMenuDeletesAtOnceWhileTheDeleteKeyAsksFirst)
{
    WorkspaceHarness h;
    const auto first = h.note(QStringLiteral("first"));
    const auto second = h.note(QStringLiteral("second"));
    auto& screen = h.mount();
    // The first note is opened so that its deletion has a tab to close; with nothing open, the
    // check on openNotes would prove nothing.
    screen._handleNoteSelected(first, false);
    h.clickRow(first.id, Qt::RightButton);
    EXPECT_EQ(h.menuLabels(), (QStringList{"Pin to top", "Rename", "Share note", "Delete"}));
    h.shoot(QStringLiteral("tree_note_menu"));
    h.chooseMenu(QStringLiteral("Delete"));
    ASSERT_TRUE(h.settle([&] { return h.tree().notes().size() == 1; }));
    // The window closed its tab.
    EXPECT_TRUE(h.container().read(workspaceProvider).openNotes.isEmpty());

    h.clickRow(second.id);
    h.pressKey(Qt::Key_Delete);
    auto* dialog = h.confirmDialog();
    ASSERT_NE(dialog, nullptr);
    h.shoot(QStringLiteral("tree_delete_confirm"));
    QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
    h.settle([] { return true; });
    EXPECT_EQ(h.tree().notes().size(), 1u);
    // No row is clicked again, so cancelling must have left the cursor on the same note.
    h.pressKey(Qt::Key_Delete);
    // Each key press is answered by its own dialog, so the pointer is fetched anew rather than
    // kept from the cancelled one.
    dialog = h.confirmDialog();
    ASSERT_NE(dialog, nullptr);
    QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
    ASSERT_TRUE(h.settle([&] { return h.tree().notes().empty(); }));
}

// A conflict blocks renaming and deleting both in the menu, where the entries are disabled, and in
// the actions themselves, which answer with a message. Pinning stays possible.
TEST(NotesTreeTest, ConflictedItemsRefuseRenameAndDeleteWithTheirMessages)
{
    WorkspaceHarness h;
    const auto folder = h.folder(QStringLiteral("Shared"));
    const auto note = h.note(QStringLiteral("clash"));
    // The states are set before the tree is mounted, so its first load already reads them.
    await(h.store.repo->setNoteConflictState(note.id, 1));
    await(h.store.repo->setFolderConflictState(folder.id, 2));
    h.mount();
    h.clickRow(note.id, Qt::RightButton);
    EXPECT_FALSE(h.menuEntryEnabled(QStringLiteral("Rename")));
    EXPECT_FALSE(h.menuEntryEnabled(QStringLiteral("Delete")));
    EXPECT_TRUE(h.menuEntryEnabled(QStringLiteral("Pin to top")));
    // Closes the menu, so that it isn't still on top when the later steps use the list and its
    // keys.
    QTest::keyClick(scrivlet::OverlayHost::find(h.window.get())->topEntry(), Qt::Key_Escape);
    h.settle([] { return true; });

    // Called directly because the disabled menu entry can't be chosen. This shows that the rename
    // refuses by itself, whatever led to it.
    h.tree()._renameNote(*h.tree().findNote(note.id));
    h.settle([] { return true; });
    EXPECT_EQ(h.lastMessage(), "Resolve the conflict before renaming this note.");
    EXPECT_FALSE(h.list().renameField()->isVisible());

    // Delete on a conflicted folder refuses without asking.
    h.list().setFocus();
    // The note is the lower of the two rows and the folder the upper, so two steps up end on the
    // folder. The assertion below makes sure of it before Delete is pressed.
    h.pressKey(Qt::Key_Up);
    h.pressKey(Qt::Key_Up);
    ASSERT_EQ(h.tree().activeFolderId(), folder.id);
    h.pressKey(Qt::Key_Delete);
    EXPECT_EQ(h.lastMessage(), "Resolve the conflict before deleting this item.");
    EXPECT_EQ(h.confirmDialog(), nullptr);
}

namespace {

/// Opens the tree's inline rename on `noteId` from the keyboard (F2 on its row).
bool startRenaming(WorkspaceHarness& h, const QString& noteId)
{
    h.list().setFocus();
    // F2 acts on the row under the cursor, so the cursor is put on the note first and the list
    // holds the focus when the key arrives.
    h.tree().updateActiveFolderForNote(noteId);
    h.pressKey(Qt::Key_F2);
    // The result is false when the field did not get the focus. Callers must check it, since text
    // set afterwards would belong to no rename.
    return h.settle([&] { return h.list().renameField()->hasFocus(); });
}

} // namespace

// Follows the ways a rename can end. Enter and a press outside save, Escape drops the text, and a
// name that is empty, blank or the same as before writes nothing at all.
TEST(NotesTreeTest, RenameSavesOnEnterOrAPressOutsideAndNothingWhenEmptyUnchangedOrCancelled)
{
    WorkspaceHarness h;
    const auto note = h.note(QStringLiteral("Draft"));
    const auto folder = h.folder(QStringLiteral("Box"));
    h.mount();
    const auto startRename = [&] { EXPECT_TRUE(startRenaming(h, note.id)); };
    // A name of spaces alone counts as empty, so the old title stays in both of the first two
    // cases.
    struct Case {
        const char* name;
        QString typed;
        QString expected;
    } cases[] = {
        {"empty", "", "Draft"}, {"spaces", "   ", "Draft"}, {"unchanged", "Draft", "Draft"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        startRename();
        const auto before = await(h.store.repo->getNoteById(note.id))->updatedAt;
        h.list().renameField()->setText(c.typed);
        QTest::keyClick(h.list().renameField(), Qt::Key_Return);
        h.settle([] { return true; });
        const auto after = await(h.store.repo->getNoteById(note.id)).value();
        EXPECT_EQ(after.title, c.expected);
        // The title can't tell an unchanged name that was saved from one that was not, so the
        // update time is compared as well. A needless write would also move the note up in its
        // level.
        EXPECT_EQ(after.updatedAt, before);
        // The focus goes back to the list, so the arrow keys work on without a click.
        EXPECT_TRUE(h.list().hasFocus());
    }
    startRename();
    h.list().renameField()->setText(QStringLiteral("Discarded"));
    QTest::keyClick(h.list().renameField(), Qt::Key_Escape);
    h.settle([] { return true; });
    EXPECT_EQ(await(h.store.repo->getNoteById(note.id))->title, "Draft");

    startRename();
    h.list().renameField()->setText(QStringLiteral("Final"));
    h.shoot(QStringLiteral("tree_rename"));
    // A press elsewhere in the window commits.
    QTest::mouseClick(h.screen->searchField(), Qt::LeftButton);
    // The tree's own copy is waited for first and the store read after it, so the new title must
    // have reached both.
    ASSERT_TRUE(h.settle([&] { return h.tree().findNote(note.id)->title == "Final"; }));
    EXPECT_EQ(await(h.store.repo->getNoteById(note.id))->title, "Final");

    // A folder through its menu.
    h.clickRow(folder.id, Qt::RightButton);
    h.chooseMenu(QStringLiteral("Rename"));
    ASSERT_TRUE(h.settle([&] { return h.list().renameField()->hasFocus(); }));
    h.list().renameField()->setText(QStringLiteral("Crate"));
    QTest::keyClick(h.list().renameField(), Qt::Key_Return);
    ASSERT_TRUE(h.settle([&] { return h.tree().findFolder(folder.id)->name == "Crate"; }));
}

// The parent starts collapsed and empty. Creating a folder in it has to open it too, or the rename
// field would have no row to stand on.
TEST(NotesTreeTest, NewSubfolderAppearsInsideItsExpandedParentUnderRename)
{
    WorkspaceHarness h;
    const auto top = h.folder(QStringLiteral("Top"));
    h.mount();
    h.clickRow(top.id, Qt::RightButton);
    h.chooseMenu(QStringLiteral("New Subfolder"));
    ASSERT_TRUE(h.settle([&] { return h.list().renameField()->hasFocus(); }));
    EXPECT_EQ(h.rows(), (QStringList{"[Top]", "  [New Folder]"}));
    // The whole default name is selected, so the first key typed replaces it.
    EXPECT_EQ(h.list().renameField()->selectedText(), "New Folder");
}

TEST(NotesTreeTest, DeletingAFolderKeepsItsSubFoldersVisibleUnderItsParent)
{
    WorkspaceHarness h;
    const auto top = h.folder(QStringLiteral("Top"));
    const auto middle = h.folder(QStringLiteral("Middle"), top.id);
    h.folder(QStringLiteral("Leaf"), middle.id);
    h.note(QStringLiteral("kept"), middle.id);
    h.mount();
    // Opens Top, so that Middle has a row for the right click.
    h.clickRow(top.id);
    h.clickRow(middle.id, Qt::RightButton);
    h.chooseMenu(QStringLiteral("Delete Folder"));
    auto* dialog = h.confirmDialog();
    ASSERT_NE(dialog, nullptr);
    QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
    // Three folders become two: Middle alone is deleted, and Leaf inside it lives on.
    ASSERT_TRUE(h.settle([&] { return h.tree().folders().size() == 2; }));
    // The note went to the root; the sub-folder to the deleted folder's parent.
    EXPECT_EQ(h.rows(), (QStringList{"[Top]", "  [Leaf]", "kept"}));
}

// Each possible target under the pointer may accept or refuse, and a refusal passes the drop
// outwards: from the row's folder to its parent and at last to the background, which stands for
// the root.
TEST(NotesTreeTest, DragsMoveNotesAndFoldersWhereTheInnermostAcceptingTargetSays)
{
    WorkspaceHarness h;
    const auto a = h.folder(QStringLiteral("A"));
    const auto b = h.folder(QStringLiteral("B"), a.id);
    const auto inA = h.note(QStringLiteral("in A"), a.id, 10);
    h.note(QStringLiteral("root"), std::nullopt, 5);
    h.mount();
    h.clickRow(a.id);
    ASSERT_EQ(h.rows(), (QStringList{"[A]", "  [B]", "  in A", "root"}));

    // A note onto its own folder: nothing changes, not even its time.
    const auto before = await(h.store.repo->getNoteById(inA.id))->updatedAt;
    h.dragRow(inA.id, h.list().rowRect(h.list().rowOf(a.id)).center());
    EXPECT_EQ(await(h.store.repo->getNoteById(inA.id))->updatedAt, before);

    // Onto the background: to the root, first among the unpinned notes.
    const int last = h.list().rowCount();
    // Row numbers start at zero, so rowRect(last) is the place just after the last row. With four
    // rows that is index 4, and 40 pixels further down there is only background.
    const QPoint below = h.list().rowRect(last).center() + QPoint(0, 40);
    const int row = h.list().rowOf(inA.id);
    const QPoint from = h.list().rowRect(row).center();
    QTest::mousePress(&h.list(), Qt::LeftButton, {}, from);
    // Holding the button still for 300 ms starts the drag, so the list is dragging before the
    // pointer has moved at all.
    h.advance(300);
    ASSERT_TRUE(h.list().isDragging());
    QTest::mouseMove(&h.list(), below);
    EXPECT_TRUE(h.tree().noFolderHeadingVisible());
    EXPECT_TRUE(h.rows().contains("NO FOLDER"));
    h.shoot(QStringLiteral("tree_drag"));
    QTest::mouseRelease(&h.list(), Qt::LeftButton, {}, below);
    ASSERT_TRUE(h.settle([&] { return !h.tree().findNote(inA.id)->folderId; }));
    // The note was 10 minutes old and "root" 5, so it would have come second by its old time. A
    // real move stamps a new time, unlike the drop onto its own folder above.
    EXPECT_EQ(h.rows(), (QStringList{"[A]", "  [B]", "in A", "root"}));
    EXPECT_FALSE(h.rows().contains("NO FOLDER"));

    // A folder onto its own descendant is refused there; its parent takes it and nothing moves.
    EXPECT_EQ(h.tree().dropTargetAt(h.list().rowOf(b.id), a.id, true).kind,
              NotesListPanelState::DropTarget::Kind::none);
    // The same row gives another answer for another dragged item. B can't go into itself, so A,
    // its present parent, is the target, and dropping it there changes nothing.
    EXPECT_EQ(h.tree().dropTargetAt(h.list().rowOf(b.id), b.id, true).folderId, a.id);
    // A root note over a root row is refused by the background.
    EXPECT_EQ(h.tree().dropTargetAt(h.list().rowOf(inA.id), inA.id, false).kind,
              NotesListPanelState::DropTarget::Kind::none);
}

// The two seconds must be spent on the folder in one piece. The test stops 1 ms short, leaves,
// returns and waits the whole time again.
TEST(NotesTreeTest, HoveringACollapsedFolderForTwoSecondsExpandsIt)
{
    WorkspaceHarness h;
    const auto box = h.folder(QStringLiteral("Box"));
    h.note(QStringLiteral("inside"), box.id);
    const auto loose = h.note(QStringLiteral("loose"));
    h.mount();
    const QPoint from = h.list().rowRect(h.list().rowOf(loose.id)).center();
    const QPoint over = h.list().rowRect(h.list().rowOf(box.id)).center();
    QTest::mousePress(&h.list(), Qt::LeftButton, {}, from);
    h.advance(300);
    QTest::mouseMove(&h.list(), over);
    EXPECT_EQ(h.tree().dropTargetFolderId(), box.id);
    // One millisecond short of the two seconds, so the folder must still be closed.
    h.advance(1999);
    EXPECT_FALSE(h.tree().isExpanded(box.id));
    // Leaving earlier cancels it.
    QTest::mouseMove(&h.list(), from);
    h.advance(10);
    QTest::mouseMove(&h.list(), over);
    // More than two seconds have passed since the pointer first came over the folder, but this
    // stay has lasted only 1999 ms. If leaving had not cleared the first wait, the folder would be
    // open by now.
    h.advance(1999);
    EXPECT_FALSE(h.tree().isExpanded(box.id));
    h.advance(1);
    EXPECT_TRUE(h.tree().isExpanded(box.id));
    QTest::mouseRelease(&h.list(), Qt::LeftButton, {}, over);
    // Opening the folder does not end the drag: the release still drops the note into it.
    ASSERT_TRUE(h.settle([&] { return h.tree().findNote(loose.id)->folderId == box.id; }));
}

namespace {

/// Runs raw SQL on the notes database's own connection (as a damaged file or another device
/// would leave the rows).
void rawNotesSql(WorkspaceHarness& h, const QString& sql, std::vector<SqlValue> params)
{
    // Goes past the repository, so nothing is encrypted and no update time is stamped on the way.
    // It waits until the statement has run, so the caller can mount or read straight after. Both
    // table names are passed, whichever of them the statement touches.
    await(h.store.db->connection()->run([sql, params](Database& db) { db.execute(sql, params); },
                                        {QStringLiteral("notes"), QStringLiteral("folders")}));
}

/// Pixels of the row drawn in `color` (the text's anti-aliased edges aside).
int pixelsOf(NotesTreeList& list, int row, const QColor& color)
{
    const QImage image = list.grab().toImage();
    // Clipped to the picture, so pixelColor is not asked for a point outside it when the row is
    // partly out of view. A row wholly outside gives an empty rectangle and a count of zero.
    const QRect rect = list.rowRect(row).intersected(image.rect());
    int count = 0;
    // The bottom and right of a QRect are its last pixels and not one past them, hence "<=" in
    // both loops.
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x <= rect.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // The differences of the three channels are added up and must stay below 24. Being off
            // by 5, 5 and 10 gives 20 and counts; being off by 10 in each gives 30 and does not.
            count += std::abs(c.red() - color.red()) + std::abs(c.green() - color.green()) +
                                 std::abs(c.blue() - color.blue()) <
                             24
                         ? 1
                         : 0;
        }
    }
    return count;
}

} // namespace

// One note's ciphertext in another's row: the rest of the vault is listed, the damaged note
// stands by itself with a plain mark, is logged by id, and can be deleted.
TEST(NotesTreeTest, ARowThatDoesNotOpenIsListedByItselfAndCanBeDeleted)
{
    WorkspaceHarness h;
    const auto first = h.note(QStringLiteral("first"), std::nullopt, 30);
    const auto damaged = h.note(QStringLiteral("damaged"), std::nullopt, 20);
    const auto last = h.note(QStringLiteral("last"), std::nullopt, 10);
    const auto row = await(h.store.db->getNoteById(first.id)).value();
    // A title is sealed together with the id of its note, as the last but one test does by hand.
    // The first note's bytes are intact but belong to another id, so they fail to open in this
    // row.
    rawNotesSql(h,
                QStringLiteral("UPDATE notes SET encrypted_title = ?, encrypted_content = ? "
                               "WHERE id = ?"),
                {row.encryptedTitle, row.encryptedContent, damaged.id});
    // Has to exist before the mount, because the warning comes while the tree loads.
    WarningCapture warnings;
    h.mount();
    // The damaged note keeps its place between the two others, 20 minutes old between 10 and 30:
    // its time is still readable although its title is not.
    EXPECT_EQ(h.rows(), (QStringList{"last", "This note could not be opened", "first"}));
    EXPECT_NE(h.list().emptyText(), "No notes or folders");
    EXPECT_TRUE(WarningCapture::contains(damaged.id));
    // The mark is drawn, in the error colour, where the title would be.
    const QColor error = AppColorsContext::colors(&h.list()).error;
    // The two counts belong together: the mark's colour shows clearly in the damaged row and not
    // at all in a sound one, so it can't come from something every row draws.
    EXPECT_GT(pixelsOf(h.list(), h.list().rowOf(damaged.id), error), 20);
    EXPECT_EQ(pixelsOf(h.list(), h.list().rowOf(last.id), error), 0);
    h.shoot(QStringLiteral("tree_unreadable_row"));

    h.clickRow(damaged.id, Qt::RightButton);
    // The menu has the same four entries as for any note; the damage changes which of them are
    // enabled, not the list.
    EXPECT_EQ(h.menuLabels(), (QStringList{"Pin to top", "Rename", "Share note", "Delete"}));
    EXPECT_FALSE(h.menuEntryEnabled(QStringLiteral("Pin to top")));
    EXPECT_FALSE(h.menuEntryEnabled(QStringLiteral("Rename")));
    EXPECT_FALSE(h.menuEntryEnabled(QStringLiteral("Share note")));
    EXPECT_TRUE(h.menuEntryEnabled(QStringLiteral("Delete")));
    h.chooseMenu(QStringLiteral("Delete"));
    ASSERT_TRUE(h.settle([&] { return h.tree().notes().size() == 2; }));
    EXPECT_EQ(h.rows(), (QStringList{"last", "first"}));
    // The database is asked directly, so this does not depend on the row being readable.
    EXPECT_FALSE(await(h.store.db->getNoteById(damaged.id)).has_value());
}

// The tree opens no note body: a vault whose bodies would not decrypt lists every note by its
// title, none marked, and a pull's rows are read the same way.
TEST(NotesTreeTest, TheTreeListsNotesWithoutOpeningTheirBodies)
{
    WorkspaceHarness h;
    const auto first = h.note(QStringLiteral("first"), std::nullopt, 20);
    const auto second = h.note(QStringLiteral("second"), std::nullopt, 10);
    const QString spoil = QStringLiteral("UPDATE notes SET encrypted_content = ? WHERE id = ?");
    for (const auto& note : {first, second}) {
        // Sixty-four bytes of "x" are no valid ciphertext, so any attempt to open a body would
        // fail. The titles are left as they were.
        rawNotesSql(h, spoil, {QByteArray(64, 'x'), note.id});
    }
    h.mount();
    EXPECT_EQ(h.rows(), (QStringList{"second", "first"}));
    const QColor error = AppColorsContext::colors(&h.list()).error;
    // A failed opening would have marked the row in the error colour.
    EXPECT_EQ(pixelsOf(h.list(), h.list().rowOf(first.id), error), 0);

    await(h.store.repo->renameNote(second, QStringLiteral("renamed")));
    // The repository was changed behind the tree's back; this signal tells it which row to read
    // again. The spoiled body is still in place, so this second way of reading must do without it
    // too.
    Workspace(h.container()).signalRowsChanged({.noteIds = {second.id}, .folderIds = {}});
    ASSERT_TRUE(h.settle([&] { return h.rows().contains(QStringLiteral("renamed")); }));
    EXPECT_EQ(h.rows(), (QStringList{"renamed", "first"}));
}

// Moves on two devices can leave a folder whose parent is gone, or folders that name each other
// (or themselves) as parents: each stands at the root with its notes, nothing is hidden.
TEST(NotesTreeTest, FoldersWithAMissingOrLoopingParentStandAtTheRoot)
{
    // All folders are made in the normal way first and then bent by SQL: one parent that doesn't
    // exist, one loop of two folders and one folder inside itself.
    WorkspaceHarness h;
    const auto orphan = h.folder(QStringLiteral("Orphan"));
    const auto a = h.folder(QStringLiteral("A"));
    const auto b = h.folder(QStringLiteral("B"), a.id);
    const auto self = h.folder(QStringLiteral("Self"));
    h.note(QStringLiteral("in orphan"), orphan.id);
    h.note(QStringLiteral("in B"), b.id);
    h.note(QStringLiteral("in self"), self.id);
    const auto lost = h.note(QStringLiteral("in a folder that is gone"));
    // Has the form of a real id, but no folder carries it.
    const QString gone = QStringLiteral("00000000-0000-4000-8000-000000000000");
    const QString setParent = QStringLiteral("UPDATE folders SET parent_id = ? WHERE id = ?");
    rawNotesSql(h, setParent, {gone, orphan.id});
    // B was created inside A, so giving A the parent B closes the loop.
    rawNotesSql(h, setParent, {b.id, a.id});
    rawNotesSql(h, setParent, {self.id, self.id});
    rawNotesSql(h, QStringLiteral("UPDATE notes SET folder_id = ? WHERE id = ?"), {gone, lost.id});
    h.mount();
    const QStringList collapsed = h.rows();
    for (const char* row : {"[Orphan]", "[A]", "[Self]", "in a folder that is gone"}) {
        EXPECT_TRUE(collapsed.contains(QString::fromLatin1(row))) << row;
    }
    // The loop A ⇄ B hangs from A, once.
    EXPECT_FALSE(collapsed.contains(QStringLiteral("[B]")));
    // The clicks open every folder, and A must come before B, whose row appears only then.
    h.clickRow(orphan.id);
    h.clickRow(a.id);
    h.clickRow(b.id);
    h.clickRow(self.id);
    const QStringList all = h.rows();
    for (const char* row : {"  in orphan", "  [B]", "    in B", "  in self"}) {
        EXPECT_TRUE(all.contains(QString::fromLatin1(row))) << row;
    }
    // A is looked for at the root and one level down, and both together must give one. The loop is
    // cut at A, which is not shown again as a child.
    EXPECT_EQ(all.count(QStringLiteral("[A]")) + all.count(QStringLiteral("  [A]")), 1);
    // A counts the single note in B once, so counting a subtree also ends when the parents lead
    // back to where it began.
    EXPECT_EQ(h.tree().rows()[h.list().rowOf(a.id)].count, 1);
}

// A pull reads only the rows it wrote: the tree patches them and loads nothing else.
TEST(NotesTreeTest, APullsRowsAreReadOneByOneWithoutReloadingTheTree)
{
    WorkspaceHarness h;
    const auto kept = h.note(QStringLiteral("kept"), std::nullopt, 30);
    const auto changed = h.note(QStringLiteral("changed"), std::nullopt, 20);
    const auto removed = h.note(QStringLiteral("removed"), std::nullopt, 10);
    h.mount();
    // Taken after the mount, so the first load is already in the number.
    const int loads = h.tree().fullLoadCount();
    // What another device sent: a new title, a deletion and a new note.
    await(h.store.repo->renameNote(changed, QStringLiteral("changed elsewhere")));
    await(h.store.repo->deleteNote(removed.id, false));
    // The new note is a minute younger than the renamed one, which fixes its place at the top.
    h.clock.advanceMs(60 * 1000);
    const auto arrived = await(h.store.repo->createNote(QStringLiteral("arrived"), QString()));
    // The ids go out in one list without saying what happened to each. The tree finds out by
    // reading: a row that is gone is taken out, a known one is updated and an unknown one is put
    // in.
    Workspace(h.container())
        .signalRowsChanged({.noteIds = {changed.id, removed.id, arrived.id}, .folderIds = {}});
    ASSERT_TRUE(h.settle([&] { return h.rows().contains(QStringLiteral("arrived")); }));
    EXPECT_EQ(h.rows(), (QStringList{"arrived", "changed elsewhere", "kept"}));
    EXPECT_EQ(h.tree().fullLoadCount(), loads);
    // The title cache is kept apart from the tree's rows, so the same signal has to bring the new
    // title there as well.
    EXPECT_EQ(h.container().read(noteTitleCacheProvider).value(changed.id), "changed elsewhere");
    // An ordinary refresh still loads everything.
    Workspace(h.container()).signalRefresh();
    ASSERT_TRUE(h.settle([&] { return h.tree().fullLoadCount() == loads + 1; }));
}

// Checks the order in which things go when the screen is deleted with a rename field open: the
// list widget first, the state it works on after it.
TEST(NotesTreeTest, TearingTheWorkspaceDownMidRenameDropsTheWidgetsBeforeTheirState)
{
    WorkspaceHarness h;
    const auto note = h.note(QStringLiteral("Draft"));
    h.mount();
    ASSERT_TRUE(startRenaming(h, note.id));
    h.list().renameField()->setText(QStringLiteral("Unsaved"));

    // A lock deletes the screen; the tree's own teardown still reaches into the state, so the
    // state must be the last to go.
    QPointer<NotesTreeList> list(&h.list());
    bool listAliveAtStateEnd = false;
    // Records, at the moment the state goes, whether the list was still there. Checking after the
    // teardown would find both gone and say nothing about their order.
    QObject::connect(&h.tree(), &QObject::destroyed, [&] { listAliveAtStateEnd = !list.isNull(); });
    delete h.screen;
    h.screen = nullptr;
    // Deletions that were put off to the event loop are carried out here, before the checks.
    VaultFixture::drainEvents();
    EXPECT_TRUE(list.isNull());
    EXPECT_FALSE(listAliveAtStateEnd);
}

// The tree goes (a lock, a collapsed panel) while a rename's store write is still out: the write
// ends after it, and the new title still reaches what outlives the tree.
TEST(NotesTreeTest, ARenameEndingAfterTheTreeWentStillUpdatesTheTitles)
{
    WorkspaceHarness h;
    const auto note = h.note(QStringLiteral("Draft"));
    h.mount();
    ASSERT_TRUE(startRenaming(h, note.id));
    h.list().renameField()->setText(QStringLiteral("Renamed"));
    QTest::keyClick(h.list().renameField(), Qt::Key_Return);

    // The screen goes straight after Enter, with no settle() between, so the store write has not
    // yet been waited for when its tree disappears.
    delete h.screen;
    h.screen = nullptr;
    // The title cache belongs to the container and not to the screen, so it is still there to
    // receive the title, and the wait can rest on it.
    ASSERT_TRUE(h.settle(
        [&] { return h.container().read(noteTitleCacheProvider).value(note.id) == "Renamed"; }));
    EXPECT_EQ(await(h.store.repo->getNoteById(note.id))->title, "Renamed");
}

// A lock drops the tree and forgets the title cache: the decrypted titles they held, listed and
// found by a search, are zero-filled first and not left in freed memory.
TEST(NotesTreeTest, ALockLeavesNoDecryptedTitleOfTheTreeInMemory)
{
    WorkspaceHarness h;
    const auto note = h.note(QStringLiteral("placeholder"));
    // The title exists only in its stored, encrypted form: this test's copy is zero-filled.
    UniqueText title = makeUniqueText(40);
    // Sealed with the note's id as additional data, just as the row expects it, so the tree can
    // open this title after it is put in by hand.
    const QByteArray sealed = h.store.crypto->encryptWithAadSync(
        title.text.toUtf8(), h.store.masterKey(), note.id.toUtf8());
    // The test must not keep the plain title itself, or the last check would find this copy. From
    // here on it holds the masked form, which is what the memory search is given.
    wipeLastCopy(title.text);
    rawNotesSql(h, QStringLiteral("UPDATE notes SET encrypted_title = ? WHERE id = ?"),
                {sealed, note.id});
    h.mount();
    ASSERT_EQ(h.tree().notes().size(), 1u);
    // Found through the index, which still knows the old title.
    h.screen->searchField()->setText(QStringLiteral("placeholder"));
    h.settle([] { return true; });
    h.advance(300);
    ASSERT_TRUE(h.settle([&] { return h.tree().searchResults().size() == 1; }));
    // Shows that the search through memory does find the title while the tree holds it. Without
    // this, finding nothing at the end would prove nothing.
    ASSERT_TRUE(processMemoryHolds(title.masked));

    delete h.screen;
    h.screen = nullptr;
    // The cache lives in the container and outlasts the screen, so deleting the screen doesn't
    // empty it. Both holders must let go before memory is searched again.
    NoteTitleCache(h.container()).clear();
    VaultFixture::drainEvents();
    EXPECT_FALSE(processMemoryHolds(title.masked));
}

// A tree row keeps what it shows in a smaller form; what it hands on must be the note it read,
// without its body and creation time: times by instant and by being UTC or local, the folder as
// it was (none, empty, loaded or not) and the pin.
TEST(NotesTreeTest, ARowHandsOnTheNoteItWasMadeFrom)
{
    // The time ends in 123 ms, so a row that kept whole seconds would hand on a different instant.
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(1741356300123, Qt::LocalTime);
    // Minus 86,400,000 ms is one day before the start of 1970. A negative time must come back as
    // it was and must not be taken for "no time".
    const QDateTime utc = QDateTime::fromMSecsSinceEpoch(-86400000, Qt::UTC);
    // A note with no folder and one with an empty folder id are different values and must stay so,
    // as must a note with no update time.
    struct Case {
        const char* name;
        std::optional<QDateTime> updatedAt;
        std::optional<QString> folderId;
        bool pinned;
    } cases[] = {
        {"local time at the root", local, std::nullopt, false},
        {"UTC before 1970 in a folder", utc, QStringLiteral("f1"), true},
        {"no time, empty folder id", std::nullopt, QString(), false},
        {"a second note in the same folder", local, QStringLiteral("f1"), false},
    };
    // One table serves all the cases, as it would for a whole tree. A row is read back with the
    // table it was made with.
    NoteFolderIds folders;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NoteEntity note;
        note.id = QStringLiteral("id-") + QString::fromLatin1(c.name);
        note.title = QStringLiteral("Title");
        // Body and creation time are filled in, so that their absence from the handed-on note
        // comes from the row and not from an empty start.
        note.contentJson = QStringLiteral("{\"body\":1}");
        note.createdAt = local;
        note.updatedAt = c.updatedAt;
        note.folderId = c.folderId;
        note.isPinned = c.pinned;
        const NoteEntity handed = TreeNote::of(note, folders).entity(folders);
        EXPECT_EQ(handed, note.copyWith({.contentJson = QString(), .createdAt = std::nullopt}));
        // An assertion rather than an expectation, because the check below reads the time inside
        // and needs it to be there.
        ASSERT_EQ(handed.updatedAt.has_value(), c.updatedAt.has_value());
        if (c.updatedAt) {
            // Two QDateTime values are equal when they mean the same instant, so the comparison
            // above would accept a UTC time turned into a local one. The time spec is therefore
            // compared by itself.
            EXPECT_EQ(handed.updatedAt->timeSpec(), c.updatedAt->timeSpec());
        }
    }
    // One entry per distinct folder id.
    EXPECT_EQ(folders.size(), 2u);
}
