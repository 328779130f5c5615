/*
 * Tests the editor toolbar as it sits above a live editor: clicks go to its buttons, and the
 * checks read the document, the selection and the button states. ToolbarFixture joins the toolbar
 * to the shared editor fixture and to hooks that take the place of the image dialog and the link
 * menu. A typical test selects text, clicks a button, perhaps picks from the menu it opens, and
 * compares the document as JSON. A global count keeps the editor's focus while a menu is up, and
 * several tests check that it is back at 0 afterwards.
 */
#include "features/notes/presentation/widgets/editor/toolbar/editor_toolbar.h"

#include "features/notes/presentation/widgets/editor/kit/color_grid_menu_item.h"
#include "features/notes/presentation/widgets/editor/kit/delayed_tool_tip.h"
#include "features/notes/presentation/widgets/editor/toolbar/block_picker_buttons.h"
#include "features/notes/presentation/widgets/editor/toolbar/color_picker_button.h"
#include "features/notes/presentation/widgets/editor/toolbar/toolbar_icon_button.h"

#include "note_editor_harness.h"
#include "screenshot.h"
#include "table_editor_fixture.h"

#include "core/theme/app_colors_context.h"
#include "core/widgets/context_menu/menu_row.h"
#include "extensions/services/keep_editor_focus_notifier.h"

#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <QtTest/qtestspontaneevent.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

using namespace varnel;
using namespace varnel::test;
using scrivlet::Path;
using scrivlet::Selection;

namespace {

// Hooks whose image dialog can change the document or fail while it is "open", and whose link
// menu notes the keep-focus count it was opened with.
class ToolbarTestHooks : public RecordingNoteEditorPanelHooks
{
public:
    // Both steps run before the base class answers, so the document changes while the toolbar is
    // still waiting for a URL. The throw happens inside a coroutine: it is kept in the task and
    // comes out at the caller's co_await, not at the call.
    QCoro::Task<std::optional<QString>> showOnlineImageDialog(QWidget* context,
                                                              ImageRepository* repository) override
    {
        if (whileDialogOpen)
            whileDialogOpen();
        if (failure)
            throw std::runtime_error(failure->toStdString());
        co_return co_await RecordingNoteEditorPanelHooks::showOnlineImageDialog(context,
                                                                                repository);
    }
    QCoro::Task<void> showNewLinkMenu(NewLinkMenuRequest request) override
    {
        // Read before the await, so the count is the one in force as the menu opens and not the
        // one after the toolbar has let go.
        keepFocusAtLinkMenu = scrivlet::keepEditorFocusNotifier().value();
        co_await RecordingNoteEditorPanelHooks::showNewLinkMenu(std::move(request));
    }

    std::function<void()> whileDialogOpen;
    std::optional<QString> failure;
    // Stays -1 until the link menu has been asked for, so a menu that did not open fails a check
    // for more than 0.
    int keepFocusAtLinkMenu = -1;
};

using Blocks = std::vector<Json>;

NodeList nodesOf(const std::vector<Json>& blocks)
{
    NodeList nodes;
    for (const auto& block : blocks)
        nodes.push_back(scrivlet::Node::fromJson(block));
    return nodes;
}

// The editor with the toolbar above it, as the note editor panel puts them.
struct ToolbarFixture : TableEditorFixture {
    // The toolbar is built after the base class has made the window and the state, and goes in at
    // layout index 0, above the editor. The cast relies on the window's layout being a
    // QVBoxLayout. The wait for exposure matters for clicks sent through the window handle.
    explicit ToolbarFixture(const std::vector<Json>& blocks,
                            Brightness brightness = Brightness::dark, QSize size = {900, 500})
        : TableEditorFixture(nodesOf(blocks), brightness, size)
    {
        toolbar = new EditorToolbar(
            *state, [this](QPointF at) { emojiAt.push_back(at); }, nullptr, hooks);
        static_cast<QVBoxLayout*>(window.layout())->insertWidget(0, toolbar);
        QObject::connect(toolbar, &EditorToolbar::transientMessage,
                         [this](const QString& m) { messages << m; });
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        flush();
    }
    // The toolbar is a child of the window in the base class and would outlive hooks, which it was
    // given at construction, so it is deleted here first. The focus count is global and would
    // carry over into the next fixture, hence the reset.
    ~ToolbarFixture()
    {
        delete toolbar;
        scrivlet::keepEditorFocusNotifier().reset();
    }

    // Takes a selection as text: the path in brackets, then the offset, with a dash for a range.
    // "[0]:1-[0]:3" spans offsets 1 to 3 of the first block; "[0,1]:1" is a caret in that block's
    // second child.
    void selectText(const char* text)
    {
        state->updateSelectionWithReason(selectionFrom(QString::fromLatin1(text)));
        flush();
    }
    // Buttons are found by their exact tooltip, so a changed shortcut text in a tooltip breaks the
    // lookups too.
    ToolbarIconButton* button(const char* tooltip) const
    {
        return toolbar->button(QString::fromUtf8(tooltip));
    }
    QPoint centreInWindow(QWidget* widget) const
    {
        return widget->mapTo(&window, widget->rect().center());
    }
    // A real click through the window, so that whatever lies on top gets it.
    void clickThroughWindow(QWidget* widget)
    {
        QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, centreInWindow(widget));
        settle();
    }
    // Sent straight to the widget, even when something covers it; use clickThroughWindow() where
    // being blocked is the point.
    void click(QWidget* widget)
    {
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
        settle();
    }
    // One pass may post events for the next, such as a menu closing and its caller resuming, so
    // there are four passes before the editor is flushed.
    void settle()
    {
        for (int i = 0; i < 4; ++i)
            QApplication::processEvents();
        flush();
    }
    // A negative angleY is a turn towards the user and raises the scroll value. The event goes to
    // the child under the toolbar's centre, with its position in that child's coordinates.
    void wheel(int angleY)
    {
        const QPoint at = centreInWindow(toolbar);
        QWidget* target = window.childAt(at);
        QWheelEvent event(QPointF(target->mapFrom(&window, at)), QPointF(window.mapToGlobal(at)),
                          {}, QPoint(0, angleY), Qt::NoButton, {}, Qt::NoScrollPhase, false);
        // Spontaneous, as from the window system: it travels up from the widget under the pointer.
        QSpontaneKeyEvent::setSpontaneous(&event);
        event.ignore();
        QApplication::sendEvent(target, &event);
    }
    // A click on the overlay away from the open menu.
    void clickOutsideMenu()
    {
        auto* entry = scrivlet::OverlayHost::find(&window)->topEntry();
        QTest::mouseClick(entry, Qt::LeftButton, {},
                          QPoint(entry->width() - 5, entry->height() - 5));
        settle();
    }
    MenuRow* row(const QString& label) const { return menuRow(label); }
    Json document() const { return state->document().root()->toJson(); }
    Json block(const Path& path) const { return state->getNodeAtPath(path)->toJson(); }

    ToolbarTestHooks hooks;
    EditorToolbar* toolbar = nullptr;
    std::vector<QPointF> emojiAt;
    QStringList messages;
};

Json bold(const char* text)
{
    return Json{{"insert", text}, {"attributes", {{"bold", true}}}};
}

// The runs are written last and replace a delta already in data. A heading given level 2 becomes
// type "heading" with data that holds both level and delta.
Json withRuns(const char* type, Json delta, Json data = Json::object())
{
    data["delta"] = std::move(delta);
    return Json{{"type", type}, {"data", data}};
}

} // namespace

TEST(EditorToolbarTest, RowHasTheTwentyThreeButtonsWithTheirTooltipsInOrder)
{
    ToolbarFixture f(Blocks{para("text")});
    // The list fixes the order and the exact texts, which are also the keys of button(). Two
    // entries are empty, so those buttons cannot be told apart by tooltip; the style and alignment
    // pickers are looked up by class instead.
    const QStringList expected{
        "Undo (Ctrl+Z)",
        "Redo (Ctrl+Y)",
        "",
        "Bold (Ctrl+B)",
        "Italic (Ctrl+I)",
        "Underline (Ctrl+U)",
        "Strikethrough (Ctrl+O)",
        "Inline Code (Ctrl+E)",
        "Text Color (Ctrl+8)",
        "Highlight Color (Ctrl+9)",
        "",
        QString::fromUtf8("Insert Link (Ctrl+K URL \u00b7 Ctrl+L Note)"),
        "Insert Emoji",
        "Insert Image",
        "Bullet List (Ctrl+4)",
        "Numbered List (Ctrl+5)",
        "Todo List (Ctrl+6)",
        "Quote (Ctrl+Q)",
        "Code Block (Ctrl+H)",
        "Insert Table (Ctrl+T)",
        "Outdent (Shift+Tab)",
        "Indent (Tab)",
        "Clear Formatting (Ctrl+D)",
    };
    EXPECT_EQ(f.toolbar->tooltips(), expected);
    EXPECT_EQ(f.button("Code Block (Ctrl+H)")->iconSize(), 18);
}

TEST(EditorToolbarTest, WithoutASelectionItIsDimmedAndInertAndWithACaretItReacts)
{
    ToolbarFixture f(Blocks{para("hello")});
    // Something to undo, so that a tap on Undo that got through would show.
    scrivlet::Transaction edit = f.state->transaction();
    edit.insertNode({1}, scrivlet::Node::fromJson(para("added")));
    f.state->apply(edit);
    f.state->setSelection(std::nullopt);
    f.flush();
    auto* boldButton = f.button("Bold (Ctrl+B)");
    EXPECT_DOUBLE_EQ(f.toolbar->rowOpacity(), 0.4);

    // Moves and clicks go through the window here, so Qt picks the receiver. 1500 ms is longer
    // than the 1000 ms that bring the tooltip up further down, so its absence is not a matter of
    // too short a wait.
    QTest::mouseMove(f.window.windowHandle(), f.centreInWindow(boldButton));
    f.timers.advance(1500);
    EXPECT_FALSE(boldButton->isHovered());
    EXPECT_FALSE(boldButton->toolTipView().isShown());
    f.clickThroughWindow(f.button("Undo (Ctrl+Z)"));
    // Two blocks mean the added paragraph is still there: a click that reached Undo would have
    // left one.
    EXPECT_EQ(f.state->document().root()->children().size(), 2u);

    f.selectText("[0]:0-[0]:5");
    EXPECT_DOUBLE_EQ(f.toolbar->rowOpacity(), 1.0);
    // One pixel beside the earlier position, so that the pointer really moves and the button gets
    // its hover.
    QTest::mouseMove(f.window.windowHandle(), f.centreInWindow(boldButton) + QPoint(1, 0));
    f.timers.advance(1000);
    EXPECT_TRUE(boldButton->isHovered());
    EXPECT_TRUE(boldButton->toolTipView().isShown());
    f.clickThroughWindow(boldButton);
    EXPECT_EQ(f.block({0})["data"]["delta"], Json::array({bold("hello")}));
}

TEST(EditorToolbarTest, TableButtonIsDimmedAndInertInACellAndLiveBelowTheTable)
{
    ToolbarFixture f(Blocks{para("a")});
    f.selectText("[0]:1");
    auto* table = f.button("Insert Table (Ctrl+T)");
    f.click(table);
    const auto inserted = f.state->getNodeAtPath({1});
    ASSERT_TRUE(inserted);
    EXPECT_EQ(inserted->type(), "table");
    EXPECT_EQ(inserted->children().size(), 9u);
    // The caret went into the first cell's paragraph.
    EXPECT_EQ(f.state->selection(), Selection::collapsed({{1, 0, 0}, 0}));
    EXPECT_TRUE(f.toolbar->inTableCell());
    EXPECT_FALSE(table->isButtonEnabled());
    EXPECT_TRUE(f.button("Bold (Ctrl+B)")->isButtonEnabled());
    // With the caret in a cell, a click on the disabled button must insert nothing: the top level
    // keeps its paragraph and its one table.
    f.click(table);
    EXPECT_EQ(f.state->document().root()->children().size(), 2u);

    f.select({0}, 1);
    EXPECT_TRUE(table->isButtonEnabled());
}

TEST(EditorToolbarTest, RowIsCentredWhenWideAndTheWheelScrollsItWithinBoundsWhenNarrow)
{
    ToolbarFixture wide(Blocks{para("a")}, Brightness::dark, {1400, 300});
    wide.selectText("[0]:0");
    const QRect row = wide.toolbar->row()->childrenRect();
    // The gaps on both sides may differ by rounding, so 4 pixels are allowed. A scroll maximum of
    // 0 means the whole row fits.
    const int left = row.left();
    const int right = wide.toolbar->width() - row.right();
    EXPECT_NEAR(left, right, 4);
    EXPECT_EQ(wide.toolbar->_scrollController()->maximum(), 0);

    ToolbarFixture narrow(Blocks{para("a")}, Brightness::dark, {300, 300});
    narrow.selectText("[0]:0");
    auto* bar = narrow.toolbar->_scrollController();
    ASSERT_GT(bar->maximum(), 0);
    // One notch of 120 gives 120 pixels of scroll; the two huge turns that follow must stop at the
    // ends of the range.
    narrow.wheel(-120); // wheel down
    EXPECT_EQ(bar->value(), 120);
    narrow.wheel(120000);
    EXPECT_EQ(bar->value(), 0);
    narrow.wheel(-120000);
    EXPECT_EQ(bar->value(), bar->maximum());

    // The bar stands at its maximum, so an upward turn would show if it got through; without a
    // selection the value must not move.
    narrow.state->setSelection(std::nullopt);
    narrow.flush();
    narrow.wheel(120);
    EXPECT_EQ(bar->value(), bar->maximum());
}

TEST(EditorToolbarTest, ANarrowRowFadesOutAtEachEndThatHasMoreButtons)
{
    ToolbarFixture narrow(Blocks{para("a")}, Brightness::dark, {600, 300});
    narrow.selectText("[0]:0");
    EditorToolbar* toolbar = narrow.toolbar;
    QScrollBar* bar = toolbar->_scrollController();
    ASSERT_GT(bar->maximum(), 0);
    const QColor pane = AppColorsContext::colors(toolbar).editorBackground;
    // The largest difference from the pane's colour down one column of an image.
    const auto contrast = [&pane](const QImage& image, int x) {
        int most = 0;
        for (int y = 0; y < image.height(); ++y) {
            const QColor c = image.pixelColor(x, y);
            most = std::max({most, std::abs(c.red() - pane.red()),
                             std::abs(c.green() - pane.green()), std::abs(c.blue() - pane.blue())});
        }
        return most;
    };
    const int width = toolbar->width();
    struct Case {
        const char* name;
        const char* button;
        int at; // where the icon's middle column is scrolled to
    };
    const Case cases[] = {{"right end", "Bullet List (Ctrl+4)", width - 2},
                          {"left end", "Strikethrough (Ctrl+O)", 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Away from the ends the icon has ink down its middle column.
        ToolbarIconButton* button = narrow.button(c.button);
        // The icon's middle in row coordinates. With a scroll value v it appears at inRow - v, so
        // a value of inRow - at puts it in the toolbar's column at. For a toolbar 600 wide the
        // right-end case looks at column 598.
        const int inRow = button->mapTo(toolbar->row(), QPoint(button->width() / 2, 0)).x();
        // Centred first, to prove that the icon has something to fade. The value may be held back
        // by the range, so the column is worked out again from bar->value().
        bar->setValue(inRow - width / 2);
        narrow.settle();
        ASSERT_GT(contrast(toolbar->grab().toImage(), inRow - bar->value()), 60);
        bar->setValue(inRow - c.at);
        // If the range cut this value off, the sampled column would show some other part of the
        // row, and a pass would mean nothing.
        ASSERT_EQ(bar->value(), inRow - c.at);
        narrow.settle();
        EXPECT_LE(contrast(toolbar->grab().toImage(), c.at), 16);
    }
    // At either end of the range only the other end fades.
    bar->setValue(0);
    EXPECT_FALSE(toolbar->leftFade()->isVisible());
    EXPECT_TRUE(toolbar->rightFade()->isVisible());
    bar->setValue(bar->maximum());
    EXPECT_TRUE(toolbar->leftFade()->isVisible());
    EXPECT_FALSE(toolbar->rightFade()->isVisible());
    ToolbarFixture wide(Blocks{para("a")}, Brightness::dark, {1400, 300});
    EXPECT_FALSE(wide.toolbar->leftFade()->isVisible());
    EXPECT_FALSE(wide.toolbar->rightFade()->isVisible());
}

TEST(EditorToolbarTest, IndentOutdentAndClearFormattingMoveTheSelectionWithTheBlocks)
{
    struct Case {
        const char* name;
        std::vector<Json> blocks;
        const char* selection;
        const char* button;
        Json document;
        const char* selectionAfter;
    };
    const Json quote = textBlock("quote", "q");
    // Indenting puts blocks under the previous sibling; a first item has none, and a paragraph
    // after a quote stays put as well. [1] and [2] move to [0,1] and [0,2] because c already holds
    // [0,0]. Outdenting [0,1] makes it [1], while its later sibling moves up to [0,1]. Clearing a
    // range drops the runs' attributes, which lets "red" and "link" join as "redlink".
    const std::vector<Case> cases{
        {"indent on the first item does nothing",
         {textBlock("bulleted_list", "a")},
         "[0]:1",
         "Indent (Tab)",
         page({textBlock("bulleted_list", "a")})["document"],
         "[0]:1"},
        {"indent after a quote does nothing",
         {quote, para("p")},
         "[1]:0",
         "Indent (Tab)",
         page({quote, para("p")})["document"],
         "[1]:0"},
        {"two paragraphs become the item's last children",
         {textBlock("bulleted_list", "item", {}, {para("c")}), para("one"), para("two")},
         "[1]:1-[2]:2",
         "Indent (Tab)",
         page({textBlock("bulleted_list", "item", {},
                         {para("c"), para("one"), para("two")})})["document"],
         "[0,1]:1-[0,2]:2"},
        {"outdent at the top level does nothing",
         {para("p")},
         "[0]:0",
         "Outdent (Shift+Tab)",
         page({para("p")})["document"],
         "[0]:0"},
        {"outdent of the middle child leaves the third under the parent",
         {textBlock("bulleted_list", "p", {}, {para("1"), para("2"), para("3")})},
         "[0,1]:1",
         "Outdent (Shift+Tab)",
         page({textBlock("bulleted_list", "p", {}, {para("1"), para("3")}), para("2")})["document"],
         "[1]:1"},
        {"clear with a caret keeps formats and turns the heading into a paragraph",
         {withRuns("heading", Json::array({bold("Ti"), Json{{"insert", "tle"}}}),
                   {{"level", 2}, {"align", "center"}})},
         "[0]:2",
         "Clear Formatting (Ctrl+D)",
         page({withRuns("paragraph", Json::array({bold("Ti"), Json{{"insert", "tle"}}}),
                        {{"align", "center"}})})["document"],
         "[0]:2"},
        {"clear over a range removes formats and converts blocks, keeping align and checked",
         {withRuns("quote",
                   Json::array({Json{{"insert", "red"},
                                     {"attributes", {{"font_color", "#fff44336"}, {"bold", true}}}},
                                Json{{"insert", "link"}, {"attributes", {{"href", "https://x"}}}}}),
                   {{"align", "right"}}),
          withRuns("todo_list", Json::array({bold("do")}), {{"checked", true}})},
         "[0]:0-[1]:2",
         "Clear Formatting (Ctrl+D)",
         page({withRuns("paragraph", Json::array({Json{{"insert", "redlink"}}}),
                        {{"align", "right"}}),
               withRuns("paragraph", Json::array({Json{{"insert", "do"}}}),
                        {{"checked", true}})})["document"],
         "[0]:0-[1]:2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ToolbarFixture f(c.blocks);
        f.selectText(c.selection);
        f.click(f.button(c.button));
        // The expected JSON passes through a Node as well, so both sides have the form a Node
        // writes and only the content can differ.
        EXPECT_EQ(f.document(), scrivlet::Node::fromJson(c.document)->toJson());
        EXPECT_EQ(f.state->selection(), selectionFrom(QString::fromLatin1(c.selectionAfter)));
    }
}

TEST(EditorToolbarTest, FormatButtonFollowsTheTextAndAPendingToggle)
{
    struct Case {
        const char* name;
        const char* selection;
        bool active;
    };
    // "bold" then " plain", then a second paragraph.
    const std::vector<Json> blocks{
        withRuns("paragraph", Json::array({bold("bold"), Json{{"insert", " plain"}}})),
        para("next")};
    // For a range over several blocks the start block is read between the two offsets as if both
    // lay in it: [0]:1-[1]:3 looks at "ol" and is bold, [0]:1-[1]:6 looks at "old p" and is not. A
    // caret takes the character before it, so offset 4 is bold and offset 0 is not.
    const std::vector<Case> cases{
        {"caret after the bold word", "[0]:4", true},
        {"caret at offset 0 of bold text", "[0]:0", false},
        {"range only partly bold", "[0]:2-[0]:6", false},
        {"range across blocks: only the start block up to the end offset", "[0]:1-[1]:3", true},
        {"range across blocks reaching plain text", "[0]:1-[1]:6", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ToolbarFixture f(blocks);
        f.selectText(c.selection);
        EXPECT_EQ(f.button("Bold (Ctrl+B)")->isActive(), c.active);
    }

    ToolbarFixture f(Blocks{para("plain")});
    auto* boldButton = f.button("Bold (Ctrl+B)");
    f.selectText("[0]:2");
    // With a caret, the click only sets a format for the next typed text; the document must stay
    // equal to this copy.
    const Json before = f.document();
    f.click(boldButton);
    EXPECT_TRUE(boldButton->isActive());
    EXPECT_EQ(f.document(), before);
    // Typing gives a bold letter, and the button stays active, now from the text.
    f.editor->setFocus();
    f.settle();
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("x"));
    f.flush();
    EXPECT_EQ(f.block({0})["data"]["delta"],
              Json::array({Json{{"insert", "pl"}}, bold("x"), Json{{"insert", "ain"}}}));
    EXPECT_TRUE(boldButton->isActive());
    // A pending toggle goes with a caret move.
    f.selectText("[0]:1");
    f.click(boldButton);
    EXPECT_TRUE(boldButton->isActive());
    // Offset 2 has the plain "l" of "pl" before it, so once the toggle is dropped the text gives
    // the button no reason to stay active.
    f.selectText("[0]:2");
    EXPECT_FALSE(boldButton->isActive());

    ToolbarFixture partial(
        Blocks{withRuns("paragraph", Json::array({bold("ab"), Json{{"insert", "cd"}}}))});
    partial.selectText("[0]:0-[0]:4");
    auto* b = partial.button("Bold (Ctrl+B)");
    // A partly bold range counts as not bold: the first click makes all of it bold and the runs
    // join into "abcd". The second stores bold as false; the attribute stays in the delta.
    partial.click(b);
    EXPECT_EQ(partial.block({0})["data"]["delta"], Json::array({bold("abcd")}));
    partial.click(b);
    EXPECT_EQ(partial.block({0})["data"]["delta"],
              Json::array({Json{{"insert", "abcd"}, {"attributes", {{"bold", false}}}}}));
}

TEST(EditorToolbarTest, ColourButtonReadsStoredColoursAndTheGridMarksThem)
{
    struct Case {
        const char* name;
        const char* key;
        const char* stored;
        const char* button;
        QColor icon;     // invalid: the normal icon colour
        // -1 leaves the focused entry unchecked. Entry 0 is the one for no colour, which an
        // unreadable value falls back to.
        int markedEntry; // grid entry marked and focused
    };
    const std::vector<Case> cases{
        {"pink text", "font_color", "#ffe91e63", "Text Color (Ctrl+8)", QColor(0xe9, 0x1e, 0x63),
         7},
        // Six digits are opaque: the icon does not vanish.
        {"six-digit red", "font_color", "#ff0000", "Text Color (Ctrl+8)", QColor(255, 0, 0), -1},
        // A stored highlight (alpha bf) is the grid's 0.75 entry.
        {"stored red highlight", "bg_color", "#bff44336", "Highlight Color (Ctrl+9)",
         QColor(0xf4, 0x43, 0x36, 0xbf), 1},
        {"library form", "font_color", "0xff2196f3", "Text Color (Ctrl+8)",
         QColor(0x21, 0x96, 0xf3), 5},
        {"unreadable", "font_color", "zz", "Text Color (Ctrl+8)", QColor(), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ToolbarFixture f(Blocks{
            para("x"),
            withRuns("paragraph",
                     Json::array({Json{{"insert", "ab"}},
                                  Json{{"insert", "cd"}, {"attributes", {{c.key, c.stored}}}}}))});
        // The range covers "x" and "a" and ends before the coloured "cd". The button must show
        // that colour even so: it is enough that the range touches the block.
        f.selectText("[0]:0-[1]:1");
        auto* button = f.button(c.button);
        if (c.icon.isValid()) {
            ASSERT_TRUE(button->color());
            EXPECT_EQ(button->color()->rgba(), c.icon.rgba());
        } else {
            EXPECT_FALSE(button->color());
        }
        f.click(button);
        auto* grid = f.menu() ? f.menu()->findChild<ColorGridMenuItem*>() : nullptr;
        ASSERT_TRUE(grid);
        f.settle();
        if (c.markedEntry >= 0)
            EXPECT_EQ(QApplication::focusWidget(), grid->entry(c.markedEntry));
        EXPECT_EQ(scrivlet::keepEditorFocusNotifier().value(), 1);
    }
}

TEST(EditorToolbarTest, PickingAColourFormatsTheRangeAndDismissingRestoresTheSelection)
{
    ToolbarFixture f(Blocks{withRuns(
        "paragraph",
        Json::array({Json{{"insert", "abcd"}, {"attributes", {{"font_color", "#ff9c27b0"}}}}}))});
    f.selectText("[0]:1-[0]:3");
    auto* text = f.button("Text Color (Ctrl+8)");
    f.click(text);
    auto* grid = f.menu()->findChild<ColorGridMenuItem*>();
    ASSERT_TRUE(grid);
    f.click(grid->entry(0)); // no colour
    EXPECT_EQ(f.menu(), nullptr);
    EXPECT_EQ(scrivlet::keepEditorFocusNotifier().value(), 0);
    // Only the text between offsets 1 and 3 loses the colour, so the one run splits into three:
    // "a" and "d" keep the stored colour and "bc" has no attributes.
    EXPECT_EQ(f.block({0})["data"]["delta"],
              Json::array({Json{{"insert", "a"}, {"attributes", {{"font_color", "#ff9c27b0"}}}},
                           Json{{"insert", "bc"}},
                           Json{{"insert", "d"}, {"attributes", {{"font_color", "#ff9c27b0"}}}}}));
    EXPECT_EQ(f.state->selection(), selectionFrom("[0]:1-[0]:3"));

    f.click(f.button("Highlight Color (Ctrl+9)"));
    f.click(f.menu()->findChild<ColorGridMenuItem*>()->entry(4)); // green
    EXPECT_EQ(f.block({0})["data"]["delta"][1],
              Json({{"insert", "bc"}, {"attributes", {{"bg_color", "#bf4caf50"}}}}));

    f.click(text);
    ASSERT_TRUE(f.menu());
    // Moves the caret while the menu is open. The menu was opened over offsets 1 to 3, and
    // dismissing it has to bring that range back, not keep the newer caret.
    f.state->setSelection(Selection::collapsed({{0}, 0}));
    f.clickOutsideMenu();
    EXPECT_EQ(f.menu(), nullptr);
    EXPECT_EQ(f.state->selection(), selectionFrom("[0]:1-[0]:3"));
    EXPECT_EQ(scrivlet::keepEditorFocusNotifier().value(), 0);
}

TEST(EditorToolbarTest, StyleAndAlignmentPickersShowAndSetTheSelectedBlocks)
{
    // Block [1] is a heading without a level, and neither heading has an alignment, so the pickers
    // must fall back to Heading 1 and left.
    ToolbarFixture f(Blocks{heading(2, "Title"), textBlock("heading", "No level"),
                            textBlock("bulleted_list", "item", {{"align", "center"}}),
                            bareBlock("image", {{"url", "a.png"}}), para("plain")});
    auto* style = f.toolbar->findChild<StylePickerButton*>();
    auto* align = f.toolbar->findChild<AlignmentPickerButton*>();
    struct LabelCase {
        const char* selection;
        const char* label;
        const char* align;
    };
    for (const auto& c : std::vector<LabelCase>{{"[0]:1", "Heading 2", "left"},
                                                {"[1]:1", "Heading 1", "left"},
                                                {"[2]:1", "Bullet List", "center"}}) {
        SCOPED_TRACE(c.selection);
        f.selectText(c.selection);
        EXPECT_EQ(style->_currentBlockTypeLabel(), c.label);
        EXPECT_EQ(align->_currentAlign(), c.align);
    }

    f.selectText("[0]:1");
    f.click(style);
    ASSERT_TRUE(f.menu());
    QStringList marked;
    for (auto* item : f.menu()->findChildren<StyleMenuItem*>())
        if (item->isCurrent())
            marked << item->value();
    EXPECT_EQ(marked, QStringList{"heading2"});
    // Dismissed: the selection comes back.
    f.state->setSelection(std::nullopt);
    f.clickOutsideMenu();
    EXPECT_EQ(f.state->selection(), selectionFrom("[0]:1"));

    // "Heading 2" over a bulleted item, an image and a paragraph: the image stays.
    f.selectText("[2]:0-[4]:2");
    f.click(style);
    for (auto* item : f.menu()->findChildren<StyleMenuItem*>())
        if (item->value() == u"heading2")
            f.click(item);
    EXPECT_EQ(f.block({2})["type"], "heading");
    // The conversion adds the level to the data already there: alignment and text survive.
    EXPECT_EQ(
        f.block({2})["data"],
        Json({{"align", "center"}, {"delta", Json::array({{{"insert", "item"}}})}, {"level", 2}}));
    EXPECT_EQ(f.block({3})["type"], "image");
    EXPECT_EQ(f.block({4})["type"], "heading");
    EXPECT_EQ(f.state->selection(), selectionFrom("[2]:0-[4]:2"));

    f.click(align);
    ASSERT_TRUE(f.menu());
    for (auto* item : f.menu()->findChildren<StyleMenuItem*>())
        if (item->value() == u"right")
            f.click(item);
    // Alignment also reaches the image at [3], which the style change left alone.
    for (int i : {2, 3, 4})
        EXPECT_EQ(f.block({i})["data"]["align"], "right");
    EXPECT_EQ(scrivlet::keepEditorFocusNotifier().value(), 0);
}

TEST(EditorToolbarTest, BlockTogglesSwitchOnlyTheStartBlockKeepingItsAttributes)
{
    ToolbarFixture f(
        Blocks{textBlock("paragraph", "one", {{"align", "center"}}), para("two"), heading(1, "h")});
    auto* bullet = f.button("Bullet List (Ctrl+4)");
    // The range touches blocks 0 and 1, but the toggle takes its state from the start block and
    // changes only that one.
    f.selectText("[0]:1-[1]:1");
    f.click(bullet);
    EXPECT_EQ(f.block({0})["type"], "bulleted_list");
    EXPECT_EQ(f.block({0})["data"]["align"], "center");
    EXPECT_EQ(f.block({1})["type"], "paragraph");
    EXPECT_TRUE(bullet->isActive());
    f.click(bullet);
    EXPECT_EQ(f.block({0})["type"], "paragraph");

    f.selectText("[2]:0");
    f.click(f.button("Code Block (Ctrl+H)"));
    EXPECT_EQ(f.block({2})["type"], "code");
    // The level stays in the data although the block is now code, so the change of type does not
    // strip attributes the new type has no use for.
    EXPECT_EQ(f.block({2})["data"]["level"], 1);
}

TEST(EditorToolbarTest, LinkButtonHandsTheSelectedTextToTheLinkMenuKeepingFocusThroughout)
{
    ToolbarFixture f(Blocks{para("say hello there")});
    f.selectText("[0]:4-[0]:9");
    f.click(f.button("Insert Link (Ctrl+K URL \u00b7 Ctrl+L Note)"));
    ASSERT_TRUE(f.row("URL link"));
    EXPECT_TRUE(f.row("Note link"));
    f.click(f.row("URL link"));
    ASSERT_EQ(f.hooks.linkMenuRequests.size(), 1u);
    const auto& request = f.hooks.linkMenuRequests[0];
    EXPECT_FALSE(request.isNoteLink);
    EXPECT_EQ(request.initialDisplayText, QStringLiteral("hello"));
    // "hello" runs from 4 to 9 in "say hello there": the length to delete is 5, and the offset is
    // the end of the range, 9, not its start.
    EXPECT_EQ(request.deleteLength, 5);
    EXPECT_EQ(request.offset, 9);
    // Above 0 as the link menu opens, though the first menu has already been chosen from, and 0
    // when all is over: the hold must span both menus.
    EXPECT_GT(f.hooks.keepFocusAtLinkMenu, 0);
    EXPECT_EQ(scrivlet::keepEditorFocusNotifier().value(), 0);

    f.selectText("[0]:2");
    f.click(f.button("Insert Emoji"));
    ASSERT_EQ(f.emojiAt.size(), 1u);
    auto* emoji = f.button("Insert Emoji");
    EXPECT_EQ(f.emojiAt[0], emoji->mapToGlobal(QPointF(0, emoji->height())));
}

TEST(EditorToolbarTest, ImageButtonInsertsWhereTheCapturedSelectionNowStandsOrReportsTheFailure)
{
    struct Case {
        const char* name;
        std::vector<Json> blocks;
        const char* selection;
        std::function<void(scrivlet::EditorState&)> whileOpen;
        Path expected;
    };
    // The path is captured by value, since the returned function runs later, after this call's
    // argument is gone.
    const auto removeBlock = [](Path path) {
        return [path](scrivlet::EditorState& state) {
            scrivlet::Transaction t = state.transaction();
            t.deleteNode(state.getNodeAtPath(path));
            state.apply(t);
        };
    };
    // The caret's path is taken before the dialog and may no longer exist afterwards. In the
    // second case block 2 is removed first, so that path {1} still names b; one block is left, and
    // the old index 2 is cut to 1, the end of the list. In the third the parent is gone with its
    // children, so the image lands at the top level.
    const std::vector<Case> cases{
        {"nothing changed", {para("a"), para("b")}, "[1]:1", nullptr, {1}},
        {"blocks after the parent's end removed",
         {para("a"), para("b"), para("c")},
         "[2]:1",
         [&](scrivlet::EditorState& s) {
             removeBlock({2})(s);
             removeBlock({1})(s);
         },
         {1}},
        {"parent removed",
         {para("a"), textBlock("bulleted_list", "p", {}, {para("c1"), para("c2")})},
         "[1,1]:1",
         removeBlock({1}),
         {1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ToolbarFixture f(c.blocks);
        f.selectText(c.selection);
        f.hooks.pickedImage = QStringLiteral("https://example.com/p.png");
        // Runs when the toolbar asks for the image, between the click on the row and the arrival
        // of the URL.
        if (c.whileOpen)
            f.hooks.whileDialogOpen = [&f, &c] { c.whileOpen(*f.state); };
        f.click(f.button("Insert Image"));
        ASSERT_TRUE(f.row("Online link"));
        EXPECT_TRUE(f.row("Local file"));
        f.click(f.row("Online link"));
        const auto image = f.state->getNodeAtPath(c.expected);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->type(), "image");
        EXPECT_EQ(image->toJson()["data"]["url"], "https://example.com/p.png");
        EXPECT_EQ(scrivlet::keepEditorFocusNotifier().value(), 0);
    }

    ToolbarFixture f(Blocks{para("a")});
    f.selectText("[0]:0");
    // The hook throws this text; the toolbar must turn it into a message with its own prefix,
    // insert nothing and still release the focus hold.
    f.hooks.failure = QStringLiteral("network down");
    f.click(f.button("Insert Image"));
    f.click(f.row("Online link"));
    EXPECT_EQ(f.messages, QStringList{"Failed to insert image: network down"});
    EXPECT_EQ(f.state->document().root()->children().size(), 1u);
    EXPECT_EQ(scrivlet::keepEditorFocusNotifier().value(), 0);
}

TEST(EditorToolbarTest, Screenshots)
{
    for (auto brightness : {Brightness::dark, Brightness::light}) {
        const QString theme = brightness == Brightness::dark ? "dark" : "light";
        ToolbarFixture f(
            Blocks{withRuns(
                "heading",
                Json::array({Json{{"insert", "Bold red"},
                                  {"attributes", {{"bold", true}, {"font_color", "#fff44336"}}}}}),
                {{"level", 2}})},
            brightness, {1000, 400});
        // The caret sits in bold red text, so the pictures show an active Bold button and a
        // coloured Text Color icon.
        f.selectText("[0]:2");
        saveScreenshot(f.toolbar, "editor_toolbar_" + theme);
        f.click(f.button("Text Color (Ctrl+8)"));
        saveScreenshot(&f.window, "editor_toolbar_colour_grid_" + theme);
        // Each menu is closed and settled before the next button is clicked, so that a picture
        // shows one menu at a time.
        f.menu()->closeMenu();
        f.settle();
        f.click(f.toolbar->findChild<StylePickerButton*>());
        saveScreenshot(&f.window, "editor_toolbar_style_menu_" + theme);
        f.menu()->closeMenu();
        f.settle();
        f.click(f.toolbar->findChild<AlignmentPickerButton*>());
        saveScreenshot(&f.window, "editor_toolbar_align_menu_" + theme);
        f.menu()->closeMenu();
        f.settle();
    }
}
