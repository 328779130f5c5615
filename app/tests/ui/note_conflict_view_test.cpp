// The note editor pane against changes from outside: refresh signals, renames, conflicts, the
// conflict header and side switch, and the resolutions.
#include "note_pane_harness.h"

#include "core/storage/search_cache_database.h"
#include "editor/editor_component/scrivlet_editor.h"
#include "editor_state/editor_state.h"
#include "features/notes/data/note_repository.h"
#include "features/notes/presentation/providers/save_status_provider.h"
#include "features/notes/presentation/providers/workspace.h"
#include "features/notes/presentation/widgets/editor/note_conflict_header.h"
#include "features/notes/presentation/widgets/editor/note_title_header.h"
#include "list_and_overlay/positioned_list.h"
#include "service/scroll_controller.h"

#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

using namespace varnel;
using varnel::test::await;
using varnel::test::PaneHarness;
using varnel::test::WarningCapture;

namespace {

QStringList lines(int count, const QString& prefix)
{
    QStringList result;
    for (int i = 0; i < count; ++i) {
        result << prefix + QStringLiteral(" line %1").arg(i);
    }
    return result;
}

/// The server's copy of `note`: other text, a later update time.
NoteEntity serverCopyOf(const NoteEntity& note, const QString& text)
{
    // The text goes into the JSON as it stands, so it must hold nothing that JSON would want
    // escaped, such as a quote or a backslash. The result is a page with a single paragraph.
    const QString content =
        QStringLiteral(R"({"document":{"type":"page","children":[)"
                       R"({"type":"paragraph","data":{"delta":[{"insert":"%1"}]}}]}})")
            .arg(text);
    // A note without an update time gets an invalid one here, since adding seconds to a null
    // QDateTime leaves it invalid.
    return note.copyWith(
        {.contentJson = content, .updatedAt = note.updatedAt.value_or(QDateTime()).addSecs(60)});
}

// Searches the whole widget tree below the window and returns the first "messageText" property it
// finds. The empty string stands for "no message yet", which lets a test poll this until it is
// filled.
QString transientMessage(QWidget* window)
{
    for (auto* w : window->findChildren<QWidget*>()) {
        if (w->property("messageText").isValid()) {
            return w->property("messageText").toString();
        }
    }
    return {};
}

} // namespace

// The steps build on each other in one pane: each starts from the title, content and caret that
// the step before it left behind.
TEST(NoteConflictViewTest, RefreshesReloadOnlyWhenTheStoredContentDiffers)
{
    PaneHarness h;
    const auto note = h.createNote(QStringLiteral("Plan"), {QStringLiteral("hello")});
    auto& pane = h.open(note.id);
    Workspace workspace(h.container());
    // An offset inside "hello" rather than at its start, so that a reload which reset the caret
    // would show up in the selection check below.
    h.caretAt({0}, 3);
    // Node ids are drawn anew for every load: the root's tells the editor states apart.
    const auto rootId = [&] { return pane.editorState()->document().root()->id(); };
    const QString loaded = rootId();

    // Another device pinned it: the working note follows, the editor stays with its caret.
    await(h.store.repo->togglePinned(h.stored(note.id)));
    workspace.signalRefresh();
    ASSERT_TRUE(h.settle([&] { return pane.note()->isPinned; }));
    // An equal root id proves that the document was not loaded again, even where a reload would
    // give the same text.
    EXPECT_EQ(rootId(), loaded);
    EXPECT_EQ(pane.editorState()->selection(), scrivlet::Selection::collapsed({{0}, 3}));

    // Renamed in the tree: only the title field changes.
    await(h.store.repo->renameNote(h.stored(note.id), QStringLiteral("Renamed")));
    workspace.signalRefresh();
    ASSERT_TRUE(h.settle([&] { return pane.titleField()->text() == "Renamed"; }));
    EXPECT_EQ(rootId(), loaded);
    EXPECT_EQ(pane.note()->title, "Renamed");

    // New content from outside replaces the editor.
    const auto changed =
        h.stored(note.id).copyWith({.contentJson = serverCopyOf(note, "pulled").contentJson});
    await(h.store.repo->updateNote(changed));
    workspace.signalRefresh();
    ASSERT_TRUE(h.settle([&] { return h.text() == "pulled"; }));
    EXPECT_NE(rootId(), loaded);

    // Less than a second after a keystroke a refresh is dropped: nothing is read again.
    h.caretAt({0}, 6);
    // "pulled" has six characters, so the caret at 6 is at its end and the text becomes "pulled!".
    // The clock is not advanced before the refresh, which keeps the refresh inside the second
    // after the key.
    h.type(QStringLiteral("!"));
    await(h.store.repo->renameNote(h.stored(note.id), QStringLiteral("Elsewhere")));
    workspace.signalRefresh();
    // There is no event to wait for when nothing should happen, so the predicate is true from the
    // start and the checks below look for the absence of a change.
    h.settle([] { return true; });
    // The store already says "Elsewhere"; the old title in the field shows that the refresh did
    // not read it.
    EXPECT_EQ(pane.titleField()->text(), "Renamed");
    EXPECT_EQ(h.text(), "pulled!");
    EXPECT_TRUE(pane.hasUnsavedContent());
}

// Covers the gap between a keystroke and its auto-save: the conflict has to store the typed text
// itself, and the timer must not store it a second time.
TEST(NoteConflictViewTest, AConflictBeforeTheTimerFiresCapturesTheEditsAndCancelsTheTimer)
{
    PaneHarness h;
    const auto note = h.createNote(QStringLiteral("Plan"), {QStringLiteral("ab")});
    auto& pane = h.open(note.id);
    h.caretAt({0}, 2);
    h.type(QStringLiteral("c"));
    // Less than the 1000 ms that the other tests allow for an auto-save, so the timer is still
    // pending when the conflict arrives.
    h.advance(400);
    await(h.store.repo->setNoteConflictState(note.id, 1));
    ASSERT_TRUE(h.settle([&] {
        // All three must hold together: the pane is locked, nothing is left unsaved, and the local
        // side of the conflict includes the typed "c" and not just the stored "ab".
        return pane.isReadOnly() && !pane.hasUnsavedContent() &&
               pane.localNote()->contentJson.contains(QStringLiteral("abc"));
    }));
    EXPECT_TRUE(h.stored(note.id).contentJson.contains(QStringLiteral("abc")));
    // Taken after the capture, as the baseline for a second write. Advancing by 1000 brings the
    // clock to 1400 ms after the key, past the point where the timer would have fired, and a late
    // save would move this time or log "saving".
    const auto updatedAt = h.stored(note.id).updatedAt;
    h.advance(1000);
    h.settle([] { return true; });
    EXPECT_EQ(h.stored(note.id).updatedAt, updatedAt);
    EXPECT_FALSE(h.statusLog.contains(note.id + ":saving"));
    // The view settles on the captured local copy; its read-only load marks it saved.
    ASSERT_TRUE(h.settle([&] {
        // The signature tells which source the pane is showing. Waiting for it as well as the
        // status avoids reading the text while the view is still being replaced.
        return pane.displayedSignature()->startsWith(QStringLiteral("conflict:local")) &&
               h.status(note.id) == SaveStatus::saved;
    }));
    EXPECT_EQ(h.text(), "abc");
}

TEST(NoteConflictViewTest, TheHeaderFollowsTheStateAndTheServerCopy)
{
    // One row of the table: the stored conflict state, whether the server copy is still loading,
    // whether there is one, and the status line that must result. State 1 is the read-only
    // conflict, state 2 the deferred one that can be edited.
    struct Case {
        const char* name;
        std::int64_t state;
        bool loading;
        bool present;
        QString status;
    };
    // The rows run in this order on one note and one pane, so each also tests the change from the
    // row before it, beginning with the way from deferred back to read-only.
    const Case cases[] = {
        {"deferred", 2, false, true,
         "Editing local draft. This note will not sync until resolved."},
        {"loading", 1, true, false, "Loading latest server version..."},
        {"present", 1, false, true, "Read-only until resolved."},
        {"absent", 1, false, false, "Connect to load the latest server version before resolving."},
    };
    PaneHarness h;
    const auto note = h.createNote(QStringLiteral("Plan"), {QStringLiteral("ab")});
    auto& pane = h.open(note.id);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ServerConflictNote server{c.loading, std::nullopt};
        if (c.present) {
            server.note = serverCopyOf(note, QStringLiteral("theirs"));
        }
        // For "present" and "absent" the stored state is already 1, so the server copy set here is
        // the only thing that differs from the row before.
        h.sync->setServer(note.id, server);
        await(h.store.repo->setNoteConflictState(note.id, c.state));
        // The status text has to be part of the wait. Three rows in succession share state 1, and
        // without the text the wait could pass on the header of the previous row.
        ASSERT_TRUE(h.settle([&] {
            return pane.conflictHeader() && pane.conflictHeader()->isVisible() &&
                   pane.conflictHeader()->data().state == c.state &&
                   pane.conflictHeader()->statusText() == c.status;
        }));
        auto* header = pane.conflictHeader();
        // Just two rows have a server copy, one in state 2 and one in state 1, so the two
        // screenshots get different names and do not overwrite each other.
        if (c.present) {
            h.shoot(QStringLiteral("conflict_header_state_%1").arg(c.state));
        }
        EXPECT_FALSE(pane.titleHeader()->isVisible());
        EXPECT_TRUE(pane.isReadOnly() == (c.state == 1));
        EXPECT_EQ(pane.sideSwitch()->isVisible(), c.state == 1);
        // A deferred conflict offers only the way back to resolving. The remaining checks are for
        // buttons that this header does not have, hence the continue.
        if (c.state == 2) {
            EXPECT_NE(header->button("Resolve Conflict"), nullptr);
            EXPECT_EQ(header->button("Keep Local"), nullptr);
            EXPECT_EQ(header->button("Resolve Later"), nullptr);
            continue;
        }
        for (const char* keep : {"Keep Local", "Keep Server", "Keep Both"}) {
            ASSERT_NE(header->button(keep), nullptr) << keep;
            // A side can be kept only once the server copy has arrived, so of the three read-only
            // rows just "present" enables these buttons. Postponing needs no server copy and stays
            // enabled in all three.
            EXPECT_EQ(header->button(keep)->isEnabled(), c.present && !c.loading) << keep;
        }
        EXPECT_TRUE(header->button("Resolve Later")->isEnabled());
        EXPECT_TRUE(header->button("Keep Local")->isEmphasised());
        EXPECT_FALSE(header->button("Keep Server")->isEmphasised());
    }
    // After all the rows the editor still shows the local text: neither the changes of state nor
    // the server copies have put "theirs" in its place.
    EXPECT_EQ(h.text(), "ab");
}

TEST(NoteConflictViewTest, ADeferredConflictEditsAndSavesTheLocalSide)
{
    PaneHarness h;
    const auto note = h.createNote(QStringLiteral("Plan"), {QStringLiteral("ab")});
    auto& pane = h.open(note.id);
    h.sync->setServer(note.id, {false, serverCopyOf(note, QStringLiteral("theirs"))});
    await(h.store.repo->setNoteConflictState(note.id, 1));
    ASSERT_TRUE(h.settle(
        [&] { return pane.conflictHeader() && pane.conflictHeader()->button("Resolve Later"); }));
    QTest::mouseClick(pane.conflictHeader()->button("Resolve Later"), Qt::LeftButton);
    // Deferring must unlock the pane, ask for exactly one sync refresh and show the local side.
    // The editor pointer is checked too, because the typing below needs an editor.
    ASSERT_TRUE(h.settle([&] {
        return !pane.isReadOnly() && h.sync->refreshes == 1 && pane.editor() &&
               pane.displayedSignature()->startsWith(QStringLiteral("conflict:local"));
    }));
    // A deferred note still counts as conflicted; only a resolution would take it off this list.
    EXPECT_EQ(await(h.store.repo->getConflictedNoteIds()), QStringList{note.id});
    // A Workspace made on the spot sees the current side, as the state belongs to the container
    // and not to the Workspace object.
    EXPECT_EQ(Workspace(h.container()).state().activeConflictSide, ConflictSide::local);
    h.caretAt({0}, 2);
    h.type(QStringLiteral("c"));
    // Long enough for the auto-save. Unlike in state 1, edits made in a deferred conflict go to
    // the store in the usual way.
    h.advance(1000);
    ASSERT_TRUE(h.settle([&] { return h.status(note.id) == SaveStatus::saved; }));
    EXPECT_TRUE(h.stored(note.id).contentJson.contains(QStringLiteral("abc")));

    // "Resolve Conflict" returns to state 1.
    QTest::mouseClick(pane.conflictHeader()->button("Resolve Conflict"), Qt::LeftButton);
    ASSERT_TRUE(h.settle([&] { return pane.isReadOnly() && pane.sideSwitch()->isVisible(); }));
}

TEST(NoteConflictViewTest, ResolutionsReportFailuresWithTheirWholeText)
{
    PaneHarness h;
    const auto note = h.createNote(QStringLiteral("Plan"), {QStringLiteral("ab")});
    auto& pane = h.open(note.id);
    h.sync->setServer(note.id, {false, serverCopyOf(note, QStringLiteral("theirs"))});
    await(h.store.repo->setNoteConflictState(note.id, 1));
    ASSERT_TRUE(h.settle([&] {
        // The header may not exist yet, and its button stays disabled until the server copy is
        // there. A click before that would resolve nothing.
        auto* keep = pane.conflictHeader() ? pane.conflictHeader()->button("Keep Server") : nullptr;
        return keep && keep->isEnabled();
    }));
    h.sync->resolutionError = QStringLiteral("push failed: 500 busy");
    QTest::mouseClick(pane.conflictHeader()->button("Keep Server"), Qt::LeftButton);
    ASSERT_TRUE(h.settle([&] { return !transientMessage(h.window.get()).isEmpty(); }));
    // The message is the pane's own prefix, the exception's name and the complete error text set
    // above, with nothing cut off.
    EXPECT_EQ(transientMessage(h.window.get()),
              "Failed to resolve conflict: SyncApiException: push failed: 500 busy");
    // A failed resolution must leave everything as it was: no note is invalidated and the pane
    // stays read-only, so the user can choose again.
    EXPECT_TRUE(h.sync->invalidated.isEmpty());
    EXPECT_TRUE(pane.isReadOnly());

    h.sync->resolutionError.reset();
    // Moves to the server side first. Otherwise the last check, that a resolution goes back to the
    // local side, would pass without anything having changed.
    Workspace(h.container()).setConflictSide(ConflictSide::server);
    QTest::mouseClick(pane.conflictHeader()->button("Keep Both"), Qt::LeftButton);
    ASSERT_TRUE(h.settle([&] { return h.sync->refreshes == 1; }));
    // The failed "Keep Server" was recorded as well, so "Keep Both" is the second entry, at index
    // 1.
    ASSERT_EQ(h.sync->resolutions.size(), 2u);
    EXPECT_EQ(h.sync->resolutions[1], std::make_pair(note.id, NoteConflictResolution::keepBoth));
    EXPECT_EQ(h.sync->invalidated, QStringList{note.id});
    EXPECT_EQ(Workspace(h.container()).state().activeConflictSide, ConflictSide::local);
}

TEST(NoteConflictViewTest, AnEditBegunBeforeAPullStoredAnotherDevicesTextBecomesAConflict)
{
    PaneHarness h;
    const auto note = h.createNote(QStringLiteral("Plan"), {QStringLiteral("ab")});
    // Marked as synced before the pane opens, so the store holds no local change of its own when
    // the pull arrives.
    await(h.store.repo->markNoteSynced(note.id, 1000));
    auto& pane = h.open(note.id);
    h.caretAt({0}, 2);
    // One key every 250 ms: no auto-save comes between them, and the pull lands meanwhile.
    h.type(QStringLiteral("c"));
    h.advance(250);
    // Built from the stored row, which still reads "ab": 250 ms after the key, the typed "c"
    // exists only in the editor.
    const NoteEntity theirs = serverCopyOf(h.stored(note.id), QStringLiteral("theirs"));
    await(h.store.repo->applyPulledNotes({PulledNote{note.id, 2000, theirs}}));
    // This refresh falls within a second of the last key and is therefore dropped. The pane goes
    // on editing the version it loaded, although the store now holds "theirs".
    Workspace(h.container()).signalRefresh();
    h.advance(250);
    h.type(QStringLiteral("d"));
    // Now the save runs with both keys, "abcd", and meets a stored row that is no longer the one
    // the edit began from. That mismatch is what turns the save into a conflict.
    h.advance(1000);
    // The typed text is kept, in conflict with the other device's: neither silently wins.
    ASSERT_TRUE(h.settle([&] { return pane.isReadOnly() && !pane.hasUnsavedContent(); }));
    // Read from the database itself, because the conflict state and sync status are checked on the
    // row.
    const auto row = await(h.store.db->getNoteById(note.id));
    ASSERT_TRUE(row);
    EXPECT_EQ(row->conflictState, 1);
    EXPECT_EQ(row->syncStatus, "pending");
    EXPECT_TRUE(h.stored(note.id).contentJson.contains(QStringLiteral("abcd")));
    ASSERT_TRUE(pane.localNote());
    EXPECT_TRUE(pane.localNote()->contentJson.contains(QStringLiteral("abcd")))
        << pane.localNote()->contentJson.toStdString() << " shown: " << h.text().toStdString();

    // So is a title typed over a version pulled meanwhile.
    const auto titled = h.createNote(QStringLiteral("Trip"), {QStringLiteral("pack")});
    await(h.store.repo->markNoteSynced(titled.id, 1000));
    auto& titlePane = h.open(titled.id);
    titlePane.titleField()->setFocus();
    // The pull and the refresh come between this key and the Tab that ends the title edit, so the
    // new title is based on a version the store has already replaced.
    QTest::keyClicks(titlePane.titleField(), QStringLiteral("s"));
    await(h.store.repo->applyPulledNotes(
        {PulledNote{titled.id, 2000, serverCopyOf(h.stored(titled.id), QStringLiteral("theirs"))}}));
    Workspace(h.container()).signalRefresh();
    QTest::keyClick(titlePane.titleField(), Qt::Key_Tab);
    ASSERT_TRUE(h.settle([&] { return h.stored(titled.id).title == "Trips"; }));
    EXPECT_EQ(await(h.store.db->getNoteById(titled.id))->conflictState, 1);

    // An edit of the version the pane shows after the refresh is an ordinary save.
    const auto other = h.createNote(QStringLiteral("Other"), {QStringLiteral("xy")});
    await(h.store.repo->markNoteSynced(other.id, 1000));
    h.open(other.id);
    await(h.store.repo->applyPulledNotes(
        {PulledNote{other.id, 2000, serverCopyOf(h.stored(other.id), QStringLiteral("pulled"))}}));
    Workspace(h.container()).signalRefresh();
    // This wait makes the difference from the cases above: the pane shows the pulled version
    // before the key is typed, so the edit starts from what the store holds and its conflict state
    // stays 0.
    ASSERT_TRUE(h.settle([&] { return h.text() == "pulled"; }));
    h.caretAt({0}, 6);
    h.type(QStringLiteral("!"));
    h.advance(1000);
    ASSERT_TRUE(h.settle([&] { return h.status(other.id) == SaveStatus::saved; }));
    EXPECT_EQ(await(h.store.db->getNoteById(other.id))->conflictState, 0);
}

TEST(NoteConflictViewTest, KeepBothWithTheServerSideShownEndsOnTheStoredText)
{
    PaneHarness h;
    const auto note = h.createNote(QStringLiteral("Plan"), {QStringLiteral("mine")});
    auto& pane = h.open(note.id);
    const NoteEntity theirs = serverCopyOf(note, QStringLiteral("theirs"));
    h.sync->setServer(note.id, {false, theirs});
    // As the engine resolves: a copy of the local text, the server's text stored, no conflict.
    h.sync->resolver = [&](QString id, NoteConflictResolution) -> QCoro::Task<void> {
        // The order matters. The copy has to be made before the import replaces the stored text,
        // or both notes would hold the server's version and "mine" would be lost. The conflict is
        // cleared last, once both texts are in place.
        const auto local = co_await h.store.repo->getNoteById(id);
        co_await h.store.repo->duplicateNoteForConflict(*local, local->title + " (conflict)");
        co_await h.store.repo->importSyncNote(theirs, 2000);
        co_await h.store.repo->setNoteConflictState(id, 0);
    };
    await(h.store.repo->setNoteConflictState(note.id, 1));
    Workspace(h.container()).setConflictSide(ConflictSide::server);
    // "theirs" must be on screen before the click, since the case under test is a resolution made
    // while the server side is shown.
    ASSERT_TRUE(h.settle([&] {
        auto* keep = pane.conflictHeader() ? pane.conflictHeader()->button("Keep Both") : nullptr;
        return keep && keep->isEnabled() && h.text() == "theirs";
    }));
    QTest::mouseClick(pane.conflictHeader()->button("Keep Both"), Qt::LeftButton);
    ASSERT_TRUE(h.settle([&] {
        // A load of the store waits its 50 ms on the editor's clock.
        h.advance(50);
        // The prefix "repo:" means that the pane shows the stored note again and not a side of the
        // conflict. The signature can be empty while a load is under way, so it is checked before
        // it is used.
        return h.sync->refreshes == 1 && !pane.isReadOnly() && pane.displayedSignature() &&
               pane.displayedSignature()->startsWith(QStringLiteral("repo:"));
    }));
    h.settle([] { return true; });
    EXPECT_EQ(h.text(), "theirs");
    // Compares the pane's working note with the store too: the right text on screen over an
    // outdated note would make the next save start from the wrong version.
    EXPECT_EQ(pane.note()->contentJson, h.stored(note.id).contentJson);
}

TEST(NoteConflictViewTest, ARefreshThatComesWhileTheNoteLoadsIsAppliedOnceTheLoadEnds)
{
    PaneHarness h;
    const auto note = h.createNote(QStringLiteral("Plan"), {QStringLiteral("first")});
    await(h.store.repo->markNoteSynced(note.id, 1000));
    // Another device's version is stored, and the refresh told, after the load has read the note
    // and before it ends: its first save status is set at the end of the load.
    bool pulled = false;
    // Must be in place before the note is opened, because the status change it waits for happens
    // during that load.
    ProviderSubscription watch(&h.container().get(saveStatusProvider), h.window.get(), [&] {
        if (pulled || !h.container().read(saveStatusProvider).contains(note.id)) {
            return;
        }
        // Set before the await, so that a further status change during the pull finds it true and
        // returns instead of pulling again.
        pulled = true;
        await(h.store.repo->applyPulledNotes(
            {PulledNote{note.id, 2000, serverCopyOf(h.stored(note.id), QStringLiteral("pulled"))}}));
        Workspace(h.container()).signalRefresh();
    });
    auto& pane = h.open(note.id);
    // Checked straight after opening: if the callback had not run by now, the refresh would not
    // have come during the load and the test would prove nothing.
    ASSERT_TRUE(pulled);
    EXPECT_TRUE(h.settle([&] { return h.text() == "pulled"; })) << h.text().toStdString();
    EXPECT_EQ(pane.note()->contentJson, h.stored(note.id).contentJson);
}

TEST(NoteConflictViewTest, EachSideKeepsItsScrollOffset)
{
    PaneHarness h;
    // 200 paragraphs make the document tall enough to be scrolled to 800.
    const auto note = h.createNote(QStringLiteral("Long"), lines(200, QStringLiteral("local")));
    auto& pane = h.open(note.id);
    // The server side has the same text and only a later time, so the two sides are equally tall
    // and a difference in offset cannot come from the content.
    auto server = note.copyWith({.updatedAt = note.updatedAt->addSecs(60)});
    h.sync->setServer(note.id, {false, server});
    await(h.store.repo->setNoteConflictState(note.id, 1));
    ASSERT_TRUE(h.settle(
        [&] { return pane.displayedSignature()->startsWith(QStringLiteral("conflict:local")); }));
    // The list needs its layout before it can take an offset this far down.
    pane.editor()->flushLayout();
    pane.scrollController()->list()->setScrollOffset(800);
    ASSERT_EQ(pane.scrollController()->offsetNotifier().value(), 800);

    // Switches sides with a real click on the segment and waits until the pane shows that side. A
    // failed ASSERT in here leaves only the lambda, and the test itself goes on.
    const auto choose = [&](ConflictSide side) {
        auto* sideSwitch = pane.sideSwitch();
        QTest::mouseClick(sideSwitch, Qt::LeftButton, {}, sideSwitch->segmentRect(side).center());
        const QString prefix = QStringLiteral("conflict:") + conflictSideName(side);
        ASSERT_TRUE(h.settle([&] { return pane.displayedSignature()->startsWith(prefix); }));
        pane.editor()->flushLayout();
        h.settle([] { return true; });
    };
    choose(ConflictSide::server);
    // The server side has not been scrolled yet, so it starts at the top and does not inherit the
    // 800 of the local side.
    EXPECT_EQ(pane.scrollController()->offsetNotifier().value(), 0);
    choose(ConflictSide::local);
    EXPECT_EQ(pane.scrollController()->offsetNotifier().value(), 800);
    // The controller's notifier and the list are checked separately: a restored value that never
    // reached the list would leave the view at the top.
    EXPECT_EQ(pane.scrollController()->list()->scrollOffset(), 800);
}

TEST(NoteConflictViewTest, AFailedSaveBeforeAReloadKeepsTheEditsShownAndUnsaved)
{
    PaneHarness h;
    const auto note = h.createNote(QStringLiteral("Plan"), {QStringLiteral("ab")});
    auto& pane = h.open(note.id);
    h.sync->setServer(note.id, {false, serverCopyOf(note, QStringLiteral("theirs"))});
    // State 2 keeps the local side editable; in state 1 there could be no unsaved edit to lose.
    await(h.store.repo->setNoteConflictState(note.id, 2));
    ASSERT_TRUE(h.settle([&] {
        return pane.displayedSignature()->startsWith(QStringLiteral("conflict:local")) &&
               pane.editor() && !pane.isReadOnly();
    }));
    h.caretAt({0}, 2);
    h.type(QStringLiteral("c"));
    // With its connection closed the store can no longer save, which makes the save before the
    // reload fail. The clock has not moved since the key, so no auto-save has stored the "c"
    // before this.
    await(SearchCacheDatabase::closeConnection(h.store.options()));
    WarningCapture warnings;
    // Choosing the other side calls for a reload, and the pane first tries to save the pending
    // edit.
    Workspace(h.container()).setConflictSide(ConflictSide::server);
    ASSERT_TRUE(h.settle([&] {
        return WarningCapture::contains(
            QStringLiteral("Saving edits before the conflict view reload failed: Bad state: "));
    }));
    h.settle([] { return true; });
    // The reload is given up when the save fails. Although the workspace now names the server
    // side, the pane stays on the local one, with "abc" still shown and still marked as edited.
    EXPECT_EQ(h.text(), "abc");
    EXPECT_TRUE(pane.hasUnsavedContent());
    EXPECT_EQ(h.status(note.id), SaveStatus::edited);
    EXPECT_TRUE(pane.displayedSignature()->startsWith(QStringLiteral("conflict:local")));
}
