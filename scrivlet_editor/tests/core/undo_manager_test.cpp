/*
 * Checks how applied transactions are grouped into undo steps and what undo and redo bring back. A
 * fake timer source drives the clock: an edit joins the open step until 50 ms pass without another
 * edit, then a timer seals it. Undo applies the inverse operations of the last step and makes it
 * available to redo, until a new edit clears the redo steps. The tests type through the Editor
 * helper, which advances the clock after each key.
 */
#include "document_fixture.h"
#include "editor_state/editor_state.h"
#include "fake_timer_source.h"

#include <gtest/gtest.h>

using namespace scrivlet;
using namespace scrivlet::test;

namespace {
struct Editor {
    FakeTimerSource timers;
    // Built with a pointer to timers, so it is declared after it: members are created in this
    // order and destroyed in reverse, which keeps the timer source alive for as long as the state.
    EditorState state;

    explicit Editor(const QStringList& texts) : state(documentOf(texts), &timers) {}

    // Appends each character in a transaction of its own, with the caret set first so the step can
    // restore it. The clock also moves after the last character, so a gap of 50 or more leaves the
    // step sealed, while 0 leaves it open.
    void type(const QString& text, int gapMs = 0)
    {
        for (QChar c : text) {
            NodePtr block = state.document().nodeAtPath({0});
            const int at = int(block->delta()->length());
            state.setSelection(Selection::single({0}, at));
            Transaction t = state.transaction();
            t.insertText(block, at, c);
            state.apply(t);
            timers.advance(gapMs);
        }
    }
    QString text() { return outline(state.document()); }
    UndoManager& undo() { return state.undoManager(); }
};
} // namespace

// Each edit restarts the wait. At 49 ms the third key comes 98 ms after the first and still joins,
// so one undo clears all; at 50 ms the timer fires and each key is its own step.
TEST(UndoManagerTest, EditsWithin50msFormOneStep)
{
    struct Case {
        const char* name;
        int gapMs;
        const char* afterOneUndo;
    };
    const Case cases[] = {{"20 ms apart", 20, ""},
                          {"49 ms apart", 49, ""},
                          {"50 ms apart", 50, "ab"},
                          {"100 ms apart", 100, "ab"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Editor e({""});
        e.type("abc", c.gapMs);
        e.undo().undo();
        EXPECT_EQ(e.text(), c.afterOneUndo);
    }
}

// A step holds one update per block it changed, however many keys and attribute changes went
// into it: it undoes all of them at once, and its redo gives back the very last state.
TEST(UndoManagerTest, ChangesOfOneBlockInAStepJoin)
{
    Editor e({"start"});
    const QByteArray before = e.state.document().toJsonText();
    const auto setAttribute = [&](const char* key, Json value) {
        Transaction t = e.state.transaction();
        t.updateNode(e.state.document().nodeAtPath({0}), Attributes{{key, std::move(value)}});
        e.state.apply(t);
    };
    e.type("ab");
    setAttribute("level", 2);
    e.type("c");
    setAttribute("checked", true);
    setAttribute("level", nullptr);
    e.type("d");
    const QByteArray after = e.state.document().toJsonText();
    ASSERT_EQ(e.undo().undoSteps.size(), 1);
    EXPECT_EQ(e.undo().undoSteps.last()->operations.size(), 1u);
    e.undo().undo();
    EXPECT_EQ(e.state.document().toJsonText(), before);
    e.undo().redo();
    EXPECT_EQ(e.state.document().toJsonText(), after);
    e.undo().undo();
    EXPECT_EQ(e.state.document().toJsonText(), before);
}

TEST(UndoManagerTest, SkipHistoryDebounceSealsAtOnce)
{
    Editor e({""});
    NodePtr block = e.state.document().nodeAtPath({0});
    Transaction t1 = e.state.transaction();
    t1.insertText(block, 0, "a");
    // The third argument closes the step without waiting, so t2 starts a new one though the clock
    // has not moved.
    e.state.apply(t1, {}, true);
    Transaction t2 = e.state.transaction();
    t2.insertText(block, 1, "b");
    e.state.apply(t2);
    EXPECT_EQ(e.undo().undoSteps.size(), 2);
    e.undo().undo();
    EXPECT_EQ(e.text(), "a");
}

TEST(UndoManagerTest, KeepsAtMost200Steps)
{
    Editor e({""});
    // A 60 ms gap seals a step per key. The 201st pushes out the oldest, so 200 undos work, the
    // last does nothing and the first "x" stays.
    for (int i = 0; i < 201; ++i)
        e.type("x", 60);
    EXPECT_EQ(e.undo().undoSteps.size(), FixedSizeStack::capacity);
    for (int i = 0; i < 201; ++i)
        e.undo().undo();
    EXPECT_EQ(e.text(), "x"); // the first step is gone
}

TEST(UndoManagerTest, UndoAppliesInversesInReverseAndRestoresSelections)
{
    Editor e({"a", "b"});
    e.state.setSelection(Selection::single({0}, 1));
    QStringList applied;
    QObject::connect(&e.state, &EditorState::transactionStream,
                     [&](TransactionTime time, const Transaction& t, ApplyOptions) {
                         if (time != TransactionTime::before)
                             return;
                         for (const auto& op : t.operations())
                             applied
                                 << QString::fromStdString(op->toJson()["op"].get<std::string>()) +
                                        op->path().toString();
                     });
    Transaction t = e.state.transaction();
    t.insertNode({1}, textBlock("new"));
    t.updateNode(e.state.document().nodeAtPath({0}), Attributes{{"level", 1}});
    t.setAfterSelection(Selection::single({1}, 3));
    e.state.apply(t);
    EXPECT_EQ(e.text(), "a|new|b");
    applied.clear();
    e.undo().undo();
    // The update came last, so it is undone first: each inverse then meets the document just as
    // its operation left it.
    EXPECT_EQ(applied, (QStringList{"update[0]", "delete[1]"}));
    EXPECT_EQ(e.text(), "a|b");
    EXPECT_FALSE(e.state.document().nodeAtPath({0})->attributes().contains("level"));
    EXPECT_EQ(e.state.selection(), Selection::single({0}, 1));
    e.undo().redo();
    EXPECT_EQ(e.text(), "a|new|b");
    EXPECT_EQ(e.state.selection(), Selection::single({1}, 3));
}

// Code that holds a node across a delete and its undo must still see the live one, so undo puts
// back the same object and not an equal copy.
TEST(UndoManagerTest, UndoReinsertsTheVeryNodes)
{
    Editor e({"a", "b"});
    NodePtr b = e.state.document().nodeAtPath({1});
    Transaction t = e.state.transaction();
    t.deleteNode(b);
    e.state.apply(t);
    e.undo().undo();
    EXPECT_EQ(e.state.document().nodeAtPath({1}), b);
}

TEST(UndoManagerTest, RedoNeverOverwritesNewerText)
{
    {
        SCOPED_TRACE("an edit right after undo opens a new step and clears redo");
        Editor e({""});
        e.type("ab", 100);
        e.undo().undo(); // "a"
        e.type("Z");     // within 50 ms of the undo
        EXPECT_TRUE(e.undo().redoSteps.isEmpty());
        // With the redo steps cleared this does nothing; a kept "b" step would replace "aZ" by its
        // stored "ab".
        e.undo().redo();
        EXPECT_EQ(e.text(), "aZ");
        e.undo().undo();
        EXPECT_EQ(e.text(), "a");
    }
    {
        SCOPED_TRACE("an edit after undoing everything clears redo");
        Editor e({""});
        e.type("a", 100);
        e.undo().undo();
        e.type("Q", 100);
        e.undo().redo();
        EXPECT_EQ(e.text(), "Q");
    }
    {
        SCOPED_TRACE(
            "redo keeps the further redo steps, and the next edit after redo is its own step");
        Editor e({""});
        e.type("abc", 100);
        e.undo().undo();
        e.undo().undo();
        EXPECT_EQ(e.text(), "a");
        e.undo().redo();
        EXPECT_EQ(e.text(), "ab");
        // The clock has not moved since the redo, yet "!" must not join the redone "b", or one
        // undo would remove both.
        e.type("!");
        EXPECT_TRUE(e.undo().redoSteps.isEmpty());
        e.undo().undo();
        EXPECT_EQ(e.text(), "ab");
    }
    {
        SCOPED_TRACE("redo twice in a row");
        Editor e({""});
        e.type("abc", 100);
        e.undo().undo();
        e.undo().undo();
        e.undo().redo();
        e.undo().redo();
        EXPECT_EQ(e.text(), "abc");
    }
}

TEST(UndoManagerTest, EmptyTransactionsAndEmptyStacks)
{
    Editor e({"a"});
    Transaction empty = e.state.transaction();
    e.state.apply(empty);
    // A transaction without operations is recorded as a step too. The calls below include one undo
    // and one redo more than there are steps, and those must do nothing.
    EXPECT_EQ(e.undo().undoSteps.size(), 1);
    e.undo().undo();
    e.undo().undo();
    e.undo().redo();
    e.undo().redo();
    EXPECT_EQ(e.text(), "a");
}

TEST(UndoManagerTest, DisposeCancelsTheSealTimer)
{
    Editor e({""});
    e.type("a");
    // The gap of 0 leaves the seal timer waiting; dispose() has to cancel it, or it could fire on
    // a state already shut down.
    EXPECT_EQ(e.timers.pendingCount(), 1);
    e.state.dispose();
    EXPECT_EQ(e.timers.pendingCount(), 0);
}
