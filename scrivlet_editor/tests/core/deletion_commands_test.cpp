/*
 * Presses deletion keys in an editor harness and checks the key result, the document and the caret
 * afterwards. Small builders make the page, a DeletionCase describes one key press, and run()
 * carries it out in a harness of its own. Situations that need a special selection type or reason
 * set up the harness by hand. Outlines join blocks with "|" and put children in brackets; a
 * selection reads "[path]:offset", with a second position after "-" for a range.
 */
#include "document_fixture.h"
#include "editor_harness.h"

#include <gtest/gtest.h>

#include <functional>

using namespace scrivlet;
using namespace scrivlet::test;

namespace {

NodePtr para(const QString& text, NodeList children = {})
{
    return textBlock(text, std::move(children));
}
NodePtr bullet(const QString& text, NodeList children = {})
{
    return textBlock(text, std::move(children), QStringLiteral("bulleted_list"));
}
// Builds a table with one column in which each given block becomes the content of one row's cell.
// A caret in the second cell of a table at the top of the page therefore has the path {0, 1, 0}:
// table, cell, block.
NodePtr table(NodeList cellTexts)
{
    NodeList cells;
    int row = 0;
    for (auto& content : cellTexts) {
        cells.push_back(Node::create(QStringLiteral("table/cell"),
                                     Attributes{{"colPosition", 0}, {"rowPosition", row++}},
                                     {content}));
    }
    // The count is taken before the call, because the list is moved away in the same argument list
    // and the arguments have no fixed order of evaluation.
    const int rows = int(cells.size());
    return Node::create(QStringLiteral("table"), Attributes{{"colsLen", 1}, {"rowsLen", rows}},
                        std::move(cells));
}

// The document is a function rather than a value, so the tree is built only when the case runs and
// no other case has edited it.
struct DeletionCase {
    const char* name;
    std::function<Document()> document;
    Selection selection;
    const char* key;
    KeyEventResult result;
    const char* outline;
    const char* selectionAfter;
};

// The selection is set before the outline is stored, so "before" is the state the key press meets.
// An ignored key must leave the document as it was, whatever outline the row expects.
void run(const DeletionCase& c)
{
    SCOPED_TRACE(c.name);
    EditorHarness h(c.document());
    h.setSelection(c.selection);
    const QString before = h.outline();
    EXPECT_EQ(h.press(QString::fromLatin1(c.key)), c.result);
    EXPECT_EQ(h.outline(), QString::fromUtf8(c.outline));
    EXPECT_EQ(h.selectionText(), QString::fromLatin1(c.selectionAfter));
    if (c.result == KeyEventResult::ignored) {
        EXPECT_EQ(h.outline(), before);
    }
}

// Offsets count UTF-16 units, not visible characters. A thumbs-up with a skin tone takes 4 units,
// so the caret after "a" and that emoji is at 5; the family emoji takes 8, which puts the caret
// after "x" and the family at 9.
Selection caret(Path path, int offset)
{
    return Selection::collapsed({std::move(path), offset});
}

} // namespace

TEST(BackspaceCommandTest, AtEveryKindOfPosition)
{
    const DeletionCase cases[] = {
        {"inside text", [] { return pageOf({para("abc")}); }, caret({0}, 2), "backspace",
         KeyEventResult::handled, "ac", "[0]:1"},
        {"shift+backspace too", [] { return pageOf({para("abc")}); }, caret({0}, 2),
         "shift+backspace", KeyEventResult::handled, "ac", "[0]:1"},
        {"emoji with skin tone goes whole", [] { return pageOf({para("a👍🏽")}); },
         caret({0}, 5), "backspace", KeyEventResult::handled, "a", "[0]:1"},
        {"family emoji goes whole", [] { return pageOf({para("x👨‍👩‍👧")}); },
         caret({0}, 9), "backspace", KeyEventResult::handled, "x", "[0]:1"},
        {"first block start is ignored", [] { return pageOf({para("abc")}); }, caret({0}, 0),
         "backspace", KeyEventResult::ignored, "abc", "[0]:0"},
        {"merges into previous block",
         [] {
             return pageOf({para("ab"), para("cd")});
         },
         caret({1}, 0), "backspace", KeyEventResult::handled, "abcd", "[0]:2"},
        {"merge keeps children as next siblings",
         [] {
             // The child x does not move under the merged block. It becomes the next block on the
             // level of its former parent.
             return pageOf({para("ab"), para("cd", {para("x")})});
         },
         caret({1}, 0), "backspace", KeyEventResult::handled, "abcd|x", "[0]:2"},
        {"merge skips blocks without text",
         [] {
             // The text of "cd" jumps over the divider to reach "ab", and the divider stays behind
             // the joined block.
             return pageOf({para("ab"), bareBlock("divider"), para("cd")});
         },
         caret({2}, 0), "backspace", KeyEventResult::handled, "abcd|divider", "[0]:2"},
        {"divider is removed, caret stays on the path",
         [] {
             // The path {1} is unchanged but names another block afterwards: first the divider,
             // then "cd".
             return pageOf({para("ab"), bareBlock("divider"), para("cd")});
         },
         caret({1}, 0), "backspace", KeyEventResult::handled, "ab|cd", "[1]:0"},
        {"list item start converts first", [] { return pageOf({bullet("a", {bullet("b")})}); },
         caret({0, 0}, 0), "backspace", KeyEventResult::handled, "a[b]", "[0,0]:0"},
        {"last nested child steps out", [] { return pageOf({para("a", {para("b")})}); },
         caret({0, 0}, 0), "backspace", KeyEventResult::handled, "a|b", "[1]:0"},
        {"first of two nested children merges into the parent, its children follow the parent",
         [] {
             // Since c follows, b cannot step out and joins a instead. Then c stays a child of the
             // joined block and x moves out behind it, giving "ab[c]|x" with the caret at 1, the
             // old end of "a".
             return pageOf({para("a", {para("b", {para("x")}), para("c")})});
         },
         caret({0, 0}, 0), "backspace", KeyEventResult::handled, "ab[c]|x", "[0]:1"},
        {"nested child with children merges",
         [] { return pageOf({para("a", {para("b", {para("x")})})}); }, caret({0, 0}, 0),
         "backspace", KeyEventResult::handled, "ab|x", "[0]:1"},
        {"start of a table cell is consumed",
         [] {
             // The key counts as handled although nothing changes, so the text of the second cell
             // is not pulled into the first.
             return pageOf({table({para("c1"), para("c2")})});
         },
         caret({0, 1, 0}, 0), "backspace", KeyEventResult::handled,
         "table[table/cell[c1]|table/cell[c2]]", "[0,1,0]:0"},
        {"block after a table does not merge into it",
         [] {
             return pageOf({table({para("c1")}), para("after")});
         },
         caret({1}, 0), "backspace", KeyEventResult::ignored, "table[table/cell[c1]]|after",
         "[1]:0"},
        {"range across blocks",
         [] {
             return pageOf({para("abc"), para("xyz")});
         },
         Selection{{{0}, 1}, {{1}, 2}}, "backspace", KeyEventResult::handled, "az", "[0]:1"},
        {"backward range the same",
         [] {
             // The selection starts after it ends, and the result must match the forward case: the
             // kept parts are "a" and "z", with the caret at the join.
             return pageOf({para("abc"), para("xyz")});
         },
         Selection{{{1}, 2}, {{0}, 1}}, "backspace", KeyEventResult::handled, "az", "[0]:1"},
        {"range over three blocks",
         [] {
             // Only the outer blocks keep a part, "ab" and "yz"; the one in the middle goes whole.
             return pageOf({para("abc"), para("mid"), para("xyz")});
         },
         Selection{{{0}, 2}, {{2}, 1}}, "backspace", KeyEventResult::handled, "abyz", "[0]:2"},
        {"no selection", [] { return pageOf({para("abc")}); }, Selection::invalid(), "backspace",
         KeyEventResult::ignored, "abc", "[-1]:-1"},
    };
    for (const auto& c : cases)
        run(c);
}

TEST(BackspaceCommandTest, BlockSelectionAndSelectAll)
{
    {
        SCOPED_TRACE("block selection removes only the block at the stored start");
        EditorHarness h(pageOf({para("a"), para("b"), para("c")}));
        // The stored start is block 2 and the end is block 0. Only c is removed, which shows that
        // a block selection is not treated as the range between its two ends.
        h.state().updateSelectionWithReason(Selection{{{2}, 0}, {{0}, 0}},
                                            SelectionUpdateReason::uiEvent, std::nullopt,
                                            SelectionType::block);
        EXPECT_EQ(h.press("delete"), KeyEventResult::handled);
        EXPECT_EQ(h.outline(), "a|b");
        EXPECT_EQ(h.selectionText(), "none");
        EXPECT_EQ(h.state().selectionType(), std::nullopt);
    }
    {
        SCOPED_TRACE("after select-all one empty paragraph is left");
        EditorHarness h(pageOf({para("a", {para("n")}), bareBlock("divider"), para("c")}));
        // The reason passed here marks the selection as a select-all. The nested block and the
        // divider must disappear as well.
        h.setSelection(Selection{{{0}, 0}, {{2}, 1}}, SelectionUpdateReason::selectAll);
        EXPECT_EQ(h.press("backspace"), KeyEventResult::handled);
        EXPECT_EQ(h.outline(), "");
        // An empty outline fits both an empty page and a single empty paragraph, so the type and
        // the number of blocks are checked separately.
        EXPECT_EQ(h.node({0})->type(), "paragraph");
        EXPECT_EQ(h.state().document().root()->children().size(), 1u);
        EXPECT_EQ(h.selectionText(), "[0]:0");
    }
}

TEST(DeleteCommandTest, AtEveryKindOfPosition)
{
    const DeletionCase cases[] = {
        {"inside text", [] { return pageOf({para("abc")}); }, caret({0}, 1), "delete",
         KeyEventResult::handled, "ac", "[0]:1"},
        {"emoji goes whole", [] { return pageOf({para("👍🏽b")}); }, caret({0}, 0), "delete",
         KeyEventResult::handled, "b", "[0]:0"},
        {"joins the next block",
         [] {
             return pageOf({para("ab"), para("cd")});
         },
         caret({0}, 2), "delete", KeyEventResult::handled, "abcd", "[0]:2"},
        {"end of the last block is ignored", [] { return pageOf({para("ab")}); }, caret({0}, 2),
         "delete", KeyEventResult::ignored, "ab", "[0]:2"},
        {"caret on a block without text is ignored",
         [] {
             // A divider has no text in which a caret could delete, and the text of the next block
             // must not be pulled into it.
             return pageOf({bareBlock("divider"), para("x")});
         },
         caret({0}, 0), "delete", KeyEventResult::ignored, "divider|x", "[0]:0"},
        {"end of a last nested child is ignored",
         [] {
             // The next block in reading order is c, but it lies outside the parent of b, so
             // nothing is joined.
             return pageOf({bullet("a", {bullet("b")}), para("c")});
         },
         caret({0, 0}, 1), "delete", KeyEventResult::ignored, "a[b]|c", "[0,0]:1"},
        {"joins the first nested item and adopts its children",
         [] {
             // The text of b joins a, and its child x is added after c among the children of a.
             // Backspace differs: there x ends up behind the parent.
             return pageOf({bullet("a", {bullet("b", {bullet("x")}), bullet("c")})});
         },
         caret({0}, 1), "delete", KeyEventResult::handled, "ab[c|x]", "[0]:1"},
        {"skips a divider to the next text",
         [] {
             // Same outcome as backspace from the other side: the text crosses the divider, which
             // then follows the joined block.
             return pageOf({para("ab"), bareBlock("divider"), para("cd")});
         },
         caret({0}, 2), "delete", KeyEventResult::handled, "abcd|divider", "[0]:2"},
        {"does not join into a table",
         [] {
             return pageOf({para("ab"), table({para("c1")})});
         },
         caret({0}, 2), "delete", KeyEventResult::ignored, "ab|table[table/cell[c1]]", "[0]:2"},
        {"range", [] { return pageOf({para("hello")}); }, Selection{{{0}, 1}, {{0}, 4}}, "delete",
         KeyEventResult::handled, "ho", "[0]:1"},
    };
    for (const auto& c : cases)
        run(c);
}

// A word deletion also takes the white space between the caret and the word. From offset 13 in
// "hello world" with two trailing spaces, the spaces and "world" go and the caret lands at 6.
// Inside a word only the part on the caret's side goes, so offset 8 leaves "hello rld". With "one"
// selected, the right-hand deletion starts at the range's end and removes " two".
TEST(WordAndLineDeletionTest, OverWordsSpacesAndEmoji)
{
    const DeletionCase cases[] = {
        {"left word", [] { return pageOf({para("hello world")}); }, caret({0}, 11),
         "ctrl+backspace", KeyEventResult::handled, "hello ", "[0]:6"},
        {"left word with white space before the caret",
         [] { return pageOf({para("hello world  ")}); }, caret({0}, 13), "ctrl+backspace",
         KeyEventResult::handled, "hello ", "[0]:6"},
        {"left word inside a word", [] { return pageOf({para("hello world")}); }, caret({0}, 8),
         "ctrl+backspace", KeyEventResult::handled, "hello rld", "[0]:6"},
        {"left word after an emoji", [] { return pageOf({para("ab 👍🏽")}); }, caret({0}, 7),
         "ctrl+backspace", KeyEventResult::handled, "ab ", "[0]:3"},
        {"left word at offset 0 is backspace",
         [] {
             return pageOf({para("ab"), para("cd")});
         },
         caret({1}, 0), "ctrl+backspace", KeyEventResult::handled, "abcd", "[0]:2"},
        {"left word on a range is backspace", [] { return pageOf({para("hello")}); },
         Selection{{{0}, 1}, {{0}, 3}}, "ctrl+backspace", KeyEventResult::handled, "hlo", "[0]:1"},
        {"left word over two blocks is ignored",
         [] {
             // Unlike plain backspace, the word command leaves a range over two blocks alone, and
             // the selection must survive unchanged.
             return pageOf({para("ab"), para("cd")});
         },
         Selection{{{0}, 1}, {{1}, 1}}, "ctrl+backspace", KeyEventResult::ignored, "ab|cd",
         "[0]:1-[1]:1"},
        {"right word", [] { return pageOf({para("hello world")}); }, caret({0}, 0), "ctrl+delete",
         KeyEventResult::handled, " world", "[0]:0"},
        {"right word over white space", [] { return pageOf({para("hello  world")}); },
         caret({0}, 5), "ctrl+delete", KeyEventResult::handled, "hello", "[0]:5"},
        {"right word before an emoji", [] { return pageOf({para("👍🏽 ab")}); }, caret({0}, 0),
         "ctrl+delete", KeyEventResult::handled, " ab", "[0]:0"},
        {"right word at the end is delete",
         [] {
             // With no text to the right of the caret, the command acts as a plain delete and
             // joins the next block.
             return pageOf({para("ab"), para("cd")});
         },
         caret({0}, 2), "ctrl+delete", KeyEventResult::handled, "abcd", "[0]:2"},
        {"right word after a range keeps the range", [] { return pageOf({para("one two three")}); },
         Selection{{{0}, 0}, {{0}, 3}}, "ctrl+delete", KeyEventResult::handled, "one three",
         "[0]:3"},
        {"left line", [] { return pageOf({para("hello world")}); }, caret({0}, 6),
         "ctrl+alt+backspace", KeyEventResult::handled, "world", "[0]:0"},
        {"left line with a range is ignored", [] { return pageOf({para("hello")}); },
         Selection{{{0}, 1}, {{0}, 2}}, "ctrl+alt+backspace", KeyEventResult::ignored, "hello",
         "[0]:1-[0]:2"},
    };
    for (const auto& c : cases)
        run(c);
}
