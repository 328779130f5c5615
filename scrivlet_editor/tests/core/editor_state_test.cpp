/*
 * Exercises the editor state that owns a document, applies transactions to it and keeps the
 * selection valid. A transaction is taken from the state, filled and handed to apply, which
 * announces it before and after the change and then settles the selection. The tests compare an
 * outline of block texts joined by "|". They also cover undo, toggled styles, futures that finish
 * once a selection has been dealt with, and what still works after dispose.
 */
#include "document_fixture.h"
#include "editor_state/editor_state.h"
#include "fake_timer_source.h"

#include <gtest/gtest.h>

using namespace scrivlet;
using namespace scrivlet::test;

TEST(EditorStateTest, EachApplyPublishesBeforeAndAfter)
{
    EditorState state(documentOf({"a"}));
    QStringList records;
    // The slot runs inside apply, so the outline is that of the document at that very moment: "a"
    // before and "ab" after.
    QObject::connect(&state, &EditorState::transactionStream,
                     [&](TransactionTime time, const Transaction&, ApplyOptions options) {
                         records << toString(time) + " " + outline(state.document()) +
                                        (options.addToUndoHistory ? " undo" : "");
                     });
    Transaction t = state.transaction();
    t.insertText(state.document().nodeAtPath({0}), 1, "b");
    state.apply(t);
    // A transaction without operations is still announced twice; the options passed here only take
    // away the undo mark.
    Transaction empty = state.transaction();
    state.apply(empty, ApplyOptions{false, false});
    EXPECT_EQ(records,
              (QStringList{"TransactionTime.before a undo", "TransactionTime.after ab undo",
                           "TransactionTime.before ab", "TransactionTime.after ab"}));
    state.dispose();
    Transaction late = state.transaction();
    late.insertText(state.document().nodeAtPath({0}), 0, "x");
    // After dispose, apply must still return a finished future, or a caller waiting on it would
    // hang. Nothing is announced and the text stays "ab".
    EXPECT_TRUE(state.apply(late).isFinished());
    EXPECT_EQ(records.size(), 4);
    EXPECT_EQ(outline(state.document()), "ab");
}

TEST(EditorStateTest, NonEditableStateIgnoresApply)
{
    EditorState state(documentOf({"a"}));
    int records = 0;
    QObject::connect(&state, &EditorState::transactionStream, [&] { ++records; });
    state.setEditable(false);
    // Building a transaction works in a read-only state as well; it is apply that drops it,
    // without a signal or an undo step.
    Transaction t = state.transaction();
    t.deleteNodesAtPath({0});
    state.apply(t);
    EXPECT_EQ(records, 0);
    EXPECT_EQ(outline(state.document()), "a");
    EXPECT_TRUE(state.undoManager().undoSteps.isEmpty());
}

TEST(EditorStateTest, SelectionAfterApply)
{
    EditorState state(documentOf({"a", "b"}));
    state.setSelection(Selection::single({0}, 1));
    Transaction keep = state.transaction();
    // With both trailing flags false, apply leaves the selection alone. With the defaults, the
    // transaction's after-selection is taken over, and since this one has none the selection is
    // cleared.
    state.apply(keep, {}, false, false);
    EXPECT_EQ(state.selection(), Selection::single({0}, 1));
    Transaction clear = state.transaction();
    state.apply(clear);
    EXPECT_EQ(state.selection(), std::nullopt);
    EXPECT_EQ(state.selectionUpdateReason(), SelectionUpdateReason::transaction);
}

TEST(EditorStateTest, SelectionNeverPointsAtAMissingNode)
{
    struct Case {
        const char* name;
        QStringList texts;
        Selection after;
        std::optional<Selection> expected;
    };
    // Repairs go to the nearest text that exists. Path {5} in a two-block document becomes the end
    // of "cde", offset 3, and {1, 3} becomes the end of "cd", because block 1 has no children to
    // land on. A path before the first block loses its offset and becomes 0.
    const Case cases[] = {
        {"past the last block: end of the previous",
         {"ab", "cde"},
         Selection::single({5}, 0),
         Selection::single({1}, 3)},
        {"before every block: start of the first",
         {"ab"},
         Selection::single({-1}, 4),
         Selection::single({0}, 0)},
        {"missing child: end of its parent's last child",
         {"ab", "cd"},
         Selection::single({1, 3}, 2),
         Selection::single({1}, 2)},
        {"empty document: none", {}, Selection::single({0}, 0), std::nullopt},
        {"existing stays", {"ab"}, Selection::single({0}, 1), Selection::single({0}, 1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EditorState state(documentOf(c.texts));
        Transaction t = state.transaction();
        t.setAfterSelection(c.after);
        state.apply(t);
        EXPECT_EQ(state.selection(), c.expected);
    }
}

TEST(EditorStateTest, KeepSelectionInDocumentAfterAnApplyThatLeftIt)
{
    struct Case {
        const char* name;
        Selection before;
        int deleteFrom; // the blocks from this index on are removed
        std::optional<Selection> expected;
    };
    const Case cases[] = {
        {"on a removed block: end of the previous", Selection::single({2}, 1), 1,
         Selection::single({0}, 2)},
        {"offset past its block's text: capped", Selection::single({0}, 9), 3,
         Selection::single({0}, 2)},
        {"untouched", Selection::single({1}, 1), 2, Selection::single({1}, 1)},
        {"everything removed: none", Selection::single({1}, 0), 0, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EditorState state(documentOf({"ab", "cde", "f"}));
        state.setSelection(c.before);
        Transaction t = state.transaction();
        // Goes from the last block backwards so the lower indexes stay valid while operations are
        // added. With deleteFrom at 3 the loop does not run and nothing is removed.
        for (int i = 2; i >= c.deleteFrom; --i)
            t.deleteNode(state.document().nodeAtPath({i}));
        // The flags keep apply from touching the selection, so it may now point at a removed
        // block. That is the state keepSelectionInDocument has to mend, for example by capping
        // offset 9 in "ab" to 2.
        state.apply(t, {}, false, false);
        state.keepSelectionInDocument();
        EXPECT_EQ(state.selection(), c.expected);
    }
}

TEST(EditorStateTest, DeletingARunOfSiblingsRemovesExactlyThoseNodes)
{
    EditorState state(documentOf({"a", "b", "c", "d", "e"}));
    // A reference to the live child list, so after the undo it shows the restored blocks.
    const NodeList& top = state.document().root()->children();
    Transaction t = state.transaction();
    t.add(std::make_shared<DeleteOperation>(Path{1}, NodeList{top[1], top[2], top[3]}));
    state.apply(t);
    EXPECT_EQ(outline(state.document()), "a|e");
    state.undoManager().undo();
    EXPECT_EQ(outline(state.document()), "a|b|c|d|e");
    // A run reaching past the last sibling stops there.
    Transaction tail = state.transaction();
    // Three nodes are named but only two stand at index 3 and after. The third, "a", lies before
    // the path and must survive, so the run does not wrap round or follow the listed nodes
    // elsewhere.
    tail.add(std::make_shared<DeleteOperation>(Path{3}, NodeList{top[3], top[4], top[0]}));
    state.apply(tail);
    EXPECT_EQ(outline(state.document()), "a|b|c");
}

TEST(EditorStateTest, SelectionNotifiesOnEveryAssignment)
{
    EditorState state(documentOf({"ab"}));
    int notified = 0;
    state.selectionNotifier().addListener([&] { ++notified; });
    state.updateToggledStyle("bold", true);
    state.setSelection(Selection::single({0}, 1));
    EXPECT_TRUE(state.toggledStyle().isEmpty()); // a different selection clears it
    state.updateToggledStyle("bold", true);
    state.setSelection(Selection::single({0}, 1));
    // The second assignment sets the same position and still notifies. It is not a different
    // selection, though, so the bold toggle survives it.
    EXPECT_EQ(notified, 2);
    EXPECT_EQ(state.toggledStyle(), (Attributes{{"bold", true}}));
    state.setSliceUpcomingAttributes(false);
    state.setSelection(Selection::single({0}, 1));
    // Assigning a selection turns this back on even when the position is unchanged.
    EXPECT_TRUE(state.sliceUpcomingAttributes());
}

TEST(EditorStateTest, ToggledStyleCarriesIntoTypedText)
{
    EditorState state(documentOf({"ab"}));
    state.setSelection(Selection::single({0}, 2));
    int toggles = 0;
    state.toggledStyleNotifier().addListener([&] { ++toggles; });
    state.updateToggledStyle("bold", true);
    state.updateToggledStyle("bold", true);
    // Setting the same style twice notifies twice; the value is not compared first.
    EXPECT_EQ(toggles, 2);
    Transaction t = state.transaction();
    // The toggled style has to be passed in by the caller. The typed "c" then becomes a bold run
    // of its own, as its style differs from that of "ab".
    t.insertText(state.document().nodeAtPath({0}), 2, "c", std::nullopt, true,
                 state.toggledStyle());
    state.apply(t);
    EXPECT_EQ(state.document().nodeAtPath({0})->attributes().value("delta").dump(),
              R"([{"insert":"ab"},{"insert":"c","attributes":{"bold":true}}])");
    EXPECT_TRUE(state.toggledStyle().isEmpty()); // the caret moved
}

TEST(EditorStateTest, ApplyingOperations)
{
    EditorState state(documentOf({"a", "b"}));
    NodePtr a = state.document().nodeAtPath({0});
    int notified = 0;
    a->addListener([&] { ++notified; });
    Transaction t = state.transaction();
    // Three operations that ask for too much. An update whose new and old attributes are equal
    // must not wake the node's listeners, one at a path that does not exist is skipped, and the
    // delete at {1} removes only "b" although "a" is listed as well.
    t.add(std::make_shared<UpdateOperation>(Path{0}, Attributes{{"x", 1}}, Attributes{{"x", 1}}));
    t.add(std::make_shared<UpdateOperation>(Path{7}, Attributes{{"x", 1}}, Attributes{}));
    t.add(
        std::make_shared<DeleteOperation>(Path{1}, NodeList{state.document().nodeAtPath({1}), a}));
    state.apply(t);
    EXPECT_EQ(notified, 0);
    EXPECT_EQ(outline(state.document()), "a");
}

TEST(EditorStateTest, SelectionCompletionsAlwaysComplete)
{
    // Declared before the states that are given its address, so it outlives them.
    FakeTimerSource timers;
    struct Case {
        SelectionUpdateReason reason;
        bool immediately;
    };
    // Only a change from the user interface has to wait, here for the zero-length timer that
    // advance(0) fires. The other reasons listed finish before the call returns.
    const Case cases[] = {{SelectionUpdateReason::uiEvent, false},
                          {SelectionUpdateReason::transaction, true},
                          {SelectionUpdateReason::selectAll, true},
                          {SelectionUpdateReason::searchHighlight, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(toString(c.reason).toStdString());
        EditorState state(documentOf({"ab"}), &timers);
        QFuture<void> done = state.updateSelectionWithReason(Selection::single({0}, 1), c.reason);
        EXPECT_EQ(done.isFinished(), c.immediately);
        timers.advance(0);
        EXPECT_TRUE(done.isFinished());
        EXPECT_EQ(state.selectionUpdateReason(), c.reason);
    }
    {
        SCOPED_TRACE("view's after-frame hook, and dispose completes what is pending");
        EditorState state(documentOf({"ab"}), &timers);
        std::vector<std::function<void()>> frames;
        // With a scheduler set, completion waits for the collected callbacks instead of the timer,
        // so the test can run them one at a time.
        state.setAfterNextFrameScheduler([&](std::function<void()> f) { frames.push_back(f); });
        QFuture<void> first = state.updateSelectionWithReason(
            Selection::single({0}, 1), SelectionUpdateReason::uiEvent, QVariantMap{{"k", 1}},
            SelectionType::block);
        EXPECT_EQ(state.selectionType(), SelectionType::block);
        EXPECT_EQ(state.selectionExtraInfo()->value("k"), 1);
        QFuture<void> second = state.updateSelectionWithReason(Selection::single({0}, 2),
                                                               SelectionUpdateReason::uiEvent);
        // A selection type is not carried over: the second call names none and goes back to
        // inline.
        EXPECT_EQ(state.selectionType(), SelectionType::inline_);
        // Each callback completes its own call, so running the first leaves the second future
        // pending until dispose finishes it.
        frames.front()();
        EXPECT_TRUE(first.isFinished());
        EXPECT_FALSE(second.isFinished());
        state.dispose();
        EXPECT_TRUE(second.isFinished());
        frames.back()(); // a late frame after dispose is harmless
    }
}

TEST(EditorStateTest, NodesInSelection)
{
    EditorState state(documentOf({"abcd", "xyz", "last"}));
    QStringList texts;
    // The selection runs backwards, from block 2 to block 0, and the nodes come in that same order
    // instead of document order.
    for (const auto& n : state.getNodesInSelection(Selection{{{2}, 0}, {{0}, 0}}))
        texts << n->delta()->toPlainText();
    EXPECT_EQ(texts, (QStringList{"last", "xyz", "abcd"}));
    EXPECT_TRUE(state.getNodesInSelection(Selection::single({9}, 0)).empty());

    // The copies are cut to the selection: "abcd" from offset 2 gives "cd", "xyz" up to offset 1
    // gives "x". The document keeps its full texts.
    auto copies = state.getSelectedNodes(Selection{{{0}, 2}, {{1}, 1}});
    ASSERT_EQ(copies.size(), 2u);
    EXPECT_EQ(copies[0]->delta()->toPlainText(), "cd");
    EXPECT_EQ(copies[1]->delta()->toPlainText(), "x");
    EXPECT_EQ(state.document().nodeAtPath({0})->delta()->toPlainText(), "abcd");
    // Backwards within one block, 3 to 1 is read as 1 to 3 and gives "bc".
    auto single = state.getSelectedNodes(Selection{{{0}, 3}, {{0}, 1}});
    ASSERT_EQ(single.size(), 1u);
    EXPECT_EQ(single[0]->delta()->toPlainText(), "bc");
}

TEST(EditorStateTest, SelectedNodesKeepOnlyTopMostNodes)
{
    EditorState state(Document(Node::create(
        "page", {},
        {textBlock("abc", {textBlock("kid1"), textBlock("kid2")}), textBlock("tail")})));
    // The selection ends inside a child of the block it starts in. Only the parent is returned,
    // since its copy already contains the children. It is cut at the start to "bc", kid1 stays
    // whole and kid2 ends at offset 2 as "ki".
    auto copies = state.getSelectedNodes(Selection{{{0}, 1}, {{0, 1}, 2}});
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(outline(copies[0]), "kid1|ki");
    EXPECT_EQ(copies[0]->delta()->toPlainText(), "bc");
}
