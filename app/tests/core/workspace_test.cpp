/*
 * Drives the workspace state through opening, closing, reordering, searching and conflict calls
 * and compares what comes out. Each fixture test gets a fresh container and a subscription that
 * appends a snapshot of the state to a shared list at every notification, so a test can check the
 * end state, the number of notifications and what each one showed. Most tests start from three
 * open tabs with the snapshot list emptied. The last test compares plain state values and needs no
 * container.
 */
#include "features/notes/presentation/providers/workspace.h"

#include "test_app.h"

#include <gtest/gtest.h>

using namespace varnel;

namespace {

NoteEntity note(const QString& id, const QString& title = QString())
{
    // Without a title the id doubles as one, which is why a tab opened as "A" is later expected to
    // have the title "A".
    return NoteEntity{id, title.isEmpty() ? id : title, "{}"};
}

QStringList tabs(const WorkspaceData& data)
{
    QStringList ids;
    for (const auto& n : data.openNotes) {
        ids.append(n.id);
    }
    return ids;
}

class WorkspaceTest : public ::testing::Test
{
protected:
    WorkspaceTest()
    {
        subscription = listen(*container, workspaceProvider, nullptr,
                              [this] { seen.append(workspace.state()); });
    }

    void openABC()
    {
        workspace.openNote(note("A"));
        workspace.openNote(note("B"));
        workspace.openNote(note("C"));
        // The three opens notify too; dropping their snapshots lets a test count only what its own
        // calls cause.
        seen.clear();
    }

    // Declaration order matters: the workspace and the subscription both need the container, and
    // the subscription, declared last, is destroyed before the list its callback appends to.
    std::unique_ptr<ProviderContainer> container = varnel::test::makeTestContainer();
    Workspace workspace{*container};
    QList<WorkspaceData> seen;
    ProviderSubscription subscription;
};

} // namespace

TEST_F(WorkspaceTest, StartsEmpty)
{
    const WorkspaceData& s = workspace.state();
    EXPECT_TRUE(s.openNotes.isEmpty());
    EXPECT_FALSE(s.activeNoteId.has_value());
    EXPECT_FALSE(s.activeFolderId.has_value());
    EXPECT_EQ(s.refreshCounter, 0);
    EXPECT_EQ(s.searchQuery, "");
    EXPECT_EQ(s.activeConflictSide, ConflictSide::local);
}

TEST_F(WorkspaceTest, OpeningKeepsOneTabPerNote)
{
    openABC();
    EXPECT_EQ(tabs(workspace.state()), (QStringList{"A", "B", "C"}));
    EXPECT_EQ(workspace.state().activeNoteId, QString("C"));

    workspace.openNote(note("A", "changed elsewhere"));
    EXPECT_EQ(tabs(workspace.state()), (QStringList{"A", "B", "C"}));
    EXPECT_EQ(workspace.state().activeNoteId, QString("A"));
    // Opening an id that already has a tab only activates it; the title passed along is ignored.
    EXPECT_EQ(workspace.state().openNotes.first().title, "A"); // the stored entity stays
}

TEST_F(WorkspaceTest, ClosingPicksTheNextActiveTab)
{
    struct Case {
        const char* name;
        QString active;
        QString closed;
        QStringList tabsAfter;
        std::optional<QString> activeAfter;
    };
    // Closing the active tab activates its left neighbour, or the new first tab if there is none:
    // closing B at index 1 gives A, closing A at index 0 gives B. Closing an inactive tab leaves
    // the active one alone.
    const std::vector<Case> cases{
        {"middle active", "B", "B", {"A", "C"}, QString("A")},
        {"first active", "A", "A", {"B", "C"}, QString("B")},
        {"last active", "C", "C", {"A", "B"}, QString("B")},
        {"another tab", "A", "C", {"A", "B"}, QString("A")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        openABC();
        workspace.setActiveNote(c.active);
        workspace.closeNote(c.closed);
        EXPECT_EQ(tabs(workspace.state()), c.tabsAfter);
        EXPECT_EQ(workspace.state().activeNoteId, c.activeAfter);
        // Walks a separate list of ids, so closing tabs does not disturb the loop. The next case
        // then starts from an empty workspace.
        for (const auto& id : tabs(workspace.state())) {
            workspace.closeNote(id);
        }
    }

    workspace.openNote(note("only"));
    workspace.closeNote("only");
    EXPECT_TRUE(workspace.state().openNotes.isEmpty());
    EXPECT_FALSE(workspace.state().activeNoteId.has_value());

    openABC();
    workspace.closeNote("missing");
    EXPECT_TRUE(seen.isEmpty());
}

TEST_F(WorkspaceTest, ReorderingUsesGapIndices)
{
    struct Case {
        int from;
        int to;
        QStringList expected;
    };
    // The target is a gap between tabs, counted before the moved tab is taken out. For 0 to 3,
    // removing A shifts the end gap to index 2, giving B, C, A; 1 to 2 names the gap right after
    // B, so nothing moves.
    const std::vector<Case> cases{
        {0, 3, {"B", "C", "A"}}, {2, 0, {"C", "A", "B"}}, {1, 2, {"A", "B", "C"}},
        {1, 1, {"A", "B", "C"}}, {0, 2, {"B", "A", "C"}}, {2, 1, {"A", "C", "B"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to);
        openABC();
        workspace.reorderTabs(c.from, c.to);
        EXPECT_EQ(tabs(workspace.state()), c.expected);
        // The active tab is held by id, so C stays active wherever it lands.
        EXPECT_EQ(workspace.state().activeNoteId, QString("C"));
        // Needed because reopening keeps existing tabs in place: leftovers would carry this case's
        // order into the next.
        for (const auto& id : tabs(workspace.state())) {
            workspace.closeNote(id);
        }
    }
}

TEST_F(WorkspaceTest, UpdatingAnOpenNoteKeepsItsPlace)
{
    openABC();
    workspace.updateOpenNote(note("B", "Renamed"));
    EXPECT_EQ(tabs(workspace.state()), (QStringList{"A", "B", "C"}));
    EXPECT_EQ(workspace.state().openNotes.at(1).title, "Renamed");
    EXPECT_EQ(seen.size(), 1);

    // Updating a note that has no tab neither adds one nor notifies.
    workspace.updateOpenNote(note("Z"));
    EXPECT_EQ(seen.size(), 1);
}

TEST_F(WorkspaceTest, WatchersHearOnlyRealChanges)
{
    // Each call below sets what is already there: C is active, no folder is chosen, the query is
    // empty and the side is local.
    openABC();
    workspace.setActiveNote(QString("C"));
    workspace.setActiveFolder(std::nullopt);
    workspace.clearSearch();
    workspace.closeConflictNote();
    EXPECT_TRUE(seen.isEmpty());

    workspace.setSearchQuery("plan");
    workspace.setActiveFolder(QString("f"));
    workspace.clearSearch();
    ASSERT_EQ(seen.size(), 3);
    EXPECT_EQ(seen[0].searchQuery, "plan");
    EXPECT_EQ(seen[1].activeFolderId, QString("f"));
    EXPECT_EQ(seen[2].searchQuery, "");
}

TEST_F(WorkspaceTest, CreatedAndDeletedNotesNotifyTwice)
{
    // The tab opens in the first notification and the counter rises in the second, so a watcher
    // sees the new note active while the counter is still 0.
    workspace.signalNoteCreated(note("N"));
    ASSERT_EQ(seen.size(), 2);
    EXPECT_EQ(seen[0].activeNoteId, QString("N"));
    EXPECT_EQ(seen[0].refreshCounter, 0);
    EXPECT_EQ(seen[1].refreshCounter, 1);

    seen.clear();
    workspace.signalNoteDeleted("N");
    ASSERT_EQ(seen.size(), 2);
    EXPECT_TRUE(seen[0].openNotes.isEmpty());
    // The counter carries on from the creation, 1 to 2.
    EXPECT_EQ(seen[1].refreshCounter, 2);
}

TEST_F(WorkspaceTest, ConflictSideStaysUntilClosedOrSet)
{
    workspace.openConflictNote(note("A"), ConflictSide::server);
    ASSERT_EQ(seen.size(), 1);
    EXPECT_EQ(seen[0].activeConflictSide, ConflictSide::server);
    EXPECT_EQ(seen[0].activeNoteId, QString("A"));

    workspace.openNote(note("B"));
    workspace.closeNote("B");
    EXPECT_EQ(workspace.state().activeConflictSide, ConflictSide::server);
    workspace.setConflictSide(ConflictSide::local);
    EXPECT_EQ(workspace.state().activeConflictSide, ConflictSide::local);
    // Back to server first, so that the close has a side to reset; it leaves the note's tab open.
    workspace.setConflictSide(ConflictSide::server);
    workspace.closeConflictNote();
    EXPECT_EQ(workspace.state().activeConflictSide, ConflictSide::local);
    EXPECT_EQ(tabs(workspace.state()), QStringList{"A"});
}

TEST_F(WorkspaceTest, DroppedWhenTheLastWatcherGoes)
{
    openABC();
    workspace.signalRefresh();
    subscription.cancel();
    // The new subscription is held so that the rebuilt state stays alive for the comparison, which
    // expects neither the three tabs nor the raised counter.
    auto again = listen(*container, workspaceProvider, nullptr, [] {});
    EXPECT_EQ(workspace.state(), WorkspaceData{});
}

TEST(WorkspaceDataTest, ValueEqualityHashAndText)
{
    WorkspaceData a;
    a.openNotes = {note("A")};
    a.activeNoteId = "A";
    WorkspaceData b = a;
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a), qHash(b));
    // Same id, one differing field inside a note: equality must look at the whole note.
    b.openNotes[0].isPinned = true;
    EXPECT_NE(a, b);
    EXPECT_EQ(WorkspaceData{}.toString(),
              "WorkspaceData(openNotes: [], activeNoteId: null, activeFolderId: null, "
              "expandedFolders: {}, refreshCounter: 0, searchQuery: , "
              "activeConflictSide: ConflictSide.local)");
}
