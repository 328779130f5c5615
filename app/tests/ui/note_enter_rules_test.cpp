/*
 * Feeds key presses to a note editor and compares the resulting document, caret and
 * handled/ignored answer with expected values. In the table-driven tests a row goes to runCases as
 * a start page, a selection, the keys, then the expected page, selection and result. Positions
 * read as a block path and a text offset: [1]:0 is the start of the second top-level block, and
 * [0,1,0]:2 is offset 2 in the first block of the second cell of a table at index 0. The last test
 * drives the editor directly, because it must call undo between two checks.
 */
#include "note_editor_harness.h"

#include <gtest/gtest.h>

using namespace varnel::test;
using scrivlet::KeyEventResult;

namespace {
// These short names fill the last column of the rows. An ignored row still expects an unchanged
// page and caret, so it also proves that the rule edited nothing before passing the key on.
constexpr auto handled = KeyEventResult::handled;
constexpr auto ignored = KeyEventResult::ignored;

// The level is stored as a block attribute next to the text. It lets the rows show when a block
// keeps its heading type and when it falls back to a paragraph.
Json heading(int level, const QString& text)
{
    return textBlock("heading", text, {{"level", level}});
}

// Builds a block inside a cell, not the cell itself: tableBlock takes a list of blocks for a cell,
// so {cell("a"), cell("b")} is one cell holding two paragraphs.
Json cell(const QString& text)
{
    return para(text);
}
} // namespace

// Covers Enter without modifiers outside tables. Where text splits, the block type decides what
// the second half becomes: headings continue as a paragraph, while a to-do continues as a to-do
// whose check mark is cleared. An empty bulleted item changes type instead of splitting, so a
// second Enter is needed to get a second block. An empty quote has no such step and gets a
// paragraph after it at once.
TEST(NoteEnterRulesTest, EnterByBlockType)
{
    // In code, Enter adds a line feed unless the caret follows a line feed that ends the text.
    // There "a\n" at offset 2 loses that line feed and a paragraph opens below. The same trimming
    // explains Shift+Enter then Enter: "ab" becomes "ab\n", then "ab" and an empty paragraph. For
    // the range, deleting "bcd" and "x" leaves "a" and "yz" on either side of the split. The row
    // typed through text input has no result column, since its line feed arrives as text and not
    // as a key event.
    runCases({
        {"heading start: the heading empties, its text moves to a paragraph",
         page({heading(1, "Title")}),
         "[0]:0",
         {"enter"},
         page({heading(1, ""), para("Title")}),
         "[1]:0",
         handled},
        {"heading end adds an empty paragraph",
         page({heading(2, "Title")}),
         "[0]:5",
         {"enter"},
         page({heading(2, "Title"), para("")}),
         "[1]:0",
         handled},
        {"checked to-do gives an unchecked item with the rest",
         page({textBlock("todo_list", "buy milk", {{"checked", true}})}),
         "[0]:3",
         {"enter"},
         page({textBlock("todo_list", "buy", {{"checked", true}}),
               textBlock("todo_list", " milk", {{"checked", false}})}),
         "[1]:0",
         handled},
        {"empty bulleted item becomes a paragraph",
         page({textBlock("bulleted_list", "")}),
         "[0]:0",
         {"enter"},
         page({para("")}),
         "[0]:0",
         handled},
        {"empty bulleted item, twice",
         page({textBlock("bulleted_list", "")}),
         "[0]:0",
         {"enter", "enter"},
         page({para(""), para("")}),
         "[1]:0",
         handled},
        {"empty quote stays, a paragraph follows",
         page({textBlock("quote", "")}),
         "[0]:0",
         {"enter"},
         page({textBlock("quote", ""), para("")}),
         "[1]:0",
         handled},
        {"code: a line feed",
         page({textBlock("code", "ab")}),
         "[0]:1",
         {"enter"},
         page({textBlock("code", "a\nb")}),
         "[0]:2",
         handled},
        {"code: a line feed before a line feed that is not last",
         page({textBlock("code", "a\nb")}),
         "[0]:2",
         {"enter"},
         page({textBlock("code", "a\n\nb")}),
         "[0]:3",
         handled},
        {"code: Enter after the last line feed leaves the block",
         page({textBlock("code", "a\n")}),
         "[0]:2",
         {"enter"},
         page({textBlock("code", "a"), para("")}),
         "[1]:0",
         handled},
        {"Shift+Enter then Enter ends the paragraph",
         page({para("ab")}),
         "[0]:2",
         {"shift+enter", "enter"},
         page({para("ab"), para("")}),
         "[1]:0",
         handled},
        {"Enter typed through text input",
         page({para("abcd")}),
         "[0]:2",
         {"type \n"},
         page({para("ab"), para("cd")}),
         "[1]:0"},
        {"a range is deleted, then split",
         page({para("abcd"), para("xyz")}),
         "[0]:1-[1]:1",
         {"enter"},
         page({para("a"), para("yz")}),
         "[1]:0",
         handled},
        {"after an image",
         page({bareBlock("image", {{"url", "a.png"}})}),
         "[0]:0",
         {"enter"},
         page({bareBlock("image", {{"url", "a.png"}}), para("")}),
         "[1]:0",
         handled},
        {"no selection", page({para("a")}), "none", {"enter"}, page({para("a")}), "none", ignored},
    });
}

// Enter in a cell moves instead of splitting, so the cell texts must come out unchanged. The
// target is the end of the text below, not the same column: offset 1 in "abc" lands at offset 2 in
// "xy". When there is no cell to go to, a new paragraph opens directly after the table, ahead of
// blocks that already follow it.
TEST(NoteEnterRulesTest, EnterLeavesTableCellsDownwards)
{
    // One column and two rows, so child 0 lies above child 1. The same value serves as input and
    // expectation, which makes any edit to a cell fail the comparison.
    const Json table = tableBlock(1, 2, {{cell("abc")}, {cell("xy")}});
    // Has a second row on purpose: Enter in the first row must still leave the table, which shows
    // that the column type decides here and not the row count.
    const Json grid = tableBlock(1, 2, {{cell("1")}, {cell("0")}},
                                 {{"isDataGrid", true}, {"columnTypes", {"bool"}}});
    // Ctrl+Enter differs from plain Enter in the last row: "abcd" at offset 2 is cut, "ab" stays
    // in the cell and "cd" becomes the paragraph below. With a range selected, plain Enter only
    // moves the caret and must not delete the selected text.
    runCases({
        {"to the end of the first block of the cell below",
         page({table}),
         "[0,0,0]:1",
         {"enter"},
         page({table}),
         "[0,1,0]:2",
         handled},
        {"a caret on a cell itself leaves the table's cells as they are",
         page({table}),
         "[0,0]:0",
         {"enter"},
         page({table}),
         "[0,1,0]:2",
         handled},
        {"a range in a cell stays selected text",
         page({table}),
         "[0,0,0]:1-[0,0,0]:2",
         {"enter"},
         page({table}),
         "[0,1,0]:2",
         handled},
        {"last row: a new paragraph after the table",
         page({table, para("after")}),
         "[0,1,0]:1",
         {"enter"},
         page({table, para(""), para("after")}),
         "[1]:0",
         handled},
        {"a bool column has no cell below",
         page({grid}),
         "[0,0,0]:0",
         {"enter"},
         page({grid, para("")}),
         "[1]:0",
         handled},
        {"Ctrl+Enter in the last row carries the rest below the table",
         page({tableBlock(1, 1, {{cell("abcd")}})}),
         "[0,0,0]:2",
         {"ctrl+enter"},
         page({tableBlock(1, 1, {{cell("ab")}}), para("cd")}),
         "[1]:0",
         handled},
    });
}

// Ctrl+Enter and Meta+Enter start a paragraph whatever the block type, so a bulleted item is
// followed by a paragraph and not by another item. Shift+Enter stays inside the block and puts a
// line feed in its text.
TEST(NoteEnterRulesTest, CtrlEnterAndShiftEnter)
{
    // A range is replaced by the line feed: in "abc" the "b" between offsets 1 and 2 goes, giving
    // "a\nc" with the caret at 2, just past the break. An image has no text to hold a line feed,
    // so the key is reported as ignored.
    runCases({
        {"Ctrl+Enter splits any block into a paragraph",
         page({heading(1, "abcd")}),
         "[0]:2",
         {"ctrl+enter"},
         page({heading(1, "ab"), para("cd")}),
         "[1]:0",
         handled},
        {"Meta+Enter at the end of a list item",
         page({textBlock("bulleted_list", "ab")}),
         "[0]:2",
         {"meta+enter"},
         page({textBlock("bulleted_list", "ab"), para("")}),
         "[1]:0",
         handled},
        {"Shift+Enter in a cell is a line break",
         page({tableBlock(1, 1, {{cell("ab")}})}),
         "[0,0,0]:1",
         {"shift+enter"},
         page({tableBlock(1, 1, {{cell("a\nb")}})}),
         "[0,0,0]:2",
         handled},
        {"Shift+Enter over a range",
         page({textBlock("code", "abc")}),
         "[0]:1-[0]:2",
         {"shift+enter"},
         page({textBlock("code", "a\nc")}),
         "[0]:2",
         handled},
        {"Shift+Enter on an image is passed on",
         page({bareBlock("image")}),
         "[0]:0",
         {"shift+enter"},
         page({bareBlock("image")}),
         "[0]:0",
         ignored},
    });
}

// Backspace is taken over only with the caret at offset 0; at offset 1 it is passed on. Handled
// does not mean changed: with a single block on the page the key is consumed and nothing moves.
TEST(NoteEnterRulesTest, BackspaceAtTheStartOfABlock)
{
    const Json bold{{"bold", true}};
    // In a merge the earlier block's type wins and the runs keep their formats, with the caret at
    // the join: "ab" plus bold "cd" gives a paragraph and offset 2. If the earlier paragraph is
    // empty, it is removed instead, so the heading after it keeps its type. An image cannot take
    // text, so only an empty block after it is deleted.
    runCases({
        {"the only block stays",
         page({heading(1, "a")}),
         "[0]:0",
         {"backspace"},
         page({heading(1, "a")}),
         "[0]:0",
         handled},
        {"not at the start",
         page({para("a"), para("bc")}),
         "[1]:1",
         {"backspace"},
         page({para("a"), para("bc")}),
         "[1]:1",
         ignored},
        {"merges into the previous block with the runs' formats",
         page({para("ab"), runsBlock("heading", {{"cd", bold}}, {{"level", 1}})}),
         "[1]:0",
         {"backspace"},
         page({runsBlock("paragraph", {{"ab", nullptr}, {"cd", bold}})}),
         "[0]:2",
         handled},
        {"an empty block goes",
         page({para("ab"), textBlock("quote", "")}),
         "[1]:0",
         {"backspace"},
         page({para("ab")}),
         "[0]:2",
         handled},
        {"an empty previous paragraph goes, the block keeps its type",
         page({para("x"), para(""), heading(2, "T")}),
         "[2]:0",
         {"backspace"},
         page({para("x"), heading(2, "T")}),
         "[1]:0",
         handled},
        {"after an image: an empty block goes",
         page({bareBlock("image", {{"url", "a.png"}}), para("")}),
         "[1]:0",
         {"backspace"},
         page({bareBlock("image", {{"url", "a.png"}})}),
         "[0]:0",
         handled},
        {"after an image: a block with text is passed on",
         page({bareBlock("image", {{"url", "a.png"}}), para("b")}),
         "[1]:0",
         {"backspace"},
         page({bareBlock("image", {{"url", "a.png"}}), para("b")}),
         "[1]:0",
         ignored},
        {"a nested first child is passed on",
         page({para("a", {para("b")})}),
         "[0,0]:0",
         {"backspace"},
         page({para("a", {para("b")})}),
         "[0,0]:0",
         ignored},
    });
}

// Inside a cell, the first block is never joined to another cell. What happens depends on the
// number of blocks: a lone empty heading turns into a paragraph, a lone block with text passes the
// key on, and a cell with two blocks consumes it without a change.
TEST(NoteEnterRulesTest, BackspaceInAndAfterTables)
{
    // The bottom-right cell is found by position, not by child order.
    Json table = tableBlock(2, 2, {{cell("a")}, {cell("b")}, {cell("c")}, {cell("d")}});
    // Puts the cell "d" at child index 2 and "c" at 3, so code that simply took the last child
    // would merge into "c" and fail.
    std::swap(table["children"][2], table["children"][3]);
    // Must be copied after the swap: index 2 then means the "d" cell here too, and the child order
    // matches the input.
    Json merged = table;
    // "xy" from the paragraph below is appended to "d", which is why the expected caret is at
    // offset 1, between the two.
    merged["children"][2]["children"][0]["data"]["delta"] = {{{"insert", "dxy"}}};
    // In the last row the cell ends with an empty block but has another one, so that empty block
    // is deleted and "xy" stays outside the table with the caret where it was.
    runCases({
        {"first block of a cell with one block: an empty heading becomes a paragraph",
         page({tableBlock(1, 1, {{heading(1, "")}})}),
         "[0,0,0]:0",
         {"backspace"},
         page({tableBlock(1, 1, {{para("")}})}),
         "[0,0,0]:0",
         handled},
        {"first block of a cell with one block that has text is passed on",
         page({tableBlock(1, 1, {{cell("a")}})}),
         "[0,0,0]:0",
         {"backspace"},
         page({tableBlock(1, 1, {{cell("a")}})}),
         "[0,0,0]:0",
         ignored},
        {"first block of a cell with two blocks: nothing, never across cells",
         page({tableBlock(1, 1, {{cell(""), cell("b")}})}),
         "[0,0,0]:0",
         {"backspace"},
         page({tableBlock(1, 1, {{cell(""), cell("b")}})}),
         "[0,0,0]:0",
         handled},
        {"after a table: into the last block of the bottom-right cell",
         page({table, para("xy")}),
         "[1]:0",
         {"backspace"},
         page({merged}),
         "[0,2,0]:1",
         handled},
        {"after a table: an empty last block of a cell with more blocks goes",
         page({tableBlock(1, 1, {{cell("a"), cell("")}}), para("xy")}),
         "[1]:0",
         {"backspace"},
         page({tableBlock(1, 1, {{cell("a")}}), para("xy")}),
         "[1]:0",
         handled},
    });
}

// Delete is taken over only in an empty block. In the middle of the page the block is removed and
// the caret path stays [1]:0, which now names the block that moved up. The last block is kept and
// the key consumed, and an only child is turned into a paragraph so that its parent keeps a child.
TEST(NoteEnterRulesTest, DeleteInAnEmptyBlock)
{
    runCases({
        {"in the middle: the next block moves up",
         page({para("a"), para(""), para("b")}),
         "[1]:0",
         {"delete"},
         page({para("a"), para("b")}),
         "[1]:0",
         handled},
        {"Shift+Delete too",
         page({para("a"), heading(1, ""), para("b")}),
         "[1]:0",
         {"shift+delete"},
         page({para("a"), para("b")}),
         "[1]:0",
         handled},
        {"the last block stays",
         page({para("a"), para("")}),
         "[1]:0",
         {"delete"},
         page({para("a"), para("")}),
         "[1]:0",
         handled},
        {"an only child becomes a paragraph",
         page({para("a", {heading(1, "")})}),
         "[0,0]:0",
         {"delete"},
         page({para("a", {para("")})}),
         "[0,0]:0",
         handled},
        {"a block with text is passed on",
         page({para("a"), para("b")}),
         "[0]:1",
         {"delete"},
         page({para("a"), para("b")}),
         "[0]:1",
         ignored},
    });
}

// Faults of the rules as first written, each with the case that showed it.
TEST(NoteEnterRulesTest, Mends)
{
    // Most rows guard nested children when their parent is merged, removed or retyped. Children of
    // a removed block take its place, so the caret path may shift: replacing an empty paragraph by
    // "k1" and "k2" moves "cd" from [1] to [2]. A block that merely changes type keeps its
    // children nested. In the first row Ctrl+Enter has a cell below, so it moves the caret to the
    // end of "xy" and leaves "abcd" whole.
    runCases({
        {"Ctrl+Enter above another cell moves the caret and keeps the text",
         page({tableBlock(1, 2, {{cell("abcd")}, {cell("xy")}})}),
         "[0,0,0]:2",
         {"ctrl+enter"},
         page({tableBlock(1, 2, {{cell("abcd")}, {cell("xy")}})}),
         "[0,1,0]:2",
         handled},
        {"Backspace after a table keeps a cell's only paragraph",
         page({tableBlock(1, 1, {{cell("")}}), runsBlock("quote", {{"xy", {{"bold", true}}}})}),
         "[1]:0",
         {"backspace"},
         page({tableBlock(1, 1, {{runsBlock("paragraph", {{"xy", {{"bold", true}}}})}})}),
         "[0,0,0]:0",
         handled},
        {"Backspace merge: the children of the merged block stay",
         page({para("ab"), para("cd", {para("kid")})}),
         "[1]:0",
         {"backspace"},
         page({para("abcd"), para("kid")}),
         "[0]:2",
         handled},
        {"Backspace removal of an empty paragraph: its children take its place",
         page({para("", {para("k1"), para("k2")}), para("cd")}),
         "[1]:0",
         {"backspace"},
         page({para("k1"), para("k2"), para("cd")}),
         "[2]:0",
         handled},
        {"Backspace of an empty block: its children stay",
         page({para("ab"), textBlock("bulleted_list", "", {}, {para("kid")})}),
         "[1]:0",
         {"backspace"},
         page({para("ab"), para("kid")}),
         "[0]:2",
         handled},
        {"Delete in the middle: the children move up to the caret",
         page({para("a"), para("", {para("kid")}), para("b")}),
         "[1]:0",
         {"delete"},
         page({para("a"), para("kid"), para("b")}),
         "[1]:0",
         handled},
        {"Delete of an only child keeps its children",
         page({para("a", {textBlock("heading", "", {{"level", 1}}, {para("kid")})})}),
         "[0,0]:0",
         {"delete"},
         page({para("a", {para("", {para("kid")})})}),
         "[0,0]:0",
         handled},
        {"Enter on a nested empty paragraph moves it out, its children stay",
         page({textBlock("bulleted_list", "a", {}, {para("", {para("kid")}), para("b")})}),
         "[0,0]:0",
         {"enter"},
         page({textBlock("bulleted_list", "a", {}, {para("kid"), para("b")}), para("")}),
         "[1]:0",
         handled},
        {"Enter on an empty list item keeps its children",
         page({textBlock("numbered_list", "", {}, {para("kid")})}),
         "[0]:0",
         {"enter"},
         page({para("", {para("kid")})}),
         "[0]:0",
         handled},
    });
}

// One key may delete, insert and move blocks together. A single undo must reverse the whole of it
// and bring the caret back too, or the user would step through half-finished states.
TEST(NoteEnterRulesTest, EachKeyIsOneUndoStep)
{
    struct Case {
        const char* name;
        // Serves both as the starting page and as the page expected after undo.
        Json before;
        // Compared literally with selectionText() at the end, so it must be spelled exactly as the
        // editor prints selections.
        const char* selection;
        const char* key;
    };
    // Add only keys that are handled and change the page; others stop the test at the assertions
    // below.
    const Case cases[] = {
        {"Enter splitting a heading", page({heading(1, "abcd")}), "[0]:2", "enter"},
        {"Enter on a nested empty paragraph",
         page({textBlock("bulleted_list", "a", {}, {para("", {para("kid")}), para("b")})}),
         "[0,0]:0", "enter"},
        {"Backspace merge with children", page({para("ab"), para("cd", {para("kid")})}), "[1]:0",
         "backspace"},
        {"Backspace into a table", page({tableBlock(1, 1, {{cell("")}}), para("xy")}), "[1]:0",
         "backspace"},
        {"Delete with children", page({para("a"), para("", {para("kid")}), para("b")}), "[1]:0",
         "delete"},
        {"Ctrl+Enter in the last row", page({tableBlock(1, 1, {{cell("abcd")}})}), "[0,0,0]:2",
         "ctrl+enter"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new editor per case keeps the edits of one case out of the undo history of the next.
        NoteEditor note(c.before);
        note.editor.setSelection(selectionFrom(QString::fromUtf8(c.selection)));
        ASSERT_EQ(note.run({QString::fromLatin1(c.key)}), handled);
        // Without this check a key that did nothing would pass, since the page would equal the
        // original after undo anyway.
        ASSERT_NE(note.document(), nlohmann::json::parse(c.before.dump()));
        // Called once on purpose: if the key had been recorded as two steps, the page would be
        // only partly restored and the next check would fail.
        note.editor.state().undoManager().undo();
        // Dumping and parsing again turns the case's page into a plain nlohmann::json value for
        // the comparison.
        EXPECT_EQ(note.document(), nlohmann::json::parse(c.before.dump()));
        EXPECT_EQ(note.editor.selectionText().toStdString(), c.selection);
    }
}
