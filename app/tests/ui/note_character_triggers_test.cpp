/*
 * Types characters into a note editor and compares the document, the caret and the recorded hook
 * calls with what is expected. Some triggers turn a prefix such as "==" into a block when a space
 * follows, others format the text between two markers. Plain before-and-after cases are rows for
 * runCases; number types, undo steps and hook calls need a NoteEditor driven by hand. One test
 * looks at the shortcut list itself, where order matters because several entries share a
 * character.
 */
#include "features/notes/presentation/widgets/editor/shortcuts/note_editor_shortcut_lists.h"
#include "note_editor_harness.h"

#include "editor/registries/standard_registries.h"
#include "extensions/character/inline_markdown.h"

#include <gtest/gtest.h>

using namespace varnel;
using namespace varnel::test;

namespace {

// The one-row table "=" × n + space makes.
Json equalsTable(int n)
{
    // The outer vector holds columns and the inner one rows, so n = 3 gives three columns of one
    // empty paragraph each.
    std::vector<std::vector<Json>> cells(std::size_t(n), std::vector<Json>{para("")});
    return tableBlock(n, 1, cells,
                      {{"colDefaultWidth", 160.0},
                       {"rowDefaultHeight", 40.0},
                       {"colMinimumWidth", 40.0},
                       {"borderWidth", 2.0}});
}
} // namespace

TEST(NoteCharacterTriggersTest, BlockTriggers)
{
    // A row holds a name, the document and caret before, the typed steps, then the document and
    // caret after. In "type  " the first space ends the command and the second is the character
    // typed. A caret is a path and an offset: "[0,0,0]:0" is the start of the first block in the
    // first cell of block 0. Where a trigger fires, its prefix goes and the caret moves back:
    // "```abc" at 3 becomes code "abc" at 0.
    runCases({
        {"``` + space keeps the text after the caret",
         page({para("```abc")}),
         "[0]:3",
         {"type  "},
         page({textBlock("code", "abc")}),
         "[0]:0"},
        {"``` + space in a code block types the space",
         page({textBlock("code", "```")}),
         "[0]:3",
         {"type  "},
         page({textBlock("code", "``` ")}),
         "[0]:4"},
        {"> + space on a bulleted item",
         page({textBlock("bulleted_list", ">x")}),
         "[0]:1",
         {"type  "},
         page({textBlock("quote", "x")}),
         "[0]:0"},
        {"> + space in a quote types the space",
         page({textBlock("quote", ">")}),
         "[0]:1",
         {"type  "},
         page({textBlock("quote", "> ")}),
         "[0]:2"},
        {"_ + space: an unchecked to-do item, children follow it",
         page({para("_a", {para("kid")})}),
         "[0]:1",
         {"type  "},
         page({textBlock("todo_list", "a", {{"checked", false}}), para("kid")}),
         "[0]:0"},
        {"one = types the space",
         page({para("=")}),
         "[0]:1",
         {"type  "},
         page({para("= ")}),
         "[0]:2"},
        {"=== + space: a table of three columns, caret in the first cell",
         page({para("===")}),
         "[0]:3",
         {"type  "},
         page({equalsTable(3)}),
         "[0,0,0]:0"},
        {"== in a cell types the space",
         page({tableBlock(1, 1, {{para("==")}})}),
         "[0,0,0]:2",
         {"type  "},
         page({tableBlock(1, 1, {{para("== ")}})}),
         "[0,0,0]:3"},
        {"== in a heading types the space",
         page({heading(1, "==")}),
         "[0]:2",
         {"type  "},
         page({heading(1, "== ")}),
         "[0]:3"},
    });
}

// nlohmann::json holds 160 and 160.0 to be equal, so comparing whole documents with it would not
// notice a size stored as an integer. The type of each number is therefore asked for directly; the
// column count must stay an integer.
TEST(NoteCharacterTriggersTest, TablesStoreTheirSizesAsReals)
{
    NoteEditor note(page({para("==")}));
    note.editor.setCaret({0}, 2);
    note.run({"type  "});
    const auto table = note.editor.node({0});
    ASSERT_TRUE(table);
    for (const char* key :
         {"colDefaultWidth", "rowDefaultHeight", "colMinimumWidth", "borderWidth"})
        EXPECT_TRUE(table->attributesRef().value(key).is_number_float()) << key;
    EXPECT_TRUE(table->attributesRef().value("colsLen").is_number_integer());
}

// The typed marker closes the pair and neither marker stays in the text, so "x ~a" at 4 ends as "x
// a" at 3. Formatting toggles: text already underlined gets underline false, not a missing
// attribute. Two backquotes with nothing between them must not count as a pair, or the third could
// never be typed for the code block trigger.
TEST(NoteCharacterTriggersTest, InlineTriggers)
{
    const Json underline{{"underline", true}};
    runCases({
        {"~a + ~ underlines",
         page({para("x ~a")}),
         "[0]:4",
         {"type ~"},
         page({runsBlock("paragraph", {{"x ", nullptr}, {"a", underline}})}),
         "[0]:3"},
        {"~a + ~ around an underlined a removes the underline",
         page({runsBlock("paragraph", {{"~", nullptr}, {"a", underline}})}),
         "[0]:2",
         {"type ~"},
         page({runsBlock("paragraph", {{"a", {{"underline", false}}}})}),
         "[0]:1"},
        {"~~a~ + ~ is left to the double-tilde rule",
         page({para("~~a~")}),
         "[0]:4",
         {"type ~"},
         page({runsBlock("paragraph", {{"a", {{"strikethrough", true}}}})}),
         "[0]:1"},
        {"~~a + ~ is only typed",
         page({para("~~a")}),
         "[0]:3",
         {"type ~"},
         page({para("~~a~")}),
         "[0]:4"},
        {"~ + blank + ~ is only typed",
         page({para("~ ")}),
         "[0]:2",
         {"type ~"},
         page({para("~ ~")}),
         "[0]:3"},
        {"`` + ` types the third backquote",
         page({para("``")}),
         "[0]:2",
         {"type `"},
         page({para("```")}),
         "[0]:3"},
        {"``` + space after typing the third",
         page({para("``x")}),
         "[0]:2",
         {"type `", "type  "},
         page({textBlock("code", "x")}),
         "[0]:0"},
        {"a word between backquotes elsewhere is inline code",
         page({para("a `b")}),
         "[0]:4",
         {"type `"},
         page({runsBlock("paragraph", {{"a ", nullptr}, {"b", {{"code", true}}}})}),
         "[0]:3"},
    });
}

// The typed tilde and the formatting are separate undo steps. The first undo restores the text
// with both markers, "~a~", and the second takes back the typed tilde.
TEST(NoteCharacterTriggersTest, OneUndoBringsTheTildesBack)
{
    NoteEditor note(page({para("~a")}));
    note.editor.setCaret({0}, 2);
    note.run({"type ~"});
    ASSERT_EQ(note.editor.outline(), "a");
    note.editor.state().undoManager().undo();
    EXPECT_EQ(note.editor.outline(), "~a~");
    note.editor.state().undoManager().undo();
    EXPECT_EQ(note.editor.outline(), "~a");
}

// The slash is inserted in each case; only the menu call differs. An empty cell shows that offset
// 0 alone is not enough.
TEST(NoteCharacterTriggersTest, SlashOpensTheMenuOnlyAtABlockStart)
{
    struct Case {
        const char* name;
        Json before;
        const char* selection;
        Json after;
        bool menu;
    };
    const Case cases[] = {
        {"at offset 0", page({para("ab")}), "[0]:0", page({para("/ab")}), true},
        {"in the middle of text", page({para("ab")}), "[0]:1", page({para("a/b")}), false},
        {"in a cell", page({tableBlock(1, 1, {{para("")}})}), "[0,0,0]:0",
         page({tableBlock(1, 1, {{para("/")}})}), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NoteEditor note(c.before);
        note.editor.setSelection(selectionFrom(QString::fromUtf8(c.selection)));
        note.run({"type /"});
        // Reparsing the expected value gives a plain nlohmann::json, which compares objects
        // without regard to key order.
        EXPECT_EQ(note.document(), nlohmann::json::parse(c.after.dump()));
        EXPECT_EQ(note.hooks.calls.contains(QStringLiteral("slashMenu")), c.menu);
    }
}

// A space after ">" is taken by the quote trigger, so the panel's hook is not asked. After "@" no
// note trigger matches and the hook is called once; its answer of true keeps the space out of the
// text. The outline joins the emptied quote and "@" with a bar.
TEST(NoteCharacterTriggersTest, PanelSpaceTriggerComesAfterTheNoteTriggers)
{
    NoteEditor note(page({para(">"), para("@")}));
    note.editor.setCaret({0}, 1);
    note.run({"type  "});
    EXPECT_TRUE(note.hooks.calls.isEmpty());
    note.editor.setCaret({1}, 1);
    note.hooks.spaceTriggerAnswer = true;
    note.run({"type  "});
    EXPECT_EQ(note.hooks.calls, QStringList{QStringLiteral("spaceTrigger")});
    EXPECT_EQ(note.editor.node({0})->type(), "quote");
    EXPECT_EQ(note.editor.outline(), "|@");
}

// Five of the leading entries answer to a space, and the panel's own trigger has to be the last of
// them so that the block triggers get the space first.
TEST(NoteCharacterTriggersTest, CharacterListOrder)
{
    RecordingNoteEditorPanelHooks hooks;
    const auto events = _customCharacterShortcutEvents(hooks);
    const std::vector<std::pair<const char*, const char*>> head = {
        {"Enter (IME) — New Block", "\n"},
        {"format triple backtick to code block", " "},
        {"guarded format backquote to code", "`"},
        {"format the text surrounded by single tilde to underline", "~"},
        {"format greater to quote", " "},
        {"format underscore to todo list", " "},
        {"format equals to table", " "},
        {"Slash Menu", "/"},
        {"Note/URL Link / Emoji (space trigger)", " "},
    };
    ASSERT_GT(events.size(), head.size());
    for (std::size_t i = 0; i < head.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(events[i].key().toStdString(), head[i].first);
        EXPECT_EQ(events[i].character().toStdString(), head[i].second);
    }
    // Then the standard events in their order, less those the note's own replace.
    std::vector<scrivlet::CharacterShortcutEvent> rest;
    for (const auto& event : scrivlet::standardCharacterShortcutEvents()) {
        if (event.character() != u"/" && !(event == scrivlet::formatBackquoteToCode()) &&
            !(event == scrivlet::insertNewLine()) &&
            !(event == scrivlet::formatTildeToStrikethrough()))
            rest.push_back(event);
    }
    // The sizes must match before the next line, since this form of std::equal reads rest.size()
    // events without checking where the list ends.
    ASSERT_EQ(events.size(), head.size() + rest.size());
    EXPECT_TRUE(std::equal(rest.begin(), rest.end(), events.begin() + std::ptrdiff_t(head.size())));
}

// Faults of the triggers as first written, each with the case that showed it.
TEST(NoteCharacterTriggersTest, Mends)
{
    // A table cannot hold what followed the "==", so a paragraph after it takes the remaining text
    // with its formatting, or stays empty just to keep the children nested. A code block keeps the
    // text itself, and the children become its next siblings. With neither text nor children, as
    // in the "===" case of BlockTriggers, no paragraph is added.
    const Json bold{{"bold", true}};
    runCases({
        {"== + space before text: the text and the children follow the table",
         page({runsBlock("paragraph", {{"==", nullptr}, {"hello", bold}}), para("next")}),
         "[0]:2",
         {"type  "},
         page({equalsTable(2), runsBlock("paragraph", {{"hello", bold}}), para("next")}),
         "[0,0,0]:0"},
        {"== + space with children only",
         page({para("==", {para("kid")})}),
         "[0]:2",
         {"type  "},
         page({equalsTable(2), para("", {para("kid")})}),
         "[0,0,0]:0"},
        {"``` + space: the children follow the code block",
         page({para("```x", {para("kid")})}),
         "[0]:3",
         {"type  "},
         page({textBlock("code", "x"), para("kid")}),
         "[0]:0"},
    });
}
