/*
 * Checks how a Transaction collects edits and how EditorState applies them. Node edits are
 * described against the document as it stood when the transaction was made; the transaction
 * rewrites each path for the operations stored before it, so they can be applied one after
 * another. Text edits are buffered and become one update per block when operations() is read. The
 * document changes only in apply(), which also sets the selection and records the undo step.
 */
#include "document_fixture.h"
#include "editor_state/editor_state.h"
#include "fake_timer_source.h"
#include "infra/pure/scrivlet_editor_log.h"
#include "scrivlet/core/transaction.h"

#include <gtest/gtest.h>

using namespace scrivlet;
using namespace scrivlet::test;

namespace {
std::vector<Path> pathsOf(const Transaction& t)
{
    std::vector<Path> out;
    for (const auto& op : t.operations())
        out.push_back(op->path());
    return out;
}
} // namespace

// Every build function names nodes and paths as in the untouched "a|b|c|d", since building does
// not change the document; storedPaths holds what each becomes once the operations ahead of it
// have run.
TEST(TransactionTest, OperationPathsAreRewrittenAgainstEarlierOperations)
{
    struct Case {
        const char* name;
        std::function<void(Transaction&, Document&)> build;
        std::vector<Path> storedPaths;
        QString outlineAfter;
    };
    const Case cases[] = {
        {"update after insert moves",
         [](Transaction& t, Document& d) {
             // Two nodes enter at [1], so b moves from [1] to 1 + 2 = [3]; a lies before them and
             // keeps [0].
             t.insertNodes({1}, {textBlock("n1"), textBlock("n2")});
             t.updateNode(d.nodeAtPath({1}), Attributes{{"x", 1}});
             t.updateNode(d.nodeAtPath({0}), Attributes{{"x", 1}});
         },
         {{1}, {3}, {0}},
         "a|n1|n2|b|c|d"},
        {"three deletes from the old document",
         [](Transaction& t, Document& d) {
             // b, c and d stand at 1, 2 and 3; taking off the 0, 1 and 2 deletes ahead of each
             // gives [1] every time. Without the shift the second delete would hit d.
             t.deleteNode(d.nodeAtPath({1}));
             t.deleteNode(d.nodeAtPath({2}));
             t.deleteNode(d.nodeAtPath({3}));
         },
         {{1}, {1}, {1}},
         "a"},
        {"two inserts at one path keep call order",
         [](Transaction& t, Document&) {
             t.insertNode({1}, textBlock("x"));
             // The first insert already fills [1], so the second is pushed to [2] and lands after
             // it.
             t.insertNode({1}, textBlock("y"));
         },
         {{1}, {2}},
         "a|x|y|b|c|d"},
        {"move to a later path",
         [](Transaction& t, Document& d) { t.moveNode({3}, d.nodeAtPath({0})); },
         {{0}, {2}},
         "b|c|a|d"},
        {"an insert where deleted nodes stood takes their place",
         [](Transaction& t, Document& d) {
             t.deleteNode(d.nodeAtPath({1}));
             t.deleteNode(d.nodeAtPath({2}));
             t.insertNode({1}, textBlock("x"));
             // The target 2 drops to 1 for the first delete, stays 1 for the second, which acts at
             // that same path, and rises to 2 for x.
             t.insertNode({2}, textBlock("y"));
         },
         {{1}, {1}, {1}, {2}},
         "a|x|y|d"},
        {"an update or delete of a deleted node has nothing left to act on",
         [](Transaction& t, Document& d) {
             const NodePtr b = d.nodeAtPath({1});
             t.deleteNode(b);
             // Both later calls are dropped as b is already gone. Kept, they would act on c, which
             // has moved to [1].
             t.updateNode(b, Attributes{{"delta", Json::array({{{"insert", "B"}}})}});
             t.deleteNode(b);
         },
         {{1}},
         "a|c|d"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EditorState state(documentOf({"a", "b", "c", "d"}));
        Transaction t = state.transaction();
        c.build(t, state.document());
        EXPECT_EQ(pathsOf(t), c.storedPaths);
        state.apply(t);
        EXPECT_EQ(outline(state.document()), c.outlineAfter);
        // Every stored path is where its operation acted, so the inverse is exact.
        state.undoManager().undo();
        EXPECT_EQ(outline(state.document()), "a|b|c|d");
    }
}

TEST(TransactionTest, DeletesInsideADeletedSubtree)
{
    auto makeState = [] {
        return std::make_unique<EditorState>(Document(
            Node::create("page", {},
                         {textBlock("a"),
                          textBlock("p", {textBlock("c0"), textBlock("c1"), textBlock("c2")})})));
    };
    {
        SCOPED_TRACE("child first, then parent: both kept, undo restores both");
        auto state = makeState();
        Transaction t = state->transaction();
        t.deleteNodesAtPath({1, 2});
        t.deleteNodesAtPath({1});
        EXPECT_EQ(pathsOf(t), (std::vector<Path>{{1, 2}, {1}}));
        state->apply(t, {}, true);
        EXPECT_EQ(outline(state->document()), "a");
        // Undo must first put the parent back with c0 and c1 and then insert c2 at [1, 2]; in the
        // other order there would be no parent to insert into.
        state->undoManager().undo();
        EXPECT_EQ(outline(state->document()), "a|p[c0|c1|c2]");
    }
    {
        SCOPED_TRACE("parent first: the child delete is dropped");
        auto state = makeState();
        Transaction t = state->transaction();
        t.deleteNodesAtPath({1});
        t.deleteNodesAtPath({1, 2});
        EXPECT_EQ(pathsOf(t), (std::vector<Path>{{1}}));
    }
}

// Offsets of later calls count the text buffered so far: "a" at 0 turns "c" into "ac", and "b" at
// 1 gives "abc".
TEST(TransactionTest, TextEditsFoldIntoOneUpdatePerBlock)
{
    EditorState state(documentOf({"c", "other"}));
    NodePtr block = state.document().nodeAtPath({0});
    Transaction t = state.transaction();
    t.insertText(block, 0, "a");
    t.insertText(block, 1, "b");
    EXPECT_TRUE(t.hasPendingText());
    // Reading operations() turns the buffer into one update and empties it, so pending text has to
    // be checked before this line. The assert also guards front() below against an empty list.
    ASSERT_EQ(t.operations().size(), 1u);
    EXPECT_FALSE(t.hasPendingText());
    const auto& update = static_cast<const UpdateOperation&>(*t.operations().front());
    EXPECT_EQ(update.attributes().toJson().dump(), R"({"delta":[{"insert":"abc"}]})");
    EXPECT_EQ(update.oldAttributes().toJson().dump(), R"({"delta":[{"insert":"c"}]})");
    EXPECT_EQ(t.afterSelection(), Selection::single({0}, 2));
    state.apply(t);
    EXPECT_EQ(block->delta()->toPlainText(), "abc");
}

TEST(TransactionTest, TextCalls)
{
    const Attributes bold{{"bold", true}};
    struct Case {
        const char* name;
        std::function<void(Transaction&, const NodePtr&, const NodePtr&)> build;
        const char* firstText;
        std::optional<Selection> after;
    };
    const Case cases[] = {
        {"delete", [](Transaction& t, const NodePtr& a, const NodePtr&) { t.deleteText(a, 1, 2); },
         R"([{"insert":"ad"}])", Selection::single({0}, 1)},
        {"replace",
         [](Transaction& t, const NodePtr& a, const NodePtr&) { t.replaceText(a, 1, 2, "XY"); },
         R"([{"insert":"aXYd"}])", Selection::single({0}, 3)},
        {"format then unformat",
         [bold](Transaction& t, const NodePtr& a, const NodePtr&) {
             t.formatText(a, 0, 2, bold);
             // A null value removes the attribute from offset 0 to 1, which splits the run: only
             // "b" stays bold.
             t.formatText(a, 0, 1, Attributes{{"bold", nullptr}});
         },
         R"([{"insert":"a"},{"insert":"b","attributes":{"bold":true}},{"insert":"cd"}])",
         Selection::single({0}, 0)},
        {"merge",
         [](Transaction& t, const NodePtr& a, const NodePtr& b) { t.mergeText(a, b, 2, 1); },
         R"([{"insert":"abyz"}])", Selection::single({0}, 2)},
        {"insert delta",
         [bold](Transaction& t, const NodePtr& a, const NodePtr&) {
             Delta d;
             d.insert("Q", bold);
             t.insertTextDelta(a, 4, d);
         },
         R"([{"insert":"abcd"},{"insert":"Q","attributes":{"bold":true}}])",
         Selection::single({0}, 5)},
        {"toggled attributes win",
         [](Transaction& t, const NodePtr& a, const NodePtr&) {
             t.insertText(a, 4, "!", std::nullopt, true, Attributes{{"italic", true}});
         },
         R"([{"insert":"abcd"},{"insert":"!","attributes":{"italic":true}}])",
         Selection::single({0}, 5)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EditorState state(documentOf({"abcd", "xyz"}));
        state.setSelection(Selection::single({0}, 0));
        NodePtr a = state.document().nodeAtPath({0});
        NodePtr b = state.document().nodeAtPath({1});
        Transaction t = state.transaction();
        c.build(t, a, b);
        EXPECT_EQ(t.afterSelection(), c.after);
        state.apply(t);
        EXPECT_EQ(a->attributes().value("delta").dump(), c.firstText);
        // Holds for the merge case too: it keeps "ab", appends "xyz" from offset 1 to give "abyz"
        // and sets the caret at the seam, but leaves b itself for the caller to delete.
        EXPECT_EQ(b->delta()->toPlainText(), "xyz");
    }
}

// The index is checked against the stored text, not the buffered one. The stored length is 2, so 2
// passes and 3 fails, although the buffer already holds three characters. A refused call changes
// neither text nor selection.
TEST(TransactionTest, InsertTextOutsideTheStoredTextIsRefusedWithALogLine)
{
    QStringList lines;
    const int listener = ScrivletEditorLog::addListener(
        [&](const LogRecord& r) { lines << r.loggerName + ": " + r.message; });
    EditorState state(documentOf({"ab"}));
    NodePtr block = state.document().nodeAtPath({0});
    Transaction t = state.transaction();
    t.insertText(block, 2, "c"); // buffered: text is now "abc"
    t.insertText(block, 3, "d"); // stored text is still "ab"
    t.insertText(block, -1, "e");
    // The listener writes to the local lines by reference, so it has to go before the test
    // returns.
    ScrivletEditorLog::removeListener(listener);
    EXPECT_EQ(lines, (QStringList{"editor: The index(3) is out of range or negative.",
                                  "editor: The index(-1) is out of range or negative."}));
    EXPECT_EQ(t.afterSelection(), Selection::single({0}, 3));
    state.apply(t);
    EXPECT_EQ(block->delta()->toPlainText(), "abc");
}

// The buffer must not be shared between transactions: with a shared one, applying t2 could flush
// or lose the "!" that t1 still holds.
TEST(TransactionTest, BufferedTextBelongsToItsOwnTransaction)
{
    // Two editors (two notes) building transactions at the same time.
    EditorState first(documentOf({"one"}));
    EditorState second(documentOf({"two"}));
    Transaction t1 = first.transaction();
    t1.insertText(first.document().nodeAtPath({0}), 3, "!");
    Transaction t2 = second.transaction();
    t2.insertText(second.document().nodeAtPath({0}), 3, "?");
    second.apply(t2);
    EXPECT_EQ(outline(second.document()), "two?");
    EXPECT_EQ(outline(first.document()), "one");
    EXPECT_TRUE(t1.hasPendingText());
    first.apply(t1);
    EXPECT_EQ(outline(first.document()), "one!");
    EXPECT_EQ(outline(second.document()), "two?");
}

// deleteNode derives the after-selection from the state's selection and the deleted path: an
// earlier sibling lowers the caret's index by one, and a later one leaves it. If the caret's block
// or an ancestor of it goes, there is no place left to point at and the value stays unset.
TEST(TransactionTest, DeleteNodeAfterSelection)
{
    {
        SCOPED_TRACE("deleting an earlier sibling shifts the caret with its block");
        EditorState state(documentOf({"a", "b", "c"}));
        state.setSelection(Selection::single({2}, 1));
        Transaction t = state.transaction();
        t.deleteNode(state.document().nodeAtPath({0}));
        EXPECT_EQ(t.afterSelection(), Selection::single({1}, 1));
        state.apply(t);
        EXPECT_EQ(state.selection(), Selection::single({1}, 1));
        EXPECT_EQ(outline(state.document()), "b|c");
    }
    {
        SCOPED_TRACE("deleting a later sibling leaves the caret");
        EditorState state(documentOf({"a", "b", "c"}));
        state.setSelection(Selection::single({0}, 1));
        Transaction t = state.transaction();
        t.deleteNode(state.document().nodeAtPath({2}));
        EXPECT_EQ(t.afterSelection(), Selection::single({0}, 1));
    }
    {
        SCOPED_TRACE("deleting the caret's block leaves the after-selection unset");
        EditorState state(documentOf({"a", "b"}));
        state.setSelection(Selection::single({1}, 1));
        Transaction t = state.transaction();
        t.deleteNode(state.document().nodeAtPath({1}));
        EXPECT_EQ(t.afterSelection(), std::nullopt);
    }
    {
        SCOPED_TRACE("a caret inside the deleted subtree is left unset");
        EditorState state(Document(
            Node::create("page", {}, {textBlock("a"), textBlock("p", {textBlock("child")})})));
        state.setSelection(Selection::single({1, 0}, 2));
        Transaction t = state.transaction();
        t.deleteNode(state.document().nodeAtPath({1}));
        EXPECT_EQ(t.afterSelection(), std::nullopt);
    }
    {
        SCOPED_TRACE("Enter: a later call's selection is not shifted again");
        // Splitting "ab|cd" at [1] as the new-line command does: the tail moves into a new block,
        // the block's children are deleted, and the caret is set in post-transaction terms.
        EditorState state(Document(Node::create(
            "page", {}, {textBlock("x"), textBlock("abcd", {textBlock("kid")}), textBlock("z")})));
        state.setSelection(Selection::single({1}, 2));
        NodePtr block = state.document().nodeAtPath({1});
        Transaction t = state.transaction();
        t.deleteText(block, 2, 2);
        t.insertNode({2}, textBlock("cd", {textBlock("kid")}));
        t.deleteNode(state.document().nodeAtPath({1, 0}));
        // Given in terms of the finished document, where "cd" is at [2]. Shifting it for the
        // insert at [2] would wrongly give [3].
        t.setAfterSelection(Selection::single({2}, 0));
        t.selectionType = SelectionType::inline_;
        state.apply(t);
        EXPECT_EQ(outline(state.document()), "x|ab|cd[kid]|z");
        EXPECT_EQ(state.selection(), Selection::single({2}, 0));
        EXPECT_EQ(state.selectionType(), SelectionType::inline_);
    }
}

TEST(TransactionTest, DebugJson)
{
    EditorState state(documentOf({"a"}));
    state.setSelection(Selection::single({0}, 0));
    Transaction t = state.transaction();
    t.insertNode({1}, textBlock("b"));
    t.setAfterSelection(Selection::single({1}, 0));
    EXPECT_EQ(
        t.toJson().dump(),
        R"({"operations":[{"op":"insert","path":[1],"nodes":[{"type":"paragraph","data":{"delta":[{"insert":"b"}]}}]}],)"
        R"("after_selection":{"start":{"path":[1],"offset":0},"end":{"path":[1],"offset":0}},)"
        R"("before_selection":{"start":{"path":[0],"offset":0},"end":{"path":[0],"offset":0}}})");
    Transaction empty = state.transaction();
    // A new transaction takes the state's selection as its before-selection. With that cleared and
    // no operations, each key is left out instead of being written as null or empty.
    empty.setBeforeSelection(std::nullopt);
    EXPECT_EQ(empty.toJson().dump(), "{}");
}
