/*
 * Drives the note pane's commands mostly as a user would, with keys, clicks and the clipboard, and
 * compares the resulting blocks, text and selection. It covers the slash menu, the space triggers,
 * find, arrows around links and in tables, colours, emoji and pasting. Most tests open a note in a
 * pane, place the caret, send the input and then wait, because menus, image storage and long
 * pastes finish later. A few call a command function directly, where its return value or arguments
 * matter. The long-paste test also runs the editor's clock by hand to see where the view comes to
 * rest.
 */
#include "note_editor_harness.h"
#include "note_pane_harness.h"

#include "core/widgets/context_menu/context_menu_panel.h"
#include "core/widgets/context_menu/menu_action_row.h"
#include "editor/editor_component/scrivlet_editor.h"
#include "editor_state/editor_state.h"
#include "extensions/command/node_navigation.h"
#include "features/notes/presentation/widgets/editor/kit/color_grid_menu_item.h"
#include "features/notes/presentation/widgets/editor/shortcuts/note_editor_commands.h"
#include "infra/qt/desktop_services.h"
#include "list_and_overlay/overlay_host.h"
#include "list_and_overlay/positioned_auto_scroller.h"
#include "list_and_overlay/positioned_list.h"
#include "service/editor_service.h"
#include "service/scroll_controller.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

using namespace varnel;
using namespace varnel::test;
using scrivlet::Json;
using scrivlet::Selection;

namespace {

// Attributes for a note link laid over ordinary text, here "Note", so that the link spans several
// offsets and stepping over it differs from moving by one character.
Json noteLinkRun()
{
    return Json{{"href", "varnel://note/00000000-0000-0000-0000-000000000001"}};
}

// Looks in the window at each call and gives null before a menu opens and after it has gone, so
// the tests can poll it for both.
ContextMenuPanel* openMenu(PaneHarness& h)
{
    return h.window->findChild<ContextMenuPanel*>();
}

// Finds the row by the label in its object name, clicks it, then waits for the menu to go and runs
// queued work, so the caller can read the changed note at once. An ASSERT that fails here ends
// this function but not the test that called it.
void chooseMenuRow(PaneHarness& h, const QString& label)
{
    auto* menu = openMenu(h);
    ASSERT_NE(menu, nullptr);
    auto* row = menu->findChild<MenuActionRow*>(QStringLiteral("action:") + label);
    ASSERT_NE(row, nullptr) << label.toStdString();
    QTest::mouseClick(row, Qt::LeftButton);
    ASSERT_TRUE(h.settle([&] { return openMenu(h) == nullptr; }));
    h.runPending();
}

// Returns a JSON snapshot, which doesn't follow later edits, so read it again after a change.
// `path` must name an existing block.
Json blockAt(const PaneHarness& h, const scrivlet::Path& path)
{
    return h.pane->editorState()->getNodeAtPath(path)->toJson();
}

// The caret's rectangle in the editor's viewport; none while its block is not built.
std::optional<QRect> caretInViewport(NoteEditorPanel& pane)
{
    // Uses the selection's end, which for a collapsed selection is the caret. Having no selection,
    // or a path without a node, ends in the empty result.
    const auto selection = pane.editorState()->selection();
    const auto node = selection ? pane.editorState()->getNodeAtPath(selection->end.path) : nullptr;
    if (!node) {
        return std::nullopt;
    }
    const auto& service = scrivlet::EditorService::of(*pane.editorState());
    // The list builds views just for blocks near the visible part, so both lookups can come back
    // null for a block that exists in the document.
    auto* view = service.viewOf(node.get());
    auto* selectable = service.selectableOf(node.get());
    const auto caret =
        selectable ? selectable->getCursorRectInPosition(selection->end, true) : std::nullopt;
    if (!view || !caret) {
        return std::nullopt;
    }
    // The caret's rectangle is relative to its block and is moved into viewport coordinates: a
    // block whose top is at -40 with the caret 10 below it gives -30. A negative top therefore
    // means above the view, and a bottom at or past the viewport's height means below it.
    QWidget* viewport = pane.scrollController()->list()->viewport();
    return QRect(view->mapTo(viewport, caret->topLeft().toPoint()), caret->size().toSize());
}

} // namespace

TEST(NotePaneSlashMenuTest, SlashAtABlockStartOpensTheMenuFourBelowTheCaretAndClosingKeepsIt)
{
    PaneHarness h;
    const auto note = h.createNote(QStringLiteral("Slash"), {QString()});
    h.open(note.id);
    h.caretAt({0}, 0);
    h.type(QStringLiteral("/"));
    ASSERT_TRUE(h.settle([&] { return openMenu(h) != nullptr; }));
    // The slash is real text while the menu is open. It is the choice that removes it, not the
    // opening.
    EXPECT_EQ(h.text(), "/");

    auto* state = h.pane->editorState();
    auto* menu = openMenu(h);
    for (const char* label :
         {"Text", "Heading 1", "Heading 2", "Heading 3", "Bulleted List", "Numbered List",
          "Todo List", "Quote", "Code Block", "Table", "Datagrid", "Divider", "Emoji"})
        EXPECT_NE(menu->findChild<MenuActionRow*>(QStringLiteral("action:") + label), nullptr)
            << label;
    h.shoot(QStringLiteral("slash_menu_light"));
    h.setDark(true);
    h.shoot(QStringLiteral("slash_menu_dark"));

    // An open menu holds the focus, so Escape is sent to the focus widget and not to the editor.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    ASSERT_TRUE(h.settle([&] { return openMenu(h) == nullptr; }));
    EXPECT_EQ(h.text(), "/");
    // The caret is back behind the slash, at offset 1, so typing can go on as if no menu had been
    // there.
    EXPECT_EQ(state->selection(), Selection::collapsed({{0}, 1}));
}

TEST(NotePaneSlashMenuTest, SlashMidLineTypesAPlainSlash)
{
    PaneHarness h;
    const auto note = h.createNote(QStringLiteral("Slash"), {QStringLiteral("ab")});
    h.open(note.id);
    h.caretAt({0}, 1);
    h.type(QStringLiteral("/"));
    // Runs what the key queued before looking for a menu; looking at once could miss one that was
    // still about to open.
    h.runPending();
    EXPECT_EQ(openMenu(h), nullptr);
    EXPECT_EQ(h.text(), "a/b");
}

TEST(NotePaneSlashMenuTest, ChoicesReplaceTheSlashWithTheirBlock)
{
    struct Case {
        const char* name;
        QString paragraph;
        QString choice;
        QString text;
        std::vector<std::string> types;
        // The block the caret ends in, at offset 0. For a table the path goes on inward: {1, 0, 0}
        // is the table, its first cell and that cell's first block.
        scrivlet::Path caret;
    };
    // A heading takes the place of an empty paragraph, while code, grid and divider go after the
    // paragraph they were called from. With "tail" the slash is typed at offset 0, making "/tail",
    // and the choice must give "tail" back unharmed.
    const std::vector<Case> cases = {
        {"heading on an empty paragraph replaces it", "", "Heading 2", "", {"heading"}, {0}},
        {"heading on a paragraph with text goes after it",
         "tail",
         "Heading 2",
         "tail\n",
         {"paragraph", "heading"},
         {1}},
        {"code after an empty paragraph keeps it",
         "",
         "Code Block",
         "\n",
         {"paragraph", "code"},
         {1}},
        {"data grid", "", "Datagrid", "\n", {"paragraph", "table"}, {1, 0, 0}},
        {"divider", "x", "Divider", "x\n", {"paragraph", "divider"}, {1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PaneHarness h;
        const auto note = h.createNote(QStringLiteral("Slash"), {c.paragraph});
        h.open(note.id);
        h.caretAt({0}, 0);
        h.type(QStringLiteral("/"));
        ASSERT_TRUE(h.settle([&] { return openMenu(h) != nullptr; }));
        chooseMenuRow(h, c.choice);
        auto* state = h.pane->editorState();
        const auto& children = state->document().root()->children();
        // An ASSERT, because the loop below indexes `children` by the expected count.
        ASSERT_EQ(children.size(), c.types.size());
        for (std::size_t i = 0; i < c.types.size(); ++i)
            EXPECT_EQ(children[i]->type().toStdString(), c.types[i]);
        EXPECT_EQ(state->selection(), Selection::collapsed({c.caret, 0}));
        if (c.choice == u"Heading 2") {
            EXPECT_EQ(blockAt(h, c.caret)["data"]["level"], 2);
            EXPECT_EQ(h.text(), c.text);
        }
        if (c.choice == u"Code Block")
            EXPECT_EQ(blockAt(h, {1})["data"]["language"], "auto");
        if (c.choice == u"Datagrid") {
            const Json grid = blockAt(h, {1});
            // 3 columns by 4 rows make the 12 cells. They are stored row by row, so cell 5 is row
            // 1, column 2 (1 * 3 + 2).
            EXPECT_EQ(grid["data"]["colsLen"], 3);
            EXPECT_EQ(grid["data"]["rowsLen"], 4);
            EXPECT_EQ(grid["data"]["isDataGrid"], true);
            EXPECT_EQ(grid["data"]["columnTypes"], Json::array({"text", "text", "text"}));
            ASSERT_EQ(grid["children"].size(), 12u);
            EXPECT_EQ(grid["children"][5]["data"]["rowPosition"], 1);
            EXPECT_EQ(grid["children"][5]["data"]["colPosition"], 2);
        }
    }
}

// Keys typed right after the "/", before the menu is there, are the menu's search: choosing
// what they found leaves neither the slash nor them in the note. Nothing typed is lost when the
// menu closes without a choice.
TEST(NotePaneSlashMenuTest, KeysTypedBeforeTheMenuOpensSearchIt)
{
    struct Case {
        const char* name;
        QString keys;
        // Keys pressed once the menu has the focus. The image case needs two: the first Return
        // takes the image entry, the second its online link.
        std::vector<Qt::Key> after;
        QString query;
        QString text;
        const char* type;
    };
    const std::vector<Case> cases = {
        {"image, then its online link",
         "/image",
         {Qt::Key_Return, Qt::Key_Return},
         "image",
         "",
         "paragraph"},
        {"quote", "/quote", {Qt::Key_Return}, "quote", "", "quote"},
        {"closed without a choice",
         "/zz",
         {Qt::Key_Escape, Qt::Key_Escape},
         "zz",
         "/",
         "paragraph"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PaneHarness h;
        const auto note = h.createNote(QStringLiteral("Slash"), {QString()});
        h.open(note.id);
        h.caretAt({0}, 0);
        // One key after the other, with no turn of the event loop in between.
        h.type(c.keys);
        // Waits for three things: the menu is there, its search has received all the keys after
        // the slash, and the focus is inside it. Without the last, the keys sent to the focus
        // widget below could end in the editor.
        ASSERT_TRUE(h.settle([&] {
            auto* focus = QApplication::focusWidget();
            return openMenu(h) && openMenu(h)->query() == c.query && focus &&
                   openMenu(h)->isAncestorOf(focus);
        }));
        EXPECT_EQ(h.text(), "/");
        for (const Qt::Key key : c.after) {
            // The focus widget is asked for again before each key, since a key can open another
            // level or a dialog that takes the focus.
            QTest::keyClick(QApplication::focusWidget(), key);
            h.runPending();
        }
        EXPECT_EQ(h.text(), c.text);
        EXPECT_EQ(h.pane->editorState()->getNodeAtPath({0})->type().toStdString(), c.type);
        // The image case ends with its dialog open, so it is closed here before the harness is
        // torn down.
        if (h.window->findChild<QWidget*>(QStringLiteral("onlineImageDialog")) != nullptr) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
            h.runPending();
        }
    }
}

TEST(NotePaneSpaceTriggerTest, AtLessThanAndDoubleColonTakeTheSpaceAndKeepTheirText)
{
    struct Case {
        QString typed;
        QString text;
    };
    // The first three inputs end in a trigger, and its space is swallowed while the characters
    // before it stay. The last two are the counterpart: a space alone, or after a single colon, is
    // typed as usual.
    for (const auto& c :
         std::vector<Case>{{"@ ", "@"}, {"< ", "<"}, {"a:: ", "a::"}, {" ", " "}, {"a: ", "a: "}}) {
        SCOPED_TRACE(c.typed.toStdString());
        PaneHarness h;
        const auto note = h.createNote(QStringLiteral("Space"), {QString()});
        h.open(note.id);
        h.caretAt({0}, 0);
        h.type(c.typed);
        h.runPending();
        EXPECT_EQ(h.text(), c.text);
    }
}

TEST(NotePaneCommandsTest, FindSeedsTheQueryFromARangeInOneBlockOnly)
{
    PaneHarness h;
    const auto note = h.createNote(QStringLiteral("Find"),
                                   {QStringLiteral("alpha beta"), QStringLiteral("gamma")});
    auto& pane = h.open(note.id);
    auto* state = pane.editorState();
    pane.editor()->setFocus();
    // Sends Ctrl+F to the editor itself, so it works the same in the later calls, when the search
    // is already shown.
    const auto find = [&](const Selection& selection) {
        state->updateSelectionWithReason(selection, scrivlet::SelectionUpdateReason::uiEvent);
        QTest::keyClick(pane.editor(), Qt::Key_F, Qt::ControlModifier);
    };
    // The range runs backward, from 10 to 6 in "alpha beta", and must still be read as "beta".
    find(Selection{{{0}, 10}, {{0}, 6}});
    EXPECT_TRUE(pane.showsDocumentSearch());
    EXPECT_EQ(pane.documentSearchQuery(), std::optional<QString>(QStringLiteral("beta")));
    // Across blocks, or only a caret: the earlier query stays.
    find(Selection{{{0}, 2}, {{1}, 2}});
    EXPECT_EQ(pane.documentSearchQuery(), std::optional<QString>(QStringLiteral("beta")));
    find(Selection::collapsed({{1}, 1}));
    EXPECT_EQ(pane.documentSearchQuery(), std::optional<QString>(QStringLiteral("beta")));
    // None of the searches may have edited the note, not even the one started with a selection
    // across both blocks.
    EXPECT_EQ(state->document().root()->children().size(), 2u);
}

TEST(NotePaneCommandsTest, ArrowsStepOverANoteLinkAndPassOnElsewhere)
{
    struct Case {
        int caret;
        Qt::Key key;
        int after;
    };
    // "ab" then a link over "Note" (2…6) then "cd".
    const std::vector<Case> cases = {
        {2, Qt::Key_Right, 6}, // at the start
        {6, Qt::Key_Left, 2},  // at the end
        {6, Qt::Key_Right, 7}, // after it: the standard arrow
        {2, Qt::Key_Left, 1},  // before it: the standard arrow
    };
    // One pane serves all the cases, because the arrows move just the caret and `caretAt` places
    // it anew each time.
    PaneHarness h;
    const auto note = h.createNote(
        QStringLiteral("Links"),
        page(
            {runsBlock("paragraph", {{"ab", nullptr}, {"Note", noteLinkRun()}, {"cd", nullptr}})}));
    auto& pane = h.open(note.id);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.caret);
        h.caretAt({0}, c.caret);
        QTest::keyClick(pane.editor(), c.key);
        EXPECT_EQ(pane.editorState()->selection(), Selection::collapsed({{0}, c.after}));
    }
}

// The caret is in the middle of "three", block 2. The table becomes block 3 without splitting that
// paragraph, "four" moves on to block 4, and the caret goes to the first cell.
TEST(NotePaneCommandsTest, CtrlTInsertsTheDefaultTableAfterTheCaretsBlock)
{
    PaneHarness h;
    const auto note =
        h.createNote(QStringLiteral("Table"), {QStringLiteral("one"), QStringLiteral("two"),
                                               QStringLiteral("three"), QStringLiteral("four")});
    auto& pane = h.open(note.id);
    h.caretAt({2}, 2);
    QTest::keyClick(pane.editor(), Qt::Key_T, Qt::ControlModifier);
    const Json table = blockAt(h, {3});
    EXPECT_EQ(table["type"], "table");
    EXPECT_EQ(table["data"]["colsLen"], 3);
    EXPECT_EQ(table["data"]["rowsLen"], 3);
    // 3 columns by 3 rows. The slash menu's data grid has a fourth row, so the two defaults are
    // not interchangeable.
    EXPECT_EQ(table["children"].size(), 9u);
    EXPECT_EQ(blockAt(h, {4})["data"]["delta"][0]["insert"], "four");
    EXPECT_EQ(pane.editorState()->selection(), Selection::collapsed({{3, 0, 0}, 0}));
}

// Stored colours may begin with "#", "0x" or nothing. With eight digits the first two are the
// alpha, so "0x80112233" is half transparent; text that is not a colour gives no result instead of
// a default.
TEST(NoteEditorCommandsTest, SelectionColourReadsEveryStoredForm)
{
    struct Case {
        const char* stored;
        std::optional<QRgb> colour;
    };
    const std::vector<Case> cases = {
        {"#ff112233", 0xff112233u}, {"0x80112233", 0x80112233u},
        {"#112233", 0xff112233u}, // six digits are opaque
        {"112233", 0xff112233u},    {"#zz", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        NoteEditor editor(page(
            {para("plain"),
             runsBlock("paragraph", {{"x", nullptr}, {"coloured", {{"font_color", c.stored}}}})}));
        auto& state = editor.editor.state();
        // The selection ends at offset 1 of the second block, just where "coloured" begins. No
        // character of that run lies inside it, yet its colour is the one expected back.
        const auto colour =
            _getSelectionColor(state, Selection{{{0}, 0}, {{1}, 1}}, QStringLiteral("font_color"));
        // Both must agree on whether there is a colour before the values are read: for "#zz" both
        // are empty and the comparison is skipped.
        ASSERT_EQ(colour.has_value(), c.colour.has_value());
        if (colour)
            EXPECT_EQ(colour->rgba(), *c.colour);
    }
    // Writing a colour puts the alpha first and keeps all eight digits, a form the reading side
    // above accepts.
    EXPECT_EQ(toAlphaHex(QColor::fromRgba(0x80a1b2c3u)), "#80a1b2c3");
}

TEST(NoteEditorCommandsTest, EmojiReplacesTheColonsAndTheCaretFollowsItsUtf16Length)
{
    NoteEditor editor(page({para("a::b")}));
    auto& state = editor.editor.state();
    const auto block = state.getNodeAtPath({0});
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80"); // two UTF-16 units
    // The caret is at 3 in "a::b", and the 2 stands for the two colons before it, so offsets 1 to
    // 3 are replaced. The emoji is two UTF-16 units long, which puts the caret at 1 + 2 = 3 again;
    // counting it as one character would leave the caret inside the pair.
    _onEmojiSelected(state, emoji, Selection::collapsed({{0}, 3}), block, 3, 2);
    EXPECT_EQ(state.getNodeAtPath({0})->delta()->toPlainText(), QStringLiteral("a") + emoji + "b");
    EXPECT_EQ(state.selection(), Selection::collapsed({{0}, 3}));
    // Without a selection anywhere nothing is inserted.
    NoteEditor none(page({para("x")}));
    // The state's own selection has to be cleared as well as passing none, or the insertion could
    // still find a place to go.
    none.editor.state().updateSelectionWithReason(std::nullopt);
    _onEmojiSelected(none.editor.state(), emoji, std::nullopt);
    EXPECT_EQ(none.editor.state().getNodeAtPath({0})->delta()->toPlainText(), "x");
}

TEST(NotePanePasteTest, ANoteLinkReplacesAOneBlockSelectionAndNothingAcrossBlocks)
{
    const QString id = QStringLiteral("0123abcd-0000-4000-8000-00000000beef");
    struct Case {
        const char* name;
        Selection selection;
        QString text;
        // Empty for the case in which nothing is pasted; the caret and the link's address are then
        // not compared.
        std::optional<Selection> caret;
    };
    const QString link = QString(QChar(0xFFFC));
    // Over offsets 1 to 3 of "abc" the link replaces "bc", so the caret stands behind one
    // character, at 2, as it does for a bare caret at 1. Across two blocks the paste must leave
    // both texts whole.
    const std::vector<Case> cases = {
        {"at a caret", Selection::collapsed({{0}, 1}), "a" + link + "bc\nde",
         Selection::collapsed({{0}, 2})},
        {"over a selection in one block", Selection{{{0}, 1}, {{0}, 3}}, "a" + link + "\nde",
         Selection::collapsed({{0}, 2})},
        {"across blocks", Selection{{{0}, 1}, {{1}, 1}}, "abc\nde", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Installed before the pane is built, so that the paste works with the desktop clipboard
        // this test fills.
        scrivlet::installDesktopServices();
        PaneHarness h;
        const auto note =
            h.createNote(QStringLiteral("Paste"), {QStringLiteral("abc"), QStringLiteral("de")});
        auto& pane = h.open(note.id);
        pane.editor()->setFocus();
        pane.editorState()->updateSelectionWithReason(c.selection,
                                                      scrivlet::SelectionUpdateReason::uiEvent);
        // The copied address has spaces before it and a line break after it. It must still be
        // taken as a note link, and the stored href must come out without them.
        QGuiApplication::clipboard()->setText(QStringLiteral("  varnel://note/") + id + "\n");
        QTest::keyClick(pane.editor(), Qt::Key_V, Qt::ControlModifier);
        h.runPending();
        EXPECT_EQ(h.text(), c.text);
        if (c.caret) {
            EXPECT_EQ(pane.editorState()->selection(), c.caret);
            // Run 0 is the "a" before the link, so the link is run 1.
            EXPECT_EQ(blockAt(h, {0})["data"]["delta"][1]["attributes"]["href"],
                      ("varnel://note/" + id).toStdString());
        }
    }
}

TEST(NotePanePasteTest, AScreenshotIsStoredAndGoesAboveTheCaretsBlock)
{
    scrivlet::installDesktopServices();
    PaneHarness h;
    const auto note =
        h.createNote(QStringLiteral("Paste"), {QStringLiteral("one"), QStringLiteral("two")});
    auto& pane = h.open(note.id);
    h.caretAt({1}, 1);
    QImage picture(4, 3, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    QGuiApplication::clipboard()->setImage(picture);
    QTest::keyClick(pane.editor(), Qt::Key_V, Qt::ControlModifier);
    // The picture is stored before its block appears, so the third block is waited for instead of
    // being read right after the key.
    ASSERT_TRUE(
        h.settle([&] { return pane.editorState()->document().root()->children().size() == 3; }));
    // The caret was in block 1, "two". The image takes that index and pushes "two" down to block
    // 2.
    const Json image = blockAt(h, {1});
    EXPECT_EQ(image["type"], "image");
    const std::string url = image["data"]["url"];
    // `rfind` with start position 0 can match just at the beginning, so this tests that the
    // address starts with the image prefix, whatever id follows.
    EXPECT_EQ(url.rfind("varnel://image/", 0), 0u);
    EXPECT_EQ(blockAt(h, {2})["data"]["delta"][0]["insert"], "two");
    // After an image paste the editor has no selection at all, so code that runs next can't count
    // on a caret.
    EXPECT_EQ(pane.editorState()->selection(), std::nullopt);
}

TEST(NotePanePasteTest, ALongPasteShowsItsEndAndNothingScrollsOnByItself)
{
    // 3,399 pasted paragraphs leave the caret in the last of as many blocks, far past the blocks
    // the list keeps built; 10,000 lines pasted into a code block make one block hundreds of
    // screens tall, the caret at its end.
    QStringList lines;
    // Built once with the larger count; each case takes as many lines from the front as it needs.
    // The numbers make the lines distinct.
    for (int i = 0; i < 10000; ++i) {
        lines << QStringLiteral("pasted line %1 with a few words after it").arg(i);
    }
    struct Case {
        const char* name;
        Json block;
        int lines;
        QString separator;
        scrivlet::Path caret;
    };
    // The separator decides the shape: blank lines between the lines make one block of each, so
    // the last of 3,399 lands at {3399}, after block 0. Single breaks in a code block stay inside
    // it, so that caret's path remains {0}.
    const Case cases[] = {
        {"3,399 paragraphs at the end of a paragraph",
         {{"type", "paragraph"}, {"data", {{"delta", Json::array({{{"insert", "start"}}})}}}},
         3399,
         QStringLiteral("\n\n"),
         {3399}},
        {"10,000 lines at the end of a code block",
         {{"type", "code"},
          {"data", {{"delta", Json::array({{{"insert", "start"}}})}, {"language", "text"}}}},
         10000,
         QStringLiteral("\n"),
         {0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PaneHarness h;
        // Some blocks follow, so the view can hold the caret off the bottom.
        Json blocks = Json::array({c.block});
        for (int i = 0; i < 30; ++i) {
            blocks.push_back({{"type", "paragraph"},
                              {"data", {{"delta", Json::array({{{"insert", "after"}}})}}}});
        }
        const auto note =
            h.createNote(QStringLiteral("Long paste"),
                         Json{{"document", {{"type", "page"}, {"children", blocks}}}});
        auto& pane = h.open(note.id);
        scrivlet::ScrollablePositionedList* list = pane.scrollController()->list();
        // Read once, as nothing below resizes the window.
        const int viewHeight = list->viewport()->height();
        // The editor's clock runs on in frames, a layout pass after each.
        const auto frames = [&](int ms) {
            // Whole frames are run, so the time is rounded up: 200 ms takes 13 turns of 16, which
            // is 208 ms. The layout after each turn gives newly built blocks their measured
            // heights before the next one.
            for (int t = 0; t < ms; t += 16) {
                h.advance(16);
                pane.editor()->flushLayout();
            }
        };
        // The caret must be inside the view in full: in a view 600 high, its last pixel row may be
        // 599 at most. A caret whose block isn't built counts as not shown.
        const auto caretShown = [&] {
            const auto caret = caretInViewport(pane);
            return caret && caret->top() >= 0 && caret->bottom() < viewHeight;
        };
        h.caretAt({0}, 5);
        // The view reaches the caret by a jump (and a short finish of the edge auto-scroller
        // while estimated heights become measured ones), not by the few pixels a step of the
        // auto-scroller all the way: tens of thousands of steps, minutes when each one waits for
        // a frame.
        int steps = 0;
        // Connected after the caret is placed, so scrolling done while the note was being opened
        // is not counted.
        QObject::connect(list, &scrivlet::ScrollablePositionedList::scrolled,
                         [&steps] { ++steps; });
        QGuiApplication::clipboard()->setText(lines.mid(0, c.lines).join(c.separator));
        QTest::keyClick(pane.editor(), Qt::Key_V, Qt::ControlModifier);
        // The paste is finished when the caret has reached its expected block. The selection is
        // tested first because it may be empty for a time.
        ASSERT_TRUE(h.settle([&] {
            return pane.editorState()->selection() &&
                   pane.editorState()->selection()->end.path == c.caret;
        }));
        frames(200);
        EXPECT_TRUE(caretShown());
        EXPECT_LE(steps, 100);
        // The caret's middle keeps half the edge distance (220) from the bottom.
        ASSERT_LT(list->scrollOffset(), list->maxScrollExtent());
        // 110 is half of 220, with 2 pixels of slack: in a view 800 high the caret's middle may be
        // at 692 at the lowest. This holds only if the list could scroll further, which is why the
        // end of the range is ruled out first.
        EXPECT_LE(caretInViewport(pane).value_or(QRect()).center().y(), viewHeight - 110 + 2);
        // The resting position that the next checks measure against: a second without input must
        // not change it, and the wheel must bring it down.
        const double atCaret = list->scrollOffset();
        frames(1000);
        EXPECT_EQ(list->scrollOffset(), atCaret); // nothing crawls on by itself
        h.type(QStringLiteral("Z"));
        frames(100);
        EXPECT_TRUE(caretShown());

        // The wheel moves the view, and it stays where the wheel left it.
        const QPointF at(list->width() / 2.0, viewHeight / 2.0);
        // The pixel delta is empty, so the angle counts: 600 is five notches of 120, and a
        // positive value scrolls toward the top, so the offset gets smaller.
        QWheelEvent wheel(at, list->mapToGlobal(at), QPoint(), QPoint(0, 600), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(list, &wheel);
        frames(50);
        const double wheeled = list->scrollOffset();
        EXPECT_LT(wheeled, atCaret);
        // A full second lets an auto-scroller that still wants the caret in view show itself. The
        // offsets are compared for equality because nothing may move the list at all.
        frames(1000);
        EXPECT_EQ(list->scrollOffset(), wheeled);

        // Ctrl+Home scrolls to the top, and the view stays there.
        QTest::keyClick(pane.editor(), Qt::Key_Home, Qt::ControlModifier);
        frames(1000);
        // One pixel of tolerance at the top; the offset is a floating-point number.
        EXPECT_LE(list->scrollOffset(), list->minScrollExtent() + 1);
    }
}

TEST(NotePaneCommandsTest, TableUpAndDownWalkCellBlocksAndColumns)
{
    struct Case {
        const char* name;
        scrivlet::Path block;
        int offset;
        Qt::Key key;
        Selection after;
    };
    // [0] "above"; [1] a 2 × 3 data grid whose column 1 holds checkboxes. Cell i is row i / 2,
    // column i % 2; cell 2 (row 1, column 0) holds two paragraphs.
    const std::vector<Case> cases = {
        {"up from row 2 ends in the last block of the cell above",
         {1, 4, 0},
         1,
         Qt::Key_Up,
         Selection::collapsed({{1, 2, 1}, 6})},
        {"down in a two-paragraph cell goes to its second paragraph",
         {1, 2, 0},
         0,
         Qt::Key_Down,
         Selection::collapsed({{1, 2, 1}, 0})},
        // Below the last line of a cell's last block the editor's vertical move gives that
        // block's end, which still lies in the cell: the first Down goes there.
        {"down on a cell's last line goes to its end first",
         {1, 0, 0},
         0,
         Qt::Key_Down,
         Selection::collapsed({{1, 0, 0}, 4})},
        {"down from the end of row 0 starts the cell below",
         {1, 0, 0},
         4,
         Qt::Key_Down,
         Selection::collapsed({{1, 2, 0}, 0})},
        // Our rule declines (below); the table's own Up has no row above and keeps the caret.
        {"up from row 0 is the table's standard arrow",
         {1, 0, 0},
         0,
         Qt::Key_Up,
         Selection::collapsed({{1, 0, 0}, 0})},
        {"up in a checkbox column goes to its header",
         {1, 5, 0},
         0,
         Qt::Key_Up,
         Selection::collapsed({{1, 1, 0}, 4})},
    };
    // The keys here just move the caret, so one table serves all the cases.
    PaneHarness h;
    const auto note = h.createNote(
        QStringLiteral("Table"),
        page({para("above"),
              tableBlock(2, 3,
                         {{para("head")},
                          {para("done")},
                          {para("first"), para("second")},
                          {para("")},
                          {para("r2")},
                          {para("")}},
                         {{"isDataGrid", true}, {"columnTypes", Json::array({"text", "bool"})}})}));
    auto& pane = h.open(note.id);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        h.caretAt(c.block, c.offset);
        h.settle([] { return true; }); // the rebuild the caret move queued
        QTest::keyClick(pane.editor(), c.key);
        EXPECT_EQ(pane.editorState()->selection(), c.after);
    }
    // Up from the header row and Down in the checkbox column leave the editor's own arrows to
    // act: our rule declines.
    for (const auto& [block, up] :
         {std::pair{scrivlet::Path{1, 0, 0}, true}, std::pair{scrivlet::Path{1, 3, 0}, false}}) {
        h.caretAt(block, 0);
        // Called directly because a key press would hide the answer: after a refusal the editor's
        // own arrow acts and may move the caret. Cell 3 is row 1 of the checkbox column. Besides
        // returning false, the rule must leave the selection where it was.
        EXPECT_FALSE(_handleTableVerticalArrow(*pane.editorState(), up)) << up;
        EXPECT_EQ(pane.editorState()->selection(), Selection::collapsed({block, 0})) << up;
    }
}

TEST(NotePaneCommandsTest, ColourPickerMarksTheCurrentColourAndNoneRemovesItFromTheSelection)
{
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark);
        PaneHarness h;
        h.setDark(dark);
        // Both runs have the same colour, so the line is red throughout and taking the colour off
        // "red " has to draw a border at offset 4.
        const auto note =
            h.createNote(QStringLiteral("Colour"),
                         page({runsBlock("paragraph", {{"red ", {{"font_color", "#ffff0000"}}},
                                                       {"tail", {{"font_color", "#ffff0000"}}}})}));
        auto& pane = h.open(note.id);
        auto* state = pane.editorState();
        pane.editor()->setFocus();
        const Selection selected{{{0}, 0}, {{0}, 4}};
        state->updateSelectionWithReason(selected, scrivlet::SelectionUpdateReason::uiEvent);
        QTest::keyClick(pane.editor(), Qt::Key_8, Qt::ControlModifier);
        ASSERT_TRUE(h.settle([&] { return h.window->findChild<ColorGridMenuItem*>() != nullptr; }));
        auto* grid = h.window->findChild<ColorGridMenuItem*>();
        // The picker must already know the colour of the selected text when it opens; the test for
        // a value comes first, since the next line reads it.
        ASSERT_TRUE(grid->currentColor().has_value());
        EXPECT_EQ(grid->currentColor()->rgba(), 0xffff0000u);
        if (!dark)
            h.shoot(QStringLiteral("colour_picker_light"));
        // Entry 0 is the choice that takes the colour away.
        QTest::mouseClick(grid->entry(0), Qt::LeftButton);
        ASSERT_TRUE(h.settle([&] { return openMenu(h) == nullptr; }));
        const Json delta = blockAt(h, {0})["data"]["delta"];
        // Offsets 0 to 4 lose the attribute, so the text falls into two runs. The first must have
        // no "attributes" key left, not an empty one, and "tail" keeps its red.
        ASSERT_EQ(delta.size(), 2u);
        EXPECT_FALSE(delta[0].contains("attributes")) << delta.dump();
        EXPECT_EQ(delta[1]["attributes"]["font_color"], "#ffff0000");
        // The range stays selected after the change, so another format can be applied to the same
        // text.
        EXPECT_EQ(state->selection(), selected);
    }
}
