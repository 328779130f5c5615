/*
 * Drives the editor the way a user and the platform would and compares the resulting document,
 * caret, clipboard and messages sent to the platform. Editing scenarios build a small document in
 * an EditorHarness, place a caret or range, then type, press keys, compose or paste. In the
 * expected strings "|" separates blocks in the outline, and a caret reads as its path in brackets
 * followed by the offset. Text exchanged with the platform carries one leading space, so a
 * platform offset is one more than the document offset. The focus counter and the slash menu
 * factory live outside the harness, so a test that changes them has to leave them reset for the
 * tests that follow.
 */
#include "document_fixture.h"
#include "editor/registries/standard_registries.h"
#include "editor_harness.h"
#include "extensions/clipboard/clipboard_commands.h"
#include "extensions/input/text_editing_value.h"
#include "extensions/services/keep_editor_focus_notifier.h"
#include "extensions/slash/selection_menu_item.h"

#include <gtest/gtest.h>

using namespace scrivlet;
using namespace scrivlet::test;

// The cursor position in the new text settles where a change happened when the strings alone are
// ambiguous. Going from "aa" to "aaa" could mean an insertion at 0, 1 or 2; a cursor at 3 means
// the new letter ends there, so the start must be 2.
TEST(TextInputBridgeTest, DiffClassification)
{
    struct Case {
        const char* name;
        QString oldText;
        QString newText;
        int cursor;
        Diff diff;
    };
    // The last three rows share one Diff layout: start, deleted text, inserted text. In the first
    // row the cursor is 5 and one letter was added, so the start is 4. Equal texts still give a
    // Diff, with both strings empty and the start at the end of the text (2 for " x"), not at the
    // cursor.
    const Case cases[] = {
        {"insert in the middle", " hello", " helalo", 5, {4, "", "a"}},
        {"appended equal letter", "aa", "aaa", 3, {2, "", "a"}},
        {"delete", " abc", " ac", 2, {2, "b", ""}},
        {"replace word", " the cat", " the dog", 8, {5, "cat", "dog"}},
        {"same text", " x", " x", 1, {2, "", ""}},
    };
    for (const auto& c : cases) {
        // Adds the row's name to a failure message, since the checks are the same source lines for
        // each row.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(getDiff(c.oldText, c.newText, c.cursor), c.diff);
    }
    EXPECT_EQ(Diff({4, "", "a"}).toString(), "Diff[4, \"\", \"a\"]");
}

// The document offset 3 in "hello" becomes 4 in " hello" on the way out, and the platform offset 2
// becomes 1 on the way back. Both directions of the shift are covered, so a change to the leading
// space has to be made on both sides.
TEST(TextInputBridgeTest, AttachAndTypeInPlatformForm)
{
    EditorHarness h(documentOf({"hello"}));
    h.setCaret({0}, 3);
    h.attachInput();
    // An ASSERT rather than an EXPECT, because calling back() on an empty list is undefined; the
    // test has to stop here if nothing was sent.
    ASSERT_EQ(h.platform().sentStates.size(), 1u);
    EXPECT_EQ(h.platform().sentStates.back().text, " hello");
    EXPECT_EQ(h.platform().sentStates.back().selection, TextSelection::collapsed(4));
    h.attachInput(); // equal value: nothing sent
    EXPECT_EQ(h.platform().sentStates.size(), 1u);
    // Typing at offset 3 gives "hel" + "a" + "lo", and the caret follows the new letter from 3 to
    // 4.
    h.type("a");
    EXPECT_EQ(h.outline(), "helalo");
    EXPECT_EQ(h.selectionText(), "[0]:4");

    // A caret move without text change moves the editor's caret.
    TextEditingValue moved = *h.textInput().currentTextEditingValue();
    // Only the selection of the copied value changes. With the text equal, the bridge has no
    // insertion or deletion to apply and treats the update as a caret move.
    moved.selection = TextSelection::collapsed(2);
    h.textInput().updateEditingValue(moved);
    EXPECT_EQ(h.selectionText(), "[0]:1");
}

// One harness is carried through delete, merge and split, so each step depends on the block
// structure left by the one before.
TEST(TextInputBridgeTest, BackspaceAndEnterThroughTheBridge)
{
    EditorHarness h(documentOf({"ab", "cd"}));
    h.setCaret({0}, 2);
    h.backspace();
    EXPECT_EQ(h.outline(), "a|cd");
    // At a block start the platform deletes the leading space: the block commands run.
    h.setCaret({1}, 0);
    // Merges "cd" into the previous block. The caret lands at the join, offset 1, which is the old
    // length of "a", so the newline typed next splits the text at the same place.
    h.backspace();
    EXPECT_EQ(h.outline(), "acd");
    EXPECT_EQ(h.selectionText(), "[0]:1");
    h.type("\n");
    EXPECT_EQ(h.outline(), "a|cd");

    // A heading at its start is turned into a paragraph by backspace. It is the first block, so
    // there is no previous block to merge with.
    EditorHarness heading(pageOf({typed("heading", "h")}));
    heading.setCaret({0}, 0);
    heading.backspace();
    EXPECT_EQ(heading.node({0})->type(), "paragraph");
}

// The first argument of compose is the text shown while composing, the second the text finally
// committed. Only the committed text may remain in the document.
TEST(TextInputBridgeTest, ComposingCommittedAndCancelled)
{
    EditorHarness h(documentOf({"ab"}));
    h.setCaret({0}, 1);
    // The two letters "ni" are replaced by one character, so the caret goes from 1 to 2 and not to
    // 3. The composing range must be empty afterwards, or later input would still be taken as part
    // of the composition.
    h.compose("ni", "\u65e5");
    EXPECT_EQ(h.outline(), "a\u65e5b");
    EXPECT_EQ(h.selectionText(), "[0]:2");
    EXPECT_EQ(h.textInput().composingTextRange(), TextRange::empty());

    EditorHarness cancel(documentOf({"ab"}));
    cancel.setCaret({0}, 1);
    // An empty commit stands for a cancelled composition: "xy" is removed again and "ab" is left
    // as it was.
    cancel.compose("xy", "");
    EXPECT_EQ(cancel.outline(), "ab");

    // Composed text never reaches the character triggers.
    EditorHarness trigger(documentOf({"-"}));
    trigger.setCaret({0}, 1);
    trigger.compose(" ", " ");
    EXPECT_EQ(trigger.node({0})->type(), "paragraph");
}

// An interceptor that returns true takes over the insertion, so the editor does not apply it. The
// platform has its own copy of the text and has already added the "c"; unless " ab" is sent back,
// the two copies differ and the next diff starts from the wrong text.
TEST(TextInputBridgeTest, InterceptorRestoresThePlatformValue)
{
    struct TakeAll : ScrivletKeyboardServiceInterceptor {
        bool interceptInsert(const TextEditingDeltaInsertion&, EditorState&) override
        {
            return true;
        }
    } takeAll;
    // The interceptor list holds a plain pointer, so takeAll is declared before the harness and
    // therefore destroyed after it.
    EditorHarness h(documentOf({"ab"}));
    h.interceptors.push_back(&takeAll);
    h.setCaret({0}, 2);
    h.type("c");
    EXPECT_EQ(h.outline(), "ab");
    EXPECT_EQ(h.textInput().currentTextEditingValue()->text, " ab");
    EXPECT_EQ(h.platform().sentStates.back().text, " ab");
}

// Two increases followed by one close must give 0. A close that only decreased the counter would
// leave 1, and that would carry over into later tests, such as the slash menu test that expects
// exactly 1 while opening.
TEST(TextInputBridgeTest, CloseResetsTheKeepFocusCounter)
{
    EditorHarness h(documentOf({"ab"}));
    h.setCaret({0}, 0);
    h.attachInput();
    keepEditorFocusNotifier().increase();
    keepEditorFocusNotifier().increase();
    h.textInput().close();
    EXPECT_EQ(keepEditorFocusNotifier().value(), 0);
    EXPECT_FALSE(h.textInput().currentTextEditingValue());
    EXPECT_EQ(h.platform().closeCount, 1);
    // deleteBackward: at offset 0 does nothing.
    h.attachInput();
    h.textInput().performSelector("deleteBackward:");
    EXPECT_EQ(h.outline(), "ab");
}

// Validity is checked apart from matching because an invalid QRegularExpression simply matches
// nothing, and the rows that expect false would then pass for the wrong reason.
TEST(ClipboardTest, PatternsCompileAndMatch)
{
    EXPECT_TRUE(clipboardLinkRegex().isValid());
    EXPECT_TRUE(clipboardPhoneRegex().isValid());
    struct Case {
        QString text;
        bool phone;
    };
    // Case is named in each element so that the braced list has a type the loop can deduce. The
    // rows mark the limits of the phone pattern: a bare number such as "2024" matches, one digit
    // is too short, single separators are accepted between digits, and two in a row are not.
    for (const auto& c : {Case{"+49 151 2345", true}, Case{"2024", true}, Case{"7", false},
                          Case{"1-2.3", true}, Case{"12--3", false}}) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(clipboardPhoneRegex().match(c.text).hasMatch(), c.phone);
    }
}

// Copy and cut differ when nothing is selected. Copy reports the key as ignored, while cut takes
// the whole block that holds the caret.
TEST(ClipboardTest, CopyAndCut)
{
    EditorHarness h(documentOf({"abcd", "xyz"}));
    // The range runs from offset 2 of "abcd" to offset 1 of "xyz", which gives "cd" and "x"; the
    // block boundary between them becomes a newline in the clipboard text.
    h.select({0}, 2, {1}, 1);
    EXPECT_EQ(h.press("ctrl+c"), KeyEventResult::handled);
    EXPECT_EQ(h.clipboard().text, "cd\nx");
    h.setCaret({0}, 1);
    EXPECT_EQ(h.press("ctrl+c"), KeyEventResult::ignored);

    EditorHarness cut(documentOf({"a", "b", "c"}));
    cut.setCaret({1}, 0);
    // The caret sits in "b" with no range, so the block's text goes to the clipboard and the block
    // itself is removed, not just emptied.
    cut.press("ctrl+x");
    EXPECT_EQ(cut.clipboard().text, "b");
    EXPECT_EQ(cut.outline(), "a|c");
}

TEST(ClipboardTest, PastePlainText)
{
    struct Case {
        const char* name;
        // A function rather than a finished Document, so that the tree is built when its row runs.
        std::function<Document()> document;
        Selection selection;
        QString text;
        const char* outline;
        const char* selectionAfter;
    };
    // The first pasted line joins the text before the caret and the last one joins the text after
    // it. "a\r\nb\r\n" holds three lines, the last of them empty, so "xy" split at 1 becomes "xa",
    // "b" and "" + "y", with the caret at offset 0 of the third block. In the range row "b" and
    // "c" are deleted first, leaving "ad", and "Z" then goes in at 1.
    const Case cases[] = {
        {"CRLF lines split the caret block", [] { return documentOf({"xy"}); },
         Selection::collapsed({{0}, 1}), "a\r\nb\r\n", "xa|b|y", "[2]:0"},
        {"one line into an empty paragraph", [] { return documentOf({""}); },
         Selection::collapsed({{0}, 0}), "hello", "hello", "[0]:5"},
        {"two lines into the middle of a heading", [] { return pageOf({typed("heading", "hd")}); },
         Selection::collapsed({{0}, 1}), "a\nb", "ha|bd", "[1]:1"},
        {"range over two blocks deleted first",
         [] {
             return documentOf({"ab", "cd"});
         },
         Selection{{{0}, 1}, {{1}, 1}}, "Z", "aZd", "[0]:2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EditorHarness h(c.document());
        h.setSelection(c.selection);
        h.paste(c.text);
        EXPECT_EQ(h.outline(), c.outline);
        EXPECT_EQ(h.selectionText(), c.selectionAfter);
    }

    // The first pasted line goes into the existing block, which keeps its type and its level 2.
    // The following line becomes a plain paragraph instead of a second heading.
    EditorHarness heading(pageOf({typed("heading", "")}));
    heading.node({0})->updateAttributes(Attributes{{"level", 2}});
    heading.setCaret({0}, 0);
    heading.paste("a\nb");
    EXPECT_EQ(heading.node({0})->type(), "heading");
    EXPECT_EQ(heading.node({0})->attributesRef().value("level"), 2);
    EXPECT_EQ(heading.node({1})->type(), "paragraph");
}

// Results are compared as parsed JSON, so the run boundaries and attributes count but not the
// spacing of the expected string.
TEST(ClipboardTest, PastedLinks)
{
    struct Case {
        const char* name;
        QString text;
        const char* delta;
    };
    // Only the first address in a text is linked; a second one stays in the plain run after it.
    // Without an address, text matching the phone pattern is linked as a whole, with "tel:" put
    // before it unchanged, spaces included. That is why "2024" becomes a link too, while "7" stays
    // plain.
    const Case cases[] = {
        {"address between words", "see https://a.io/x now",
         R"([{"insert":"see "},{"insert":"https://a.io/x","attributes":{"href":"https://a.io/x"}},{"insert":" now"}])"},
        {"only the first address", "http://a.io http://b.io",
         R"([{"insert":"http://a.io","attributes":{"href":"http://a.io"}},{"insert":" http://b.io"}])"},
        {"phone", "+1 555 1234",
         R"([{"insert":"+1 555 1234","attributes":{"href":"tel:+1 555 1234"}}])"},
        {"year", "2024", R"([{"insert":"2024","attributes":{"href":"tel:2024"}}])"},
        {"single digit", "7", R"([{"insert":"7"}])"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EditorHarness h(documentOf({""}));
        h.setCaret({0}, 0);
        h.paste(c.text);
        EXPECT_EQ(h.deltaJson({0}), Json::parse(c.delta));
    }

    // With a range selected, a pasted address does not replace the words. It is set as the link of
    // the nine selected characters, whose text is kept.
    EditorHarness words(documentOf({"two words"}));
    words.select({0}, 0, {0}, 9);
    words.paste("https://x.org");
    EXPECT_EQ(words.deltaJson({0}),
              Json::parse(R"([{"insert":"two words","attributes":{"href":"https://x.org"}}])"));
}

// Inside a bold run the pasted text takes over the format, so the delta stays one run.
TEST(ClipboardTest, PasteKeepsTheRunFormatInside)
{
    EditorHarness h(QByteArray(R"({"document":{"type":"page","children":[{"type":"paragraph",
        "data":{"delta":[{"insert":"bold","attributes":{"bold":true}}]}}]}})"));
    h.setCaret({0}, 2);
    h.paste("X");
    EXPECT_EQ(h.deltaJson({0}), Json::parse(R"([{"insert":"boXld","attributes":{"bold":true}}])"));
    // Offset 5 is the end of "boXld". Two operations afterwards mean that "Y" did not join the
    // bold run; had it taken the format, the runs would have merged into one.
    h.setCaret({0}, 5);
    h.paste("Y");
    EXPECT_EQ(h.node({0})->delta()->operations().size(), 2u);
}

// Several pasted blocks split the caret's block in two and go between the halves. The caret ends
// after the last pasted block, "two", and not in the remaining half.
TEST(ClipboardTest, PasteHtmlIntoTheMiddleOfABlock)
{
    struct Case {
        const char* name;
        int offset;
        const char* outline;
        const char* selection;
    };
    // The empty half is treated differently at the two ends: at offset 4 nothing is left after the
    // caret and no block is made for it, while at offset 0 the empty first block stays. In each
    // row "two" is therefore block 2, and the caret is at its end, offset 3.
    const Case cases[] = {
        {"middle", 2, "ab|one|two|cd", "[2]:3"},
        {"end drops the empty piece", 4, "abcd|one|two", "[2]:3"},
        {"start keeps an empty first piece", 0, "|one|two|abcd", "[2]:3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EditorHarness h(documentOf({"abcd"}));
        h.setCaret({0}, c.offset);
        h.pasteHtml("<p>one</p><p>two</p>");
        EXPECT_EQ(h.outline(), c.outline);
        EXPECT_EQ(h.selectionText(), c.selection);
    }
    // A single pasted paragraph is merged into the text at the caret instead of splitting the
    // block. The bold run keeps its own format between two plain runs.
    EditorHarness single(documentOf({"abcd"}));
    single.setCaret({0}, 2);
    single.pasteHtml("<p><b>X</b></p>");
    EXPECT_EQ(
        single.deltaJson({0}),
        Json::parse(
            R"([{"insert":"ab"},{"insert":"X","attributes":{"bold":true}},{"insert":"cd"}])"));
    // With a range selected this paste changes nothing: "b" is not deleted and "one" is not
    // inserted. Plain text over a range behaves differently, as the "aZd" row above shows.
    EditorHarness range(documentOf({"abcd"}));
    range.select({0}, 1, {0}, 2);
    range.pasteHtml("<p>one</p>");
    EXPECT_EQ(range.outline(), "abcd");
}

// Calls the handler directly on the editor state. The text is read as Markdown: "# T" gives a
// heading without its marker, the blank line gives no block of its own, and an empty block follows
// "body".
TEST(ClipboardTest, HandlePastePlainTextAsMarkdown)
{
    EditorHarness h(documentOf({""}));
    h.setCaret({0}, 0);
    handlePastePlainText(h.state(), "# T\n\nbody");
    EXPECT_EQ(h.outline(), "T|body|");
    EXPECT_EQ(h.node({0})->type(), "heading");
}

namespace {
Document tableDocument()
{
    // 2 columns × 2 rows, cells stored column by column; texts "a" "bb" / "ccc" "d".
    auto cell = [](int col, int row, const QString& text) {
        // The text is in a child of the cell, not in the cell node, so a caret path inside the
        // table has three parts.
        return Node::create("table/cell", Attributes{{"colPosition", col}, {"rowPosition", row}},
                            {textBlock(text)});
    };
    return pageOf(
        {Node::create("table", Attributes{{"colsLen", 2}, {"rowsLen", 2}},
                      {cell(0, 0, "a"), cell(0, 1, "bb"), cell(1, 0, "ccc"), cell(1, 1, "d")}),
         textBlock("after")});
}
// Path of the paragraph of child `index` of the table.
Path cellText(int index)
{
    // The first 0 is the table and the last 0 the cell's only child. With two rows the index is
    // column * 2 + row, so cellText(2) is column 1, row 0 ("ccc") and cellText(1) is column 0, row
    // 1 ("bb").
    return {0, index, 0};
}
} // namespace

// Keys move row by row although the cells are stored column by column, so going from (1,0) to
// (0,1) means going from child 2 back to child 1.
TEST(TableCommandsTest, NavigationAtEveryEdge)
{
    struct Case {
        const char* name;
        Path path;
        int offset;
        const char* key;
        KeyEventResult result;
        const char* selection;
    };
    // The texts differ in length so that offsets get cut: down from offset 3 of "ccc" lands at 1
    // in "d", and up from offset 2 of "bb" at 1 in "a". Going back to (1,0) differs by key, as the
    // left arrow goes to its end, 3, and shift+tab to its start, 0. Keys that cannot move the
    // caret are still reported as handled, so that they do not fall through to other handling.
    const Case cases[] = {
        {"right at the end moves to the next column", cellText(0), 1, "arrow right",
         KeyEventResult::handled, "[0,2,0]:0"},
        {"right in the last column wraps to the next row", cellText(2), 3, "arrow right",
         KeyEventResult::handled, "[0,1,0]:0"},
        {"right in the last cell is consumed", cellText(3), 1, "arrow right",
         KeyEventResult::handled, "[0,3,0]:1"},
        {"right inside the text is the caret's", cellText(2), 1, "arrow right",
         KeyEventResult::handled, "[0,2,0]:2"},
        {"left at the start of (0,1) goes to the end of (1,0)", cellText(1), 0, "arrow left",
         KeyEventResult::handled, "[0,2,0]:3"},
        {"left at the start of (0,0) is consumed", cellText(0), 0, "arrow left",
         KeyEventResult::handled, "[0,0,0]:0"},
        {"left inside the text is the caret's", cellText(0), 1, "arrow left",
         KeyEventResult::handled, "[0,0,0]:0"},
        {"down keeps the offset within the target", cellText(2), 3, "arrow down",
         KeyEventResult::handled, "[0,3,0]:1"},
        {"down in the bottom row is consumed", cellText(1), 1, "arrow down",
         KeyEventResult::handled, "[0,1,0]:1"},
        {"up in the top row is consumed", cellText(0), 0, "arrow up", KeyEventResult::handled,
         "[0,0,0]:0"},
        {"up", cellText(1), 2, "arrow up", KeyEventResult::handled, "[0,0,0]:1"},
        {"tab in the last cell of row 0 goes to row 1", cellText(2), 1, "tab",
         KeyEventResult::handled, "[0,1,0]:0"},
        {"tab in the last cell does nothing", cellText(3), 0, "tab", KeyEventResult::handled,
         "[0,3,0]:0"},
        {"shift+tab before the first cell does nothing", cellText(0), 0, "shift+tab",
         KeyEventResult::handled, "[0,0,0]:0"},
        {"shift+tab from (0,1) goes to (1,0)", cellText(1), 1, "shift+tab", KeyEventResult::handled,
         "[0,2,0]:0"},
        {"enter moves down", cellText(0), 1, "enter", KeyEventResult::handled, "[0,1,0]:0"},
        {"enter in the bottom row adds a paragraph after the table", cellText(3), 1, "enter",
         KeyEventResult::handled, "[1]:0"},
        {"backspace at a cell start is consumed", cellText(2), 0, "backspace",
         KeyEventResult::handled, "[0,2,0]:0"},
        {"backspace inside a cell deletes", cellText(2), 1, "backspace", KeyEventResult::handled,
         "[0,2,0]:0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new table for each row, because enter and backspace change the document.
        EditorHarness h(tableDocument());
        h.setCaret(c.path, c.offset);
        EXPECT_EQ(h.press(c.key), c.result);
        EXPECT_EQ(h.selectionText(), c.selection);
    }

    // The caret "[1]:0" in the table above would also fit a move into the existing "after" block.
    // Checking the texts shows that an empty paragraph was inserted at 1 and "after" moved to 2.
    EditorHarness enter(tableDocument());
    enter.setCaret(cellText(3), 1);
    enter.press("enter");
    EXPECT_EQ(enter.node({1})->delta()->toPlainText(), "");
    EXPECT_EQ(enter.node({2})->delta()->toPlainText(), "after");

    // Enter over a range that spans two cells is consumed, and the text of the first cell is left
    // alone.
    EditorHarness span(tableDocument());
    span.select(cellText(0), 0, cellText(1), 1);
    EXPECT_EQ(span.press("enter"), KeyEventResult::handled);
    EXPECT_EQ(span.node(cellText(0))->delta()->toPlainText(), "a");

    // A slash typed in a cell becomes ordinary text. The check covers the text only, not whether a
    // menu was opened.
    EditorHarness slash(tableDocument());
    slash.setCaret(cellText(0), 1);
    slash.type("/");
    EXPECT_EQ(slash.node(cellText(0))->delta()->toPlainText(), "a/");
}

TEST(SlashMenuTest, FilteringByKeyword)
{
    struct Case {
        QString keyword;
        QStringList names;
    };
    // The match is not limited to the displayed name: "list" also finds "Checkbox" and "rule"
    // finds "Divider". Results are compared in order, and a keyword without a match gives an empty
    // list.
    const Case cases[] = {
        {"list", {"Bulleted List", "Numbered List", "Checkbox"}},
        {"H2", {"H2"}},
        {"rule", {"Divider"}},
        {"tab", {"Table"}},
        {"zzz", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keyword.toStdString());
        QStringList names;
        for (const auto& item : filterSelectionMenuItems(standardSelectionMenuItems(), c.keyword))
            names << item.name();
        EXPECT_EQ(names, c.names);
    }
}

// Covers the way from typing the slash, through the menu factory, to an item's handler, which
// first has to remove the slash and the filter text and then changes the block or adds one after
// it.
TEST(SlashMenuTest, SlashOpensTheMenuAndItemsReplaceOrFollowTheBlock)
{
    // Counts the calls instead of showing anything. The test keeps its own shared pointer to it,
    // so the counts can still be read after the editor is done with the menu.
    struct RecordingMenu : SelectionMenuService {
        void show() override { ++shown; }
        void dismiss() override { ++dismissed; }
        int shown = 0;
        int dismissed = 0;
    };
    auto menu = std::make_shared<RecordingMenu>();
    // Starts at -1, a value the counter is not expected to have, so a factory that was not called
    // shows up as a failure.
    int keepFocusWhileOpen = -1;
    setSelectionMenuFactory([&](EditorState&, const NodePtr&, const auto& items, bool deleteSlash) {
        EXPECT_EQ(items.size(), 11u);
        EXPECT_TRUE(deleteSlash);
        // Read inside the factory because the raised value is short-lived: it is 1 while the menu
        // is being opened and back at 0 once type returns.
        keepFocusWhileOpen = keepEditorFocusNotifier().value();
        return menu;
    });
    EditorHarness h(documentOf({""}));
    h.setCaret({0}, 0);
    h.type("/h1");
    EXPECT_EQ(menu->shown, 1);
    EXPECT_EQ(keepFocusWhileOpen, 1);
    EXPECT_EQ(keepEditorFocusNotifier().value(), 0);
    // The item is copied, since the list it comes from is a temporary; the copy can then be given
    // its own onExecute before the handler runs.
    auto item = filterSelectionMenuItems(standardSelectionMenuItems(), "h1").front();
    item.onExecute = [&] { menu->dismiss(); };
    item.handler(h.state(), menu.get());
    EXPECT_EQ(h.node({0})->type(), "heading");
    EXPECT_EQ(h.outline(), "");
    EXPECT_EQ(menu->dismissed, 1);
    // The factory captures local variables by reference. Left installed, it would refer to dead
    // variables the next time a slash opens a menu.
    setSelectionMenuFactory({});

    struct ItemCase {
        const char* name;
        QString text;
        const char* outline;
        const char* selection;
    };
    // What happens depends on the text left once the slash is gone. "word/" leaves "word", so the
    // new block goes after it; "/" leaves an empty block, which the divider or table replaces. The
    // caret ends where typing can go on: in the block after a divider, or in the first cell of a
    // table.
    const ItemCase items[] = {
        {"Text", "word/", "word|", "[1]:0"},
        {"Divider", "word/", "word|divider|", "[2]:0"},
        {"Divider", "/", "divider||", "[1]:0"},
        {"Table", "/", "table", "[0,0,0]:0"},
    };
    for (const auto& c : items) {
        SCOPED_TRACE(c.name);
        EditorHarness e(documentOf({c.text}));
        // The caret has to stand right after the slash, as it would if the slash had just been
        // typed.
        e.setCaret({0}, int(c.text.size()));
        for (const auto& entry : standardSelectionMenuItems()) {
            // The handler is run without a menu here. If no item has the name, nothing runs and
            // the outline check fails because the slash is still there.
            if (entry.name() == c.name)
                entry.handler(e.state(), nullptr);
        }
        // Compares only as many characters as expected, so the "table" row does not depend on what
        // the outline holds after that word.
        EXPECT_EQ(e.outline().left(QString(c.outline).size()), c.outline);
        EXPECT_EQ(e.selectionText(), c.selection);
    }
}

// The lists are compared entry by entry, so moving, renaming or adding a shortcut fails even when
// the rest still work. The expected lists have to be updated together with the registries.
TEST(StandardRegistriesTest, ExactOrderOfTheLists)
{
    QStringList commandKeys;
    for (const auto& event : standardCommandShortcutEvents())
        commandKeys << event.key();
    // The table cell commands stand ahead of the general backspace and cursor commands, which deal
    // with the same keys.
    const QStringList expectedCommands{"undo",
                                       "redo",
                                       "convert to paragraph",
                                       "Don't add new line in table cell",
                                       "Move to left cell if its at start of current cell",
                                       "Move to right cell if its at the end of current cell",
                                       "Move to up cell at same offset",
                                       "Move to down cell at same offset",
                                       "Navigate around the cells at same offset",
                                       "Navigate around the cells at same offset in reverse",
                                       "Stop at the beginning of the cell",
                                       "backspace",
                                       "delete the left word",
                                       "delete the left line",
                                       "Delete Key",
                                       "delete the right word",
                                       "move the cursor backward one character",
                                       "move the cursor at the start of line",
                                       "move the cursor to the left word",
                                       "move the cursor left select",
                                       "move cursor to select till start of line",
                                       "move the cursor to select the left word",
                                       "move the cursor forward one character",
                                       "move the cursor to the end of line",
                                       "move the cursor to the right word",
                                       "move the cursor right select",
                                       "move cursor to select till end of line",
                                       "move the cursor to select the right word",
                                       "move the cursor upward",
                                       "move cursor to start of file and select all",
                                       "move cursor to start of file",
                                       "move cursor up and select one line",
                                       "move the cursor downward",
                                       "move cursor to end of file and select all",
                                       "move cursor to end of file",
                                       "move cursor down and select one line",
                                       "scroll to the top of the document",
                                       "scroll to the bottom of the document",
                                       "toggle the todo list",
                                       "toggle bold",
                                       "toggle italic",
                                       "toggle underline",
                                       "toggle strikethrough",
                                       "toggle code",
                                       "toggle into Heading 1",
                                       "toggle into Heading 2",
                                       "toggle into Heading 3",
                                       "toggle Body",
                                       "toggle highlight",
                                       "link menu",
                                       "open inline link",
                                       "open links",
                                       "indent",
                                       "outdent",
                                       "exit the editing mode",
                                       "scroll one page up",
                                       "scroll one page down",
                                       "select all the selectable content",
                                       "copy the selected content",
                                       "paste the content",
                                       "paste the content as plain text",
                                       "cut the selected content"};
    EXPECT_EQ(commandKeys, expectedCommands);

    QStringList characterKeys;
    for (const auto& event : standardCharacterShortcutEvents())
        characterKeys << event.key();
    const QStringList expectedCharacters{
        "insert new block after bulleted list",
        "insert new block after todo list",
        "insert new block after numbered list",
        "insert new block after heading",
        "insert a new line",
        "format asterisk to bulleted list",
        "format minus to bulleted list",
        "format number to numbered list",
        "format greater to quote",
        "format sign to heading list",
        "format empty square brackets to unchecked todo list",
        "format hyphen and empty square brackets to unchecked todo list",
        "format filled square brackets to checked todo list",
        "format hyphen and filled square brackets to checked todo list",
        "show the slash menu",
        "convert minuses to a divider",
        "convert stars to a divider",
        "convert underscore to a divider",
        "format the text surrounded by single backquote to code",
        "format the text surrounded by single underscore to italic",
        "format the text surrounded by single asterisk to italic",
        "format the text surrounded by single tilde to strikethrough",
        "format the text surrounded by double tildes to strikethrough",
        "format the text surrounded by double asterisks to bold",
        "format the text surrounded by double underscores to bold",
        "format double hyphen into an em dash",
        "format the text in square brackets followed by an address in parentheses to a link",
        "format = + > into \u21d2"};
    EXPECT_EQ(characterKeys, expectedCharacters);
    // A set drops duplicates, so equal sizes mean that no key occurs twice among the character
    // shortcuts.
    EXPECT_EQ(QSet<QString>(characterKeys.begin(), characterKeys.end()).size(),
              characterKeys.size());

    QStringList types;
    for (const auto& entry : standardBlockEntries())
        types << entry.type;
    EXPECT_EQ(types,
              QStringList({"page", "paragraph", "todo_list", "bulleted_list", "numbered_list",
                           "quote", "heading", "image", "divider", "table", "table/cell"}));
    const NodePtr heading = Node::create("heading", Attributes{{"level", 2}});
    // The indexes rely on the order checked just above: 6 is "heading" and 1 is "paragraph". The
    // heading's placeholder takes its number from the node's level, so level 2 gives "Heading 2".
    EXPECT_EQ(standardBlockEntries()[6].settings.placeholderText(*heading), "Heading 2");
    // The same heading node is passed on purpose of comparison: the paragraph entry still returns
    // its own text, so the placeholder is chosen by the entry and not by the node's type.
    EXPECT_EQ(standardBlockEntries()[1].settings.placeholderText(*heading),
              "Enter a / to insert a block, or start typing");
}
