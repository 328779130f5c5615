/*
 * Checks which page, selection and key answer the note editor's block and text format shortcuts
 * leave behind. The table tests give runCases a start page, a start selection and the keys,
 * followed by the page, selection and answer expected afterwards. The other tests read the
 * shortcut list itself or drive a NoteEditor, whose caret or selection must be set before keys are
 * run. Selections are written as path and offset with the starting end first, so an upward range
 * differs from the same range running downward.
 */
#include "features/notes/presentation/widgets/editor/shortcuts/note_editor_shortcut_lists.h"
#include "note_editor_harness.h"

#include <gtest/gtest.h>

using namespace varnel;
using namespace varnel::test;
using scrivlet::KeyEventResult;

namespace {
constexpr auto handled = KeyEventResult::handled;
constexpr auto ignored = KeyEventResult::ignored;

} // namespace

// The block where the selection starts decides for the whole range. With [0]:0-[1]:1 that is the
// bulleted item, so Ctrl+4 switches the list type off everywhere; with [1]:1-[0]:0 it is the
// paragraph, so the same key switches it on everywhere. The selection must come out unchanged,
// direction included.
TEST(NoteBlockFormatKeysTest, BlockToggles)
{
    const Json centred{{"align", "center"}};
    // What stays in a block's data depends on the key. Ctrl+1 on a level-1 heading leaves a
    // paragraph that still has level 1, Ctrl+0 on a level-3 heading leaves no level, and a checked
    // to-do switched off by Ctrl+6 loses checked. Without a selection the key is ignored and the
    // page stays as it was.
    runCases({
        {"Ctrl+1 on a level-1 heading: a paragraph that keeps the level",
         page({heading(1, "T")}),
         "[0]:1",
         {"ctrl+1"},
         page({textBlock("paragraph", "T", {{"level", 1}})}),
         "[0]:1",
         handled},
        {"Ctrl+1 on a level-2 heading",
         page({heading(2, "T")}),
         "[0]:1",
         {"ctrl+1"},
         page({heading(1, "T")}),
         "[0]:1",
         handled},
        {"Ctrl+4 downward from a bulleted item: all become paragraphs",
         page({textBlock("bulleted_list", "a"), para("b")}),
         "[0]:0-[1]:1",
         {"ctrl+4"},
         page({para("a"), para("b")}),
         "[0]:0-[1]:1",
         handled},
        {"Ctrl+4 upward from the paragraph: all become bulleted items",
         page({textBlock("bulleted_list", "a"), para("b")}),
         "[1]:1-[0]:0",
         {"ctrl+4"},
         page({textBlock("bulleted_list", "a"), textBlock("bulleted_list", "b")}),
         "[1]:1-[0]:0",
         handled},
        {"Ctrl+2 on three paragraphs, alignment dropped",
         page({para("a"), textBlock("paragraph", "b", centred), para("c")}),
         "[0]:0-[2]:1",
         {"ctrl+2"},
         page({heading(2, "a"), heading(2, "b"), heading(2, "c")}),
         "[0]:0-[2]:1",
         handled},
        {"Ctrl+6 on a paragraph: an unchecked to-do item",
         page({para("a")}),
         "[0]:0",
         {"ctrl+6"},
         page({textBlock("todo_list", "a", {{"checked", false}})}),
         "[0]:0",
         handled},
        {"Ctrl+6 on a checked to-do item: a paragraph",
         page({textBlock("todo_list", "a", {{"checked", true}})}),
         "[0]:0",
         {"ctrl+6"},
         page({para("a")}),
         "[0]:0",
         handled},
        {"Ctrl+H on a quote: a code block without language",
         page({textBlock("quote", "a", {{"language", "c"}})}),
         "[0]:0",
         {"ctrl+h"},
         page({textBlock("code", "a")}),
         "[0]:0",
         handled},
        {"children come along",
         page({para("a", {para("kid")})}),
         "[0]:0",
         {"ctrl+q"},
         page({textBlock("quote", "a", {}, {para("kid")})}),
         "[0]:0",
         handled},
        {"Ctrl+0 in a paragraph is passed on",
         page({textBlock("paragraph", "a", centred)}),
         "[0]:0",
         {"ctrl+0"},
         page({textBlock("paragraph", "a", centred)}),
         "[0]:0",
         ignored},
        {"Ctrl+0 in a heading: a paragraph without level",
         page({heading(3, "a", centred)}),
         "[0]:0",
         {"ctrl+0"},
         page({para("a")}),
         "[0]:0",
         handled},
        {"no selection", page({para("a")}), "none", {"ctrl+1"}, page({para("a")}), "none", ignored},
    });
}

// Ctrl+D keeps more than the toggles do: the block becomes a paragraph and loses its heading
// level, but alignment and checked stay. Text formats are cleared only over a selected range; with
// a bare caret the bold run stays bold.
TEST(NoteBlockFormatKeysTest, FormatsAndAlignment)
{
    const Json marks{{"bold", true},
                     {"href", "https://a.b"},
                     {"font_color", "#ff000000"},
                     {"underline", true},
                     {"code", true}};
    // A missing alignment steps to center, an unknown one such as middle to left. Four presses
    // from right must end at right again, so a cycle of three or five values would fail. After
    // Ctrl+D the runs ab and c have the same empty formats, and a single run abc is expected.
    runCases({
        {"Ctrl+D with a caret in a heading: a paragraph, formats and alignment stay",
         page({runsBlock("heading", {{"ab", {{"bold", true}}}},
                         {{"level", 1}, {"align", "right"}})}),
         "[0]:1",
         {"ctrl+d"},
         page({runsBlock("paragraph", {{"ab", {{"bold", true}}}}, {{"align", "right"}})}),
         "[0]:1",
         handled},
        {"Ctrl+D over a range clears the text formats, a to-do keeps checked",
         page({runsBlock("todo_list", {{"ab", marks}, {"c", {{"italic", true}}}},
                         {{"checked", true}})}),
         "[0]:0-[0]:3",
         {"ctrl+d"},
         page({runsBlock("paragraph", {{"abc", nullptr}}, {{"checked", true}})}),
         "[0]:0-[0]:3",
         handled},
        {"Ctrl+D on plain paragraphs changes nothing and is handled",
         page({para("a")}),
         "[0]:0",
         {"ctrl+d"},
         page({para("a")}),
         "[0]:0",
         handled},
        {"Ctrl+O over a range",
         page({para("abc")}),
         "[0]:1-[0]:2",
         {"ctrl+o"},
         page({runsBlock("paragraph",
                         {{"a", nullptr}, {"b", {{"strikethrough", true}}}, {"c", nullptr}})}),
         "[0]:1-[0]:2",
         handled},
        {"Ctrl+P: a block without alignment is centred first",
         page({para("a")}),
         "[0]:0",
         {"ctrl+p"},
         page({textBlock("paragraph", "a", {{"align", "center"}})}),
         "[0]:0",
         handled},
        {"Ctrl+P four times comes back round",
         page({textBlock("paragraph", "a", {{"align", "right"}})}),
         "[0]:0",
         {"ctrl+p", "ctrl+p", "ctrl+p", "ctrl+p"},
         page({textBlock("paragraph", "a", {{"align", "right"}})}),
         "[0]:0",
         handled},
        {"Ctrl+P from an unknown alignment, images included",
         page({textBlock("paragraph", "a", {{"align", "middle"}}), bareBlock("image")}),
         "[0]:0-[1]:0",
         {"ctrl+p"},
         page({textBlock("paragraph", "a", {{"align", "left"}}),
               bareBlock("image", {{"align", "left"}})}),
         "[0]:0-[1]:0",
         handled},
    });
}

// With no text selected there is nothing to restyle, so the format waits for what is typed next:
// ab stays plain and only c is struck through.
TEST(NoteBlockFormatKeysTest, StrikethroughWithACaretStylesTheNextText)
{
    NoteEditor note(page({para("ab")}));
    note.editor.setCaret({0}, 2);
    // The last step types text instead of pressing a shortcut, and run is then expected to give no
    // key answer at all.
    EXPECT_EQ(note.run({"ctrl+o", "type c"}), std::nullopt);
    EXPECT_EQ(
        note.document(),
        nlohmann::json::parse(
            page({runsBlock("paragraph", {{"ab", nullptr}, {"c", {{"strikethrough", true}}}})})
                .dump()));
}

// Toggles once rewrote every selected block: an image lost its address and a table became a
// heading holding cells no view shows.
TEST(NoteBlockFormatKeysTest, TogglesLeaveImagesAndTablesAlone)
{
    const Json image = bareBlock("image", {{"url", "varnel://image/1"}, {"align", "center"}});
    const Json table = tableBlock(1, 1, {{para("x")}});
    // A skipped block does not end the range: a and b on either side still change. An image as
    // start block is no level-1 heading, so Ctrl+1 counts as switching on and takes the level-2
    // heading to level 1. A table is skipped only as a block; with the caret at [0,0,0], the
    // paragraph in its cell is formatted.
    runCases({
        {"Ctrl+1 over an image",
         page({para("a"), image, para("b")}),
         "[0]:0-[2]:1",
         {"ctrl+1"},
         page({heading(1, "a"), image, heading(1, "b")}),
         "[0]:0-[2]:1",
         handled},
        {"Ctrl+4 over a table",
         page({para("a"), table, para("b")}),
         "[0]:0-[2]:1",
         {"ctrl+4"},
         page({textBlock("bulleted_list", "a"), table, textBlock("bulleted_list", "b")}),
         "[0]:0-[2]:1",
         handled},
        {"Ctrl+0 over a table",
         page({heading(1, "a"), table}),
         "[0]:0-[1]:0",
         {"ctrl+0"},
         page({para("a"), table}),
         "[0]:0-[1]:0",
         handled},
        {"the start block decides also when it is an image: on",
         page({image, heading(2, "b")}),
         "[0]:0-[1]:1",
         {"ctrl+1"},
         page({image, heading(1, "b")}),
         "[0]:0-[1]:1",
         handled},
        {"inside a cell the toggle works",
         page({table}),
         "[0,0,0]:0",
         {"ctrl+2"},
         page({tableBlock(1, 1, {{heading(2, "x")}})}),
         "[0,0,0]:0",
         handled},
    });
}

// The list is compared position by position, so adding, moving or renaming a shortcut has to be
// matched here. The strings are exact down to the spaces: ctrl+f,meta+f has none after the comma,
// ctrl+enter, meta+enter has one.
TEST(NoteBlockFormatKeysTest, CommandListOrderKeysAndNames)
{
    RecordingNoteEditorPanelHooks hooks;
    const auto events = _customCommandShortcutEvents(hooks);
    const std::vector<std::pair<const char*, const char*>> expected = {
        {"Find in document", "ctrl+f,meta+f"},
        {"Arrow Right Skip Link", "arrow right"},
        {"Arrow Left Skip Link", "arrow left"},
        {"Arrow Down in Table Cell", "arrow down"},
        {"Arrow Up in Table Cell", "arrow up"},
        {"Ctrl+Enter — Higher Level Block", "ctrl+enter, meta+enter"},
        {"Enter — New Block", "enter"},
        {"Shift+Enter — New Line", "shift+enter"},
        {"Custom Backspace", "backspace"},
        {"Custom Delete", "delete, shift+delete"},
        {"Rich copy with link resolution", "ctrl+c"},
        {"Rich cut with link resolution", "ctrl+x"},
        {"Rich Paste", "ctrl+v"},
        {"Toggle Heading 1", "ctrl+1,meta+1"},
        {"Toggle Heading 2", "ctrl+2,meta+2"},
        {"Toggle Heading 3", "ctrl+3,meta+3"},
        {"Toggle Bullet List", "ctrl+4,meta+4"},
        {"Toggle Numbered List", "ctrl+5,meta+5"},
        {"Toggle Todo List", "ctrl+6,meta+6"},
        {"Toggle Quote", "ctrl+q,meta+q"},
        {"Toggle Code Block", "ctrl+h,meta+h"},
        {"Convert to Paragraph", "ctrl+0,meta+0"},
        {"Clear Formatting", "ctrl+d,meta+d"},
        {"Toggle Strikethrough (Ctrl+O)", "ctrl+o,meta+o"},
        {"Cycle Alignment", "ctrl+p,meta+p"},
        {"Insert Table", "ctrl+t,meta+t"},
        {"Insert Note Link", "ctrl+l,meta+l"},
        {"Text Color picker", "ctrl+8,meta+8"},
        {"Highlight color picker", "ctrl+9,meta+9"},
        {"Insert URL link", "ctrl+k,meta+k"},
    };
    // This has to stop the test on a mismatch, because the loop indexes events by the expected
    // size and would read past the end of a shorter list.
    ASSERT_EQ(events.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i + 1);
        // Here key() gives the display name and command() the key combinations, so the two columns
        // of the table must not be swapped.
        EXPECT_EQ(events[i].key().toStdString(), expected[i].first);
        EXPECT_EQ(events[i].command().toStdString(), expected[i].second);
    }
}

TEST(NoteBlockFormatKeysTest, PanelKeysReachThePanel)
{
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"ctrl+f", "command:find"},
        {"meta+f", "command:find"},
        {"arrow right", "command:skipLinkRight"},
        {"arrow left", "command:skipLinkLeft"},
        {"arrow down", "command:tableCellArrowDown"},
        {"arrow up", "command:tableCellArrowUp"},
        {"ctrl+t", "command:insertTable"},
        {"ctrl+l", "command:insertNoteLink"},
        {"ctrl+8", "command:textColorPicker"},
        {"ctrl+9", "command:highlightColorPicker"},
        {"meta+k", "command:insertUrlLink"},
    };
    for (const auto& [key, call] : cases) {
        SCOPED_TRACE(key);
        // A new editor for each key keeps one key's calls out of the next comparison. The whole
        // call list is compared, so a key that reached the panel twice would fail too.
        NoteEditor note(page({para("a")}));
        note.editor.setCaret({0}, 0);
        EXPECT_EQ(note.run({QString::fromLatin1(key)}), KeyEventResult::handled);
        EXPECT_EQ(note.hooks.calls, QStringList{QString::fromLatin1(call)});
    }
    // A declining panel passes the key on to the standard commands.
    NoteEditor note(page({para("ab")}), true);
    note.hooks.commandAnswer = KeyEventResult::ignored;
    note.editor.setCaret({0}, 0);
    note.run({"arrow right"});
    // Had the key ended at the panel, the caret would still be at offset 0.
    EXPECT_EQ(note.editor.selectionText(), "[0]:1");
}

TEST(NoteBlockFormatKeysTest, ClipboardPlacesAnswerWithTheStandardCopyAndPaste)
{
    // Offsets 0 to 2 cover ab, so the copy leaves out c. The caret then moves to offset 3, the end
    // of abc, because a paste over the still selected ab would not give abcab.
    NoteEditor note(page({para("abc")}));
    note.editor.select({0}, 0, {0}, 2);
    EXPECT_EQ(note.run({"ctrl+c"}), KeyEventResult::handled);
    EXPECT_EQ(note.editor.clipboard().text, QStringLiteral("ab"));
    note.editor.setCaret({0}, 3);
    note.run({"ctrl+v"});
    EXPECT_EQ(note.editor.outline(), "abcab");
}
