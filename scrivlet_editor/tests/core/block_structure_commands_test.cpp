/*
 * Checks the commands that change block nesting and type: tab, shift+tab, backspace at a block's
 * start, enter in typed blocks and the replacement of a block by a markdown symbol. Each test
 * builds a small page in an EditorHarness, sets a caret or range, then presses a key or calls the
 * command directly. The result is compared as an outline string, a selection string and, where it
 * matters, node types and attributes. The return value counts too, since a key can be handled
 * without changing the page.
 */
#include "document_fixture.h"
#include "editor_harness.h"
#include "extensions/command/block_insertion.h"
#include "extensions/command/block_structure_commands.h"
#include "extensions/command/text_transforms.h"

#include <gtest/gtest.h>

#include <functional>

using namespace scrivlet;
using namespace scrivlet::test;

namespace {
NodePtr p(const QString& t, NodeList c = {})
{
    return textBlock(t, std::move(c));
}
NodePtr b(const QString& t, NodeList c = {})
{
    return textBlock(t, std::move(c), QStringLiteral("bulleted_list"));
}

// In outlines a bar separates siblings and brackets hold children, so "a[n|b]" is a block a with
// children n and b. Selections read as path, colon, offset: "[0,1]:1" is offset 1 in the second
// child of the first block, and a range joins two of these with a hyphen.
struct Case {
    const char* name;
    // A builder instead of a finished document, so that the tree is made when its case runs.
    std::function<Document()> document;
    Selection selection;
    const char* key;
    KeyEventResult result;
    const char* outline;
    const char* selectionAfter;
};
} // namespace

TEST(BlockStructureCommandsTest, TabAndShiftTabInNestedLists)
{
    // Nesting needs a previous sibling that can take children: the first item has none and a
    // heading refuses. When three siblings move under a, which already holds x, they are appended
    // after it, so paths [1] to [3] become [0,1] to [0,3]. For shift+tab, the middle child lands
    // right after its old parent while the later sibling c stays inside.
    const Case cases[] = {
        {"tab on a first item is consumed without change",
         [] {
             return pageOf({b("a"), b("b")});
         },
         Selection::collapsed({{0}, 1}), "tab", KeyEventResult::handled, "a|b", "[0]:1"},
        {"tab after a heading is consumed without change",
         [] {
             return pageOf({typed("heading", "h"), p("x")});
         },
         Selection::collapsed({{1}, 0}), "tab", KeyEventResult::handled, "h|x", "[1]:0"},
        {"tab nests under the previous paragraph, offset kept",
         [] {
             return pageOf({p("a", {p("n")}), b("b")});
         },
         Selection::collapsed({{1}, 1}), "tab", KeyEventResult::handled, "a[n|b]", "[0,1]:1"},
        {"tab moves three selected siblings in order",
         [] {
             return pageOf({b("a", {b("x")}), b("b"), b("c"), b("d")});
         },
         Selection{{{1}, 0}, {{3}, 1}}, "tab", KeyEventResult::handled, "a[x|b|c|d]",
         "[0,1]:0-[0,3]:1"},
        {"tab moves a nested item with its own children",
         [] {
             return pageOf({b("a"), b("b", {b("c")})});
         },
         Selection::collapsed({{1}, 0}), "tab", KeyEventResult::handled, "a[b[c]]", "[0,0]:0"},
        {"shift+tab on a top-level block is consumed", [] { return pageOf({b("a")}); },
         Selection::collapsed({{0}, 0}), "shift+tab", KeyEventResult::handled, "a", "[0]:0"},
        {"shift+tab on the middle child of three",
         [] {
             return pageOf({b("p", {b("a"), b("b"), b("c")})});
         },
         Selection::collapsed({{0, 1}, 1}), "shift+tab", KeyEventResult::handled, "p[a|c]|b",
         "[1]:1"},
        {"shift+tab under a quote is consumed without change",
         [] { return pageOf({typed("quote", "q", {b("a")})}); }, Selection::collapsed({{0, 0}, 0}),
         "shift+tab", KeyEventResult::handled, "q[a]", "[0,0]:0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EditorHarness h(c.document());
        h.setSelection(c.selection);
        // Handled with an unchanged outline means the key was consumed, which keeps it distinct
        // from the ignored result checked below.
        EXPECT_EQ(h.press(QString::fromLatin1(c.key)), c.result);
        EXPECT_EQ(h.outline(), QString::fromLatin1(c.outline));
        EXPECT_EQ(h.selectionText(), QString::fromLatin1(c.selectionAfter));
    }
    EditorHarness h(pageOf({b("a"), b("b")}));
    EXPECT_EQ(h.press("tab"), KeyEventResult::ignored); // no selection
    EXPECT_EQ(h.press("shift+tab"), KeyEventResult::ignored);
}

TEST(BlockStructureCommandsTest, BackspaceAtTheStartConvertsTypedBlocks)
{
    {
        // The to-do item carries three kinds of data: a checked state that belongs to its type, a
        // text direction that belongs to the block, and a child. Conversion must drop the first
        // and keep the other two.
        EditorHarness h(pageOf(
            {p("x"), Node::create("todo_list",
                                  Attributes{{"checked", true},
                                             {"delta", Json::array({Json{{"insert", "do"}}})},
                                             {"textDirection", "rtl"}},
                                  {p("child")})}));
        h.setCaret({1}, 0);
        EXPECT_EQ(h.press("backspace"), KeyEventResult::handled);
        const NodePtr n = h.node({1});
        EXPECT_EQ(n->type(), "paragraph");
        EXPECT_FALSE(n->attributesRef().contains("checked"));
        EXPECT_EQ(n->attributesRef().string("textDirection"), "rtl");
        EXPECT_EQ(h.outline(), "x|do[child]");
        EXPECT_EQ(h.selectionText(), "[1]:0");
    }
    {
        SCOPED_TRACE("a paragraph start goes to the general backspace");
        EditorHarness h(pageOf({p("a"), p("b")}));
        h.setCaret({1}, 0);
        // The block already is a paragraph, so there is nothing to convert and b is joined to the
        // end of a.
        h.press("backspace");
        EXPECT_EQ(h.outline(), "ab");
    }
    {
        SCOPED_TRACE("offset 1 of a heading is not converted");
        EditorHarness h(pageOf({typed("heading", "hd")}));
        h.setCaret({0}, 1);
        // Here backspace is an ordinary delete: it removes the h before the caret and the block
        // stays a heading.
        h.press("backspace");
        EXPECT_EQ(h.node({0})->type(), "heading");
        EXPECT_EQ(h.outline(), "d");
    }
}

TEST(BlockStructureCommandsTest, EnterInTypedBlocks)
{
    // The type and attributes are what the command is given, the type to match against the caret's
    // block and the attributes for the new one.
    struct EnterCase {
        const char* name;
        std::function<Document()> document;
        Position caret;
        QString type;
        Attributes attributes;
        bool result;
        const char* outline;
        const char* newType; // type at the caret's path after
        const char* selectionAfter;
    };
    // Text splits at the caret and children go with the second half, as in "ab|cd[c]". An empty
    // item does not split: nested, it moves out one level; at top level it turns into a paragraph;
    // under a quote it stays put, yet the command still reports true.
    const EnterCase cases[] = {
        {"end of a to-do item makes an unchecked one",
         [] {
             return pageOf({Node::create(
                 "todo_list",
                 Attributes{{"checked", true}, {"delta", Json::array({Json{{"insert", "ab"}}})}})});
         },
         {{0}, 2},
         "todo_list",
         Attributes{{"checked", false}},
         true,
         "ab|",
         "todo_list",
         "[1]:0"},
        {"split in a numbered item takes the children",
         [] { return pageOf({typed("numbered_list", "abcd", {p("c")})}); },
         {{0}, 2},
         "numbered_list",
         {},
         true,
         "ab|cd[c]",
         "numbered_list",
         "[1]:0"},
        {"empty nested item moves out",
         [] { return pageOf({b("a", {b("")})}); },
         {{0, 0}, 0},
         "bulleted_list",
         {},
         true,
         "a|",
         "bulleted_list",
         "[1]:0"},
        {"empty top-level item becomes a paragraph",
         [] { return pageOf({b("")}); },
         {{0}, 0},
         "bulleted_list",
         {},
         true,
         "",
         "paragraph",
         "[0]:0"},
        {"empty item under a quote stays",
         [] { return pageOf({typed("quote", "q", {b("")})}); },
         {{0, 0}, 0},
         "bulleted_list",
         {},
         true,
         "q[]",
         "bulleted_list",
         "[0,0]:0"},
        {"another type is not handled",
         [] { return pageOf({p("ab")}); },
         {{0}, 1},
         "bulleted_list",
         {},
         false,
         "ab",
         "paragraph",
         "[0]:1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EditorHarness h(c.document());
        h.setCaret(c.caret.path, c.caret.offset);
        EXPECT_EQ(insertNewLineInType(h.state(), c.type, c.attributes), c.result);
        EXPECT_EQ(h.outline(), QString::fromLatin1(c.outline));
        // Read after the command, because the caret may have moved to a new path, such as from
        // [0,0] to [1] when an empty item moves out.
        const Position at = h.state().selection()->start;
        EXPECT_EQ(h.node(at.path)->type(), QString::fromLatin1(c.newType));
        EXPECT_EQ(h.selectionText(), QString::fromLatin1(c.selectionAfter));
        if (QString::fromLatin1(c.newType) == "todo_list") {
            // The first item was checked, so false here shows that the new item takes the passed
            // attributes instead of copying its neighbour's.
            EXPECT_EQ(h.node(at.path)->attributesRef().value("checked"), false);
        }
    }
    EditorHarness h(pageOf({b("ab")}));
    h.setCaret({0}, 1);
    // The type matches, but true as the fourth argument makes the command decline, and the text
    // must stay unsplit.
    EXPECT_FALSE(insertNewLineInType(h.state(), "bulleted_list", {}, true));
    EXPECT_EQ(h.outline(), "ab");
}

TEST(BlockStructureCommandsTest, FormatMarkdownSymbolReplacesTheBlock)
{
    EditorHarness h(pageOf({p("-x")}));
    h.setCaret({0}, 1);
    // The second callback sees the text before the caret, "-" out of "-x". The third gets the
    // whole delta, so it has to cut the symbol off itself with slice(1). The caret then moves from
    // offset 1 to 0 in the new block.
    const bool done = formatMarkdownSymbol(
        h.state(), [](const Node& n) { return n.type() == "paragraph"; },
        [](const Node&, const QString& text, const Selection&) { return text == "-"; },
        [](const QString&, const NodePtr&, const Delta& delta) {
            return NodeList{textBlock(delta.slice(1).toPlainText(), {}, "bulleted_list")};
        });
    EXPECT_TRUE(done);
    EXPECT_EQ(h.node({0})->type(), "bulleted_list");
    EXPECT_EQ(h.outline(), "x");
    EXPECT_EQ(h.selectionText(), "[0]:0");
    // The node is accepted but the text test fails, so the command must return false.
    EXPECT_FALSE(formatMarkdownSymbol(
        h.state(), [](const Node&) { return true; },
        [](const Node&, const QString&, const Selection&) { return false; },
        [](const QString&, const NodePtr&, const Delta&) { return NodeList{}; }));
}
