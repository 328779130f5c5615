/*
 * Runs the text commands on small in-memory documents and compares the result as an outline, where
 * | parts sibling blocks and [ ] holds children. Each test builds a page, wraps it in an
 * EditorHarness, sets the caret or selection, calls a command on the harness state and reads back
 * the outline, a node or the selection. A selection prints as path and offset, so [1]:0 is the
 * start of the second block. Word boundaries are checked directly on strings.
 */
#include "document_fixture.h"
#include "editor_harness.h"
#include "extensions/command/block_insertion.h"
#include "extensions/command/selection_transform.h"
#include "extensions/command/text_transforms.h"
#include "extensions/services/word_boundary.h"

#include <gtest/gtest.h>

using namespace scrivlet;
using namespace scrivlet::test;

namespace {
NodePtr p(const QString& t, NodeList c = {})
{
    return textBlock(t, std::move(c));
}
} // namespace

// Text after the caret and the nested blocks move together: "abcd" cut at 2 leaves "ab" without
// children, while "cd" gets x, y and the textDirection.
TEST(TextTransformsTest, InsertNewLineSplitsAndMovesChildren)
{
    NodePtr block = p("abcd", {p("x"), p("y")});
    block->updateAttributes(Attributes{{"textDirection", "rtl"}});
    EditorHarness h(pageOf({block}));
    h.setCaret({0}, 2);
    insertNewLine(h.state());
    EXPECT_EQ(h.outline(), "ab|cd[x|y]");
    EXPECT_EQ(h.node({1})->attributesRef().string("textDirection"), "rtl");
    EXPECT_EQ(h.selectionText(), "[1]:0");
    // A range selection makes the command do nothing, even with an explicit position, so the
    // outline must stay as the first split left it.
    h.select({0}, 0, {0}, 1);
    insertNewLine(h.state(), Position{{0}, 1});
    EXPECT_EQ(h.outline(), "ab|cd[x|y]");
}

TEST(TextTransformsTest, DeleteSelectionAcrossKindsOfBlocks)
{
    struct Case {
        const char* name;
        std::function<Document()> document;
        Selection selection;
        const char* outline;
    };
    const Case cases[] = {
        {"paragraph into a divider",
         [] {
             return pageOf({p("abcd"), bareBlock("divider")});
         },
         Selection{{{0}, 2}, {{1}, 1}}, "ab"},
        {"paragraph into a list item keeps nested items as first children",
         [] {
             return pageOf({p("ab"), textBlock("cd", {p("n")}, "bulleted_list")});
         },
         Selection{{{0}, 1}, {{1}, 1}}, "ad[n]"},
        {"nested blocks between the ends go",
         [] {
             // In document order "old" lies between its parent's text and block [1], so it is in
             // the range although its parent stays.
             return pageOf({p("ab", {p("old")}), p("cd")});
         },
         Selection{{{0}, 1}, {{1}, 1}}, "ad"},
        {"heading into a list item puts them after the heading",
         [] {
             // The start block decides where n lands: a paragraph takes it as a child, a heading
             // gets it as the next sibling.
             return pageOf(
                 {textBlock("ab", {}, "heading"), textBlock("cd", {p("n")}, "bulleted_list")});
         },
         Selection{{{0}, 1}, {{1}, 1}}, "ad|n"},
        {"a table inside the range goes whole",
         [] {
             NodePtr cell = Node::create(
                 "table/cell", Attributes{{"colPosition", 0}, {"rowPosition", 0}}, {p("c")});
             return pageOf(
                 {p("ab"),
                  Node::create("table", Attributes{{"colsLen", 1}, {"rowsLen", 1}}, {cell}),
                  p("cd")});
         },
         Selection{{{0}, 1}, {{2}, 1}}, "ad"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EditorHarness h(c.document());
        h.setSelection(c.selection);
        EXPECT_TRUE(deleteSelection(h.state(), c.selection));
        EXPECT_EQ(h.outline(), QString::fromLatin1(c.outline));
    }
    // A caret has nothing to delete, so no transaction may be applied: even an empty one would add
    // an undo step.
    EditorHarness h(pageOf({p("ab")}));
    h.setCaret({0}, 1);
    EXPECT_FALSE(deleteSelection(h.state(), Selection::collapsed({{0}, 1})));
    EXPECT_TRUE(h.state().undoManager().undoSteps.isEmpty());
}

TEST(TextTransformsTest, InsertNodeAfterSelectionAndDeleteSelectedContent)
{
    {
        EditorHarness h(pageOf({p("")}));
        h.setCaret({0}, 0);
        insertQuoteAfterSelection(h.state());
        EXPECT_EQ(h.state().document().root()->children().size(), 1u);
        EXPECT_EQ(h.node({0})->type(), "quote");
        EXPECT_EQ(h.selectionText(), "[0]:0");
    }
    {
        EditorHarness h(pageOf({p("abc")}));
        h.setCaret({0}, 1);
        // Level 9 is clamped to 6. The paragraph has text, so it stays and the heading goes after
        // it.
        insertHeadingAfterSelection(h.state(), 9);
        EXPECT_EQ(h.node({1})->type(), "heading");
        EXPECT_EQ(h.node({1})->attributesRef().value("level"), 6);
        EXPECT_EQ(h.selectionText(), "[1]:0");
        h.select({0}, 0, {0}, 1);
        EXPECT_FALSE(insertNodeAfterSelection(h.state(), p("z")));
    }
    {
        EditorHarness h(pageOf({p("a"), p("bc"), p("def")}));
        h.setCaret({1}, 1);
        // With a caret the whole block goes. "def" then takes path [1] and the caret moves to its
        // end, offset 3.
        deleteSelectedContent(h.state());
        EXPECT_EQ(h.outline(), "a|def");
        EXPECT_EQ(h.selectionText(), "[1]:3");
        // Nothing follows the last block, so the selection is cleared instead of moving back to
        // "a".
        h.setCaret({1}, 0);
        deleteSelectedContent(h.state());
        EXPECT_EQ(h.outline(), "a");
        EXPECT_EQ(h.selectionText(), "none");
    }
}

TEST(TextTransformsTest, ReadsAttributesAtTheCaret)
{
    EditorHarness h(
        pageOf({runsBlock({{"ab", Json{{"bold", true}, {"href", "l.example"}}}, {"cd", nullptr}}),
                p("x")}));
    struct Case {
        int offset;
        bool some;
    };
    // Only offset 1 lies inside the formatted run; offsets 0 and 2 touch its edges and give
    // nothing.
    for (const Case c : {Case{1, true}, Case{2, false}, Case{4, false}, Case{0, false}}) {
        SCOPED_TRACE(c.offset);
        h.setCaret({0}, c.offset);
        EXPECT_EQ(getDeltaAttributesInSelectionStart(h.state()).has_value(), c.some);
    }
    EXPECT_EQ(getDeltaAttributeValueInSelection(h.state(), "href", Selection::collapsed({{0}, 1})),
              QString("l.example"));
    EXPECT_FALSE(
        getDeltaAttributeValueInSelection(h.state(), "href", Selection{{{0}, 0}, {{1}, 1}}));
    EXPECT_EQ(getTextInSelection(h.state(), Selection{{{0}, 1}, {{1}, 1}}),
              QStringList({"bcd", "x"}));
}

// Forward goes towards the start of the document and backward towards its end, so a forward step
// lowers the offset or enters the previous block. A range only collapses: backward from 1 to 3
// gives 3, not 4.
TEST(TextTransformsTest, MoveCursorByGraphemeWordAndLine)
{
    struct Case {
        const char* name;
        Selection from;
        SelectionMoveDirection direction;
        SelectionMoveRange range;
        const char* to;
    };
    using D = SelectionMoveDirection;
    using R = SelectionMoveRange;
    // "a👍🏽 b" is a, the emoji (4 units), space, b.
    const Case cases[] = {
        {"forward over an emoji", Selection::collapsed({{1}, 5}), D::forward, R::character,
         "[1]:1"},
        {"backward over an emoji", Selection::collapsed({{1}, 1}), D::backward, R::character,
         "[1]:5"},
        {"forward at a block start goes to the previous end", Selection::collapsed({{1}, 0}),
         D::forward, R::character, "[0]:5"},
        {"backward by line to the end", Selection::collapsed({{1}, 2}), D::backward, R::line,
         "[1]:7"},
        {"backward by line at the end goes to the next block", Selection::collapsed({{0}, 5}),
         D::backward, R::line, "[1]:0"},
        {"range collapses at its end", Selection{{{0}, 1}, {{0}, 3}}, D::backward, R::character,
         "[0]:3"},
        {"word backward", Selection::collapsed({{0}, 0}), D::backward, R::word, "[0]:5"},
        {"word forward", Selection::collapsed({{0}, 5}), D::forward, R::word, "[0]:0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EditorHarness h(pageOf({p("hello"), p(QString::fromUtf8("a👍🏽 b"))}));
        h.setSelection(c.from);
        moveCursor(h.state(), c.direction, c.range);
        EXPECT_EQ(h.selectionText(), QString::fromLatin1(c.to));
    }
}

// Results are start and exclusive end in UTF-16 units. The family emoji is three surrogate pairs
// and two joiners, 8 units, so it spans 3 to 11 and "yo" 12 to 14.
TEST(WordBoundaryTest, KeepsEmojiSequencesInOneSegment)
{
    const QString text = QString::fromUtf8("hi 👨‍👩‍👧 yo");
    const int emojiStart = 3;
    const int emojiEnd = emojiStart + int(QString::fromUtf8("👨‍👩‍👧").size());
    EXPECT_EQ(wordBoundaryAt(text, 0), std::make_pair(0, 2));
    // Offset 2 is where "hi" ends and the space begins, and the space wins.
    EXPECT_EQ(wordBoundaryAt(text, 2), std::make_pair(2, 3));
    EXPECT_EQ(wordBoundaryAt(text, emojiStart + 2), std::make_pair(emojiStart, emojiEnd));
    EXPECT_EQ(wordBoundaryAt(text, int(text.size())),
              std::make_pair(emojiEnd + 1, int(text.size())));
    EXPECT_EQ(wordBoundaryAt(QString(), 3), std::make_pair(0, 0));
}
