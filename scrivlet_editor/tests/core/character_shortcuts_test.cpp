/*
 * Checks what typing does when the characters form markdown: inline formats, links, dashes and
 * arrows, block prefixes, dividers and line breaks, plus the key toggles for to-dos and headings.
 * Text is sent through the harness's type(), so a shortcut fires while its last character is being
 * entered. If no shortcut applies, that character must end up in the text as typed. Results are
 * read back as delta JSON, node types, attributes, outline and caret, and declining cases carry as
 * much weight as matching ones.
 */
#include "document_fixture.h"
#include "editor_harness.h"

#include <gtest/gtest.h>

using namespace scrivlet;
using namespace scrivlet::test;

namespace {

// Offsets in the expected selection count the text left after the markers are gone: "_abc" with
// the caret at 4 ends at 3.
struct TypingCase {
    const char* name;
    QString before;
    int caret;
    QString typed;
    const char* delta;     // the block's delta JSON after typing
    const char* selection; // caret after typing
    // One undo takes back the formatting but keeps the typed character, so "_abc" plus "_" returns
    // to "_abc_" and not to "_abc".
    const char* afterUndo; // plain text after one undo, or nullptr to skip
};
} // namespace

TEST(InlineMarkdownTest, TriggersAndTheirUndo)
{
    // A single closing asterisk after "**bold" must not make italic, because the next asterisk
    // completes the bold, as the "**bold*" case shows. Openers need real content: a caret at
    // offset 1, or nothing but spaces after the opener, leaves the character as plain text.
    const TypingCase cases[] = {
        {"underscore italic", "_abc", 4, "_", R"([{"insert":"abc","attributes":{"italic":true}}])",
         "[0]:3", "_abc_"},
        {"asterisk italic", "x *ab", 5, "*",
         R"([{"insert":"x "},{"insert":"ab","attributes":{"italic":true}}])", "[0]:4", "x *ab*"},
        {"backquote code", "`c", 2, "`", R"([{"insert":"c","attributes":{"code":true}}])", "[0]:1",
         "`c`"},
        {"tilde strikethrough", "~s", 2, "~",
         R"([{"insert":"s","attributes":{"strikethrough":true}}])", "[0]:1", "~s~"},
        {"double asterisks bold", "**bold*", 7, "*",
         R"([{"insert":"bold","attributes":{"bold":true}}])", "[0]:4", "**bold**"},
        {"double underscores bold", "__b_", 4, "_",
         R"([{"insert":"b","attributes":{"bold":true}}])", "[0]:1", "__b__"},
        {"double tildes strikethrough", "~~s~", 4, "~",
         R"([{"insert":"s","attributes":{"strikethrough":true}}])", "[0]:1", "~~s~~"},
        {"caret at 1 inserts the character", "a", 1, "_", R"([{"insert":"a_"}])", "[0]:2", nullptr},
        {"only spaces after the opener", "_  ", 3, "_", R"([{"insert":"_  _"}])", "[0]:4", nullptr},
        {"doubled opener declines single format", "**bold", 6, "*", R"([{"insert":"**bold*"}])",
         "[0]:7", nullptr},
        {"three in a row: no bold", "ab***", 5, "*", R"([{"insert":"ab****"}])", "[0]:6", nullptr},
        {"double hyphen em dash", "a-", 2, "-", R"([{"insert":"a\u2014"}])", "[0]:2", nullptr},
        {"= then > arrow", "a=", 2, ">", R"([{"insert":"a\u21d2"}])", "[0]:2", nullptr},
        {"> at offset 0 is inserted", "", 0, ">", R"([{"insert":">"}])", "[0]:1", nullptr},
        {"markdown link", "go [x](http://a.b", 17, ")",
         R"([{"insert":"go "},{"insert":"x","attributes":{"href":"http://a.b"}}])", "[0]:4",
         nullptr},
        {"short link text is left", "[](a", 4, ")", R"j([{"insert":"[](a)"}])j", "[0]:5", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EditorHarness h(documentOf({c.before}));
        h.setCaret({0}, c.caret);
        h.type(c.typed);
        // Both sides are compared as parsed JSON, so the run boundaries and attributes count but
        // not the spacing of the expected string.
        EXPECT_EQ(h.deltaJson({0}), Json::parse(c.delta));
        EXPECT_EQ(h.selectionText(), c.selection);
        if (c.afterUndo) {
            h.press("ctrl+z");
            EXPECT_EQ(h.node({0})->delta()->toPlainText(), c.afterUndo);
        }
    }
}

TEST(InlineMarkdownTest, ItalicTogglesOffAndCodeRunsBoundTheSearch)
{
    // Already italic text loses italic.
    EditorHarness h(QByteArray(R"({"document":{"type":"page","children":[{"type":"paragraph",
        "data":{"delta":[{"insert":"_"},{"insert":"abc","attributes":{"italic":true}}]}}]}})"));
    h.setCaret({0}, 4);
    h.type("_");
    // Toggling off stores an explicit false and does not remove the attribute.
    EXPECT_EQ(h.deltaJson({0}), Json::parse(R"([{"insert":"abc","attributes":{"italic":false}}])"));

    // An underscore inside an inline-code run is not an opener.
    EditorHarness code(QByteArray(R"({"document":{"type":"page","children":[{"type":"paragraph",
        "data":{"delta":[{"insert":"_a","attributes":{"code":true}},{"insert":"b"}]}}]}})"));
    // The caret stands after the uncoded b, so a search backwards for an opener starts in plain
    // text and meets the code run "_a" on its way.
    code.setCaret({0}, 3);
    code.type("_");
    EXPECT_EQ(code.node({0})->delta()->toPlainText(), "_ab_");
}

TEST(InlineMarkdownTest, TypedTextAfterATriggerDoesNotTakeTheFormat)
{
    EditorHarness h(documentOf({"_abc"}));
    h.setCaret({0}, 4);
    // If the caret kept the italic style, d would join the first run and the delta would have one
    // insert instead of two.
    h.type("_d");
    EXPECT_EQ(h.deltaJson({0}),
              Json::parse(R"([{"insert":"abc","attributes":{"italic":true}},{"insert":"d"}])"));
}

TEST(BlockShortcutsTest, MarkdownPrefixesInEmptyAndNonEmptyParagraphs)
{
    // The prefix is typed in front of any existing text, so each shortcut is tried on empty
    // paragraphs and on ones that already hold a word.
    struct Case {
        const char* name;
        QString typedText; // typed at the start of the block
        QString rest;      // text already in the block after the caret
        const char* type;
        // The value is JSON text, so "7" is compared as a number and "false" as a boolean.
        const char* extra; // an attribute key and its expected JSON value, or nullptr
        const char* extraValue;
    };
    const Case cases[] = {
        {"minus", "- ", "", "bulleted_list", nullptr, nullptr},
        {"asterisk", "* ", "word", "bulleted_list", nullptr, nullptr},
        {"number", "7. ", "", "numbered_list", "number", "7"},
        {"number with text", "1. ", "x", "numbered_list", "number", "1"},
        {"quote", "\" ", "q", "quote", nullptr, nullptr},
        {"heading", "## ", "", "heading", "level", "2"},
        {"heading with text", "# ", "t", "heading", "level", "1"},
        {"unchecked", "[] ", "", "todo_list", "checked", "false"},
        {"hyphen unchecked", "-[] ", "t", "todo_list", "checked", "false"},
        {"checked", "[x] ", "", "todo_list", "checked", "true"},
        {"hyphen checked", "-[x] ", "t", "todo_list", "checked", "true"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EditorHarness h(documentOf({c.rest}));
        h.setCaret({0}, 0);
        h.type(c.typedText);
        const NodePtr block = h.node({0});
        ASSERT_TRUE(block);
        EXPECT_EQ(block->type(), c.type);
        // The whole prefix must be gone, including its space, with the old text untouched and the
        // caret back at offset 0.
        EXPECT_EQ(block->delta()->toPlainText(), c.rest);
        EXPECT_EQ(h.selectionText(), "[0]:0");
        if (c.extra) {
            EXPECT_EQ(block->attributesRef().value(c.extra), Json::parse(c.extraValue));
        }
    }
}

TEST(BlockShortcutsTest, TriggersThatDecline)
{
    struct Case {
        const char* name;
        std::function<Document()> document;
        Path path;
        QString before;
        QString typed;
        const char* type;
        const char* text;
    };
    // In "12.5" the number and dot do not reach the caret, so a space after it is plain text. A
    // run that starts at 3 and has two items expects 5 next, so typing 4 makes no list item.
    const Case cases[] = {
        {"hyphen after text",
         [] { return documentOf({"ab"}); },
         {0},
         "",
         "- ",
         "paragraph",
         "ab- "},
        {"number in a heading",
         [] { return pageOf({typed("heading", "")}); },
         {0},
         "",
         "1. ",
         "heading",
         "1. "},
        {"number not ending at the caret",
         [] { return documentOf({"12.5"}); },
         {0},
         "",
         " ",
         "paragraph",
         "12.5 "},
        {"upper-case X", [] { return documentOf({""}); }, {0}, "", "[X] ", "paragraph", "[X] "},
        {"seven signs",
         [] { return documentOf({""}); },
         {0},
         "",
         "####### ",
         "paragraph",
         "####### "},
        {"number 4 after a run starting at 3 with two items",
         [] {
             return pageOf({Node::create("numbered_list",
                                         Attributes{{"delta", Json::array()}, {"number", 3}}),
                            typed("numbered_list", "b"), typed("paragraph", "")});
         },
         {2},
         "",
         "4. ",
         "paragraph",
         "4. "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EditorHarness h(c.document());
        const auto length = h.node(c.path)->delta()->length();
        // Typing starts at the end of the existing text, which is what puts the hyphen after "ab"
        // in the first case.
        h.setCaret(c.path, int(length));
        h.type(c.typed);
        EXPECT_EQ(h.node(c.path)->type(), c.type);
        EXPECT_EQ(h.node(c.path)->delta()->toPlainText(), c.text);
    }
}

TEST(BlockShortcutsTest, NumberedRunContinues)
{
    // The counterpart of the declined 4 above: 3 plus two existing items gives 5, so the paragraph
    // joins the run.
    EditorHarness h(
        pageOf({Node::create("numbered_list", Attributes{{"delta", Json::array()}, {"number", 3}}),
                typed("numbered_list", "b"), typed("paragraph", "")}));
    h.setCaret({2}, 0);
    h.type("5. ");
    EXPECT_EQ(h.node({2})->type(), "numbered_list");
    // The typed number is stored on the new item.
    EXPECT_EQ(h.node({2})->attributesRef().value("number"), 5);
}

TEST(BlockShortcutsTest, HeadingKeepsNestedItemsAsSiblings)
{
    EditorHarness h(pageOf({typed("bulleted_list", "", {typed("bulleted_list", "n")})}));
    h.setCaret({0}, 0);
    h.type("## ");
    // The heading does not keep the child: n moves up to become the next top-level block and stays
    // a bulleted item.
    EXPECT_EQ(h.outline(), "|n");
    EXPECT_EQ(h.node({0})->type(), "heading");
    EXPECT_EQ(h.node({1})->type(), "bulleted_list");
}

TEST(BlockShortcutsTest, Dividers)
{
    struct Case {
        const char* name;
        QString text;
        int caret;
        QString typed;
        bool divides;
    };
    // The characters may be completed from the middle: with the caret at 1 in "--", one more
    // hyphen still makes three. In the second case the first typed hyphen turns "-" into an em
    // dash, so the divider shortcut must also accept a dash followed by a hyphen. Any other
    // leading letter stops it.
    const Case cases[] = {
        {"three hyphens", "--", 1, "-", true},
        {"double hyphen became an em dash", "-", 1, "--", true},
        {"stars", "**", 2, "*", true},
        {"underscores", "__", 2, "_", true},
        {"letter before the hyphens", "a--", 3, "-", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EditorHarness h(documentOf({c.text}));
        h.setCaret({0}, c.caret);
        h.type(c.typed);
        if (c.divides) {
            // The divider is followed by an empty block, which gives the caret a place for further
            // typing.
            EXPECT_EQ(h.outline(), "divider|");
            EXPECT_EQ(h.selectionText(), "[1]:0");
        } else {
            EXPECT_EQ(h.node({0})->type(), "paragraph");
        }
    }
}

TEST(BlockShortcutsTest, EnterInListsAndHeadingsThroughTheBridge)
{
    EditorHarness list(pageOf({typed("todo_list", "ab")}));
    list.node({0})->updateAttributes(Attributes{{"checked", true}});
    list.setCaret({0}, 2);
    // A line break typed as text must reach the same list handling as the command for new lines.
    list.type("\n");
    EXPECT_EQ(list.outline(), "ab|");
    EXPECT_EQ(list.node({1})->type(), "todo_list");
    // The first item is checked, so a copied state would show up here as true.
    EXPECT_EQ(list.node({1})->attributesRef().value("checked"), false);

    EditorHarness heading(pageOf({typed("heading", "Title")}));
    heading.setCaret({0}, 0);
    heading.type("\n");
    // Splitting at offset 0 leaves an empty block in front, and the text below keeps the heading
    // type along with the caret.
    EXPECT_EQ(heading.outline(), "|Title");
    EXPECT_EQ(heading.node({1})->type(), "heading");
    EXPECT_EQ(heading.selectionText(), "[1]:0");

    EditorHarness paragraph(documentOf({"abcd"}));
    paragraph.setCaret({0}, 2);
    paragraph.type("\n");
    EXPECT_EQ(paragraph.outline(), "ab|cd");
    EXPECT_EQ(paragraph.selectionText(), "[1]:0");
}

TEST(BlockShortcutsTest, TodoAndHeadingToggles)
{
    EditorHarness h(pageOf({typed("todo_list", "a"), typed("todo_list", "b")}));
    h.node({0})->updateAttributes(Attributes{{"checked", true}});
    h.node({1})->updateAttributes(Attributes{{"checked", false}});
    // The range covers one checked and one unchecked item on purpose. A mixed selection becomes
    // all checked first; once all are checked, the next press clears them.
    h.select({0}, 0, {1}, 1);
    EXPECT_EQ(h.press("ctrl+enter"), KeyEventResult::handled);
    EXPECT_EQ(h.node({0})->attributesRef().value("checked"), true);
    EXPECT_EQ(h.node({1})->attributesRef().value("checked"), true);
    h.press("ctrl+enter");
    EXPECT_EQ(h.node({1})->attributesRef().value("checked"), false);

    EditorHarness headings(documentOf({"one", "two"}));
    headings.select({0}, 0, {1}, 2);
    headings.press("ctrl+shift+t");
    EXPECT_EQ(headings.node({0})->type(), "heading");
    EXPECT_EQ(headings.node({1})->type(), "heading");
    EXPECT_EQ(headings.outline(), "one|two");
    headings.setCaret({0}, 0);
    // The same key on a block that is already this heading turns it back into a paragraph.
    headings.press("ctrl+shift+t");
    EXPECT_EQ(headings.node({0})->type(), "paragraph");
    // The level attribute stays on the paragraph, so a block's type and not this attribute tells
    // whether it is a heading.
    EXPECT_EQ(headings.node({0})->attributesRef().value("level"), 1);

    // A selected child travels with its converted parent and is not converted a second time.
    EditorHarness nested(pageOf({typed("bulleted_list", "parent", {typed("bulleted_list", "kid")}),
                                 typed("paragraph", "after")}));
    // The range runs from the parent into its child, so both are selected nodes.
    nested.select({0}, 0, {0, 0}, 3);
    nested.press("ctrl+shift+g");
    // Unlike the typed "## " prefix, the key leaves the child nested under the new heading.
    EXPECT_EQ(nested.outline(), "parent[kid]|after");
    EXPECT_EQ(nested.node({0})->type(), "heading");
    EXPECT_EQ(nested.node({0, 0})->type(), "bulleted_list");
}
