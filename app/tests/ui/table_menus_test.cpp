/*
 * Opens the table's menus and header buttons with synthetic pointer and key events and checks what
 * they do to the document, the selection and the focus counter. Menus are shown by coroutines, so
 * a test starts one, settles the events, acts on the open panel and settles again before it reads
 * the result. The counter that keeps the editor's focus is expected to be 1 while a table menu or
 * its colour grid is open and 0 once it has closed. The screenshot test at the end only saves
 * pictures and compares none of them.
 */
#include "features/notes/presentation/widgets/editor/kit/color_grid_menu_item.h"
#include "features/notes/presentation/widgets/editor/kit/delayed_tool_tip.h"
#include "features/notes/presentation/widgets/editor/table/data_grid_header_buttons.h"
#include "features/notes/presentation/widgets/editor/table/table_cell_menus.h"
#include "features/notes/presentation/widgets/editor/table/varnel_table_model.h"

#include "table_editor_fixture.h"

#include "core/widgets/context_menu/show_context_menu.h"
#include "features/notes/presentation/widgets/editor/table/data_grid_readers.h"

#include "screenshot.h"

#include <QHBoxLayout>
#include <QTest>

#include "test_app.h"

#include <gtest/gtest.h>

using namespace varnel;
using namespace varnel::test;
using scrivlet::Path;
using scrivlet::Selection;

namespace {

// `done` is what separates a menu still open from one dismissed: in both cases an optional value
// is empty.
template <class T> struct Captured {
    bool done = false;
    T value{};
};

// Takes the task by value so that it lives in this coroutine's own frame. `out` is a reference, so
// the caller's Captured has to outlive the returned task; the tests declare it first for that
// reason.
template <class T> QCoro::Task<void> capture(QCoro::Task<T> task, Captured<T>& out)
{
    out.value = co_await std::move(task);
    out.done = true;
}

// Both columns start as text, so "1,000" and "x" stand as typed until a test changes the type of
// the second column.
NodePtr grid()
{
    return tableNode({{"Name", "Amount"}, {"b", "1,000"}, {"a", "x"}},
                     {{"isDataGrid", true}, {"columnTypes", Json::array({"text", "text"})}});
}

// The pointer enters `widget`, as the window system would report it.
void enter(QWidget* widget)
{
    QEnterEvent event(QPointF(3, 3), widget->mapTo(widget->window(), QPointF(3, 3)),
                      widget->mapToGlobal(QPointF(3, 3)));
    QApplication::sendEvent(widget, &event);
}

ColorGridMenuItem* openGrid(const TableEditorFixture& f)
{
    // Null both when no menu is open and when the open one has no colour grid, so callers can also
    // use it to check that the grid is gone.
    ContextMenuPanel* panel = f.menu();
    return panel ? panel->findChild<ColorGridMenuItem*>() : nullptr;
}

// Whether some pixel of `rect` in `image` is close to `color`.
bool showsColor(const QImage& image, const QRect& rect, const QColor& color)
{
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x) {
            const QColor p = image.pixelColor(x, y);
            // The channel differences must add up to less than 40, which allows for smoothing but
            // still tells the success colour from its surroundings.
            if (std::abs(p.red() - color.red()) + std::abs(p.green() - color.green()) +
                    std::abs(p.blue() - color.blue()) <
                40)
                return true;
        }
    return false;
}

} // namespace

TEST(DataGridHeaderButtonsTest, TypeMenuSetsTheColumnTypeAndPutsTheSelectionBack)
{
    LocaleScope locale("en");
    TableEditorFixture f({grid(), scrivlet::paragraphNode()});
    const NodePtr table = f.state->getNodeAtPath({0});
    // Stands directly in the window and not in the table's header, yet it works on column 1 of the
    // table node it was given.
    auto* button = new HeaderTypeButton(*f.state, table, 1, &f.window);
    button->move(300, 300);
    button->show();
    EXPECT_EQ(button->size(), QSize(23, 23));
    // A known caret position outside the table, against which the restored selection is compared
    // at the end.
    f.select({1});

    enter(button);
    f.timers.advance(1000);
    EXPECT_TRUE(button->toolTipTimer().isShown());
    EXPECT_EQ(button->toolTipTimer().text(), "Column type: Text");

    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(10, 10));
    settleEvents();
    ASSERT_TRUE(f.menu());
    EXPECT_FALSE(f.menu()->isSearchable());
    // The first label is the menu's heading, so the choices start at the second row.
    EXPECT_EQ(f.menuLabels(), QStringList({"Column type", "Text", "Number", "Checkbox", "Date"}));
    EXPECT_EQ(scrivlet::keepEditorFocusNotifier().value(), 1);
    // The menu opens at the tap.
    const QPoint tap = f.window.mapFromGlobal(button->mapToGlobal(QPoint(10, 10)));
    // The left edge may be 1 px off, as mapping to global coordinates and back can round.
    EXPECT_NEAR(f.menu()->mapTo(&f.window, QPoint(0, 0)).x(), tap.x(), 1);

    // Clearing the selection here proves that the button remembered it when the menu opened;
    // otherwise nothing could bring back {1}.
    f.state->updateSelectionWithReason(std::nullopt); // the menu took the focus meanwhile
    QTest::mouseClick(f.menuRow(QStringLiteral("Number")), Qt::LeftButton);
    settleEvents();
    EXPECT_FALSE(f.menu());
    EXPECT_EQ(scrivlet::keepEditorFocusNotifier().value(), 0);
    EXPECT_EQ(f.state->selection(), Selection::collapsed({Path{1}, 0}));
    EXPECT_EQ(dataGridColumnTypeAt(*table, 1), "number");
    // Changing the type also rewrites the column's values: "1,000" becomes the canonical "1000",
    // while "x" is no number and stays as it was. The header text is left alone.
    EXPECT_EQ(gridTexts(*table),
              QList<QStringList>({{"Name", "Amount"}, {"b", "1000"}, {"a", "x"}}));

    // Dismissed with Escape: nothing changes, the counter is down again.
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(10, 10));
    settleEvents();
    ASSERT_TRUE(f.menu());
    // Keys go to the focused widget, with the menu itself as the target when nothing has the
    // focus.
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : f.menu(),
                    Qt::Key_Escape);
    settleEvents();
    EXPECT_FALSE(f.menu());
    EXPECT_EQ(scrivlet::keepEditorFocusNotifier().value(), 0);
    EXPECT_EQ(dataGridColumnTypeAt(*table, 1), "number");
}

TEST(DataGridHeaderButtonsTest, SortButtonSortsUpThenDownAndShowsTheDirection)
{
    TableEditorFixture f({grid()}, Brightness::light);
    const NodePtr table = f.state->getNodeAtPath({0});
    auto* row = new QWidget(&f.window);
    auto* layout = new QHBoxLayout(row);
    auto* name = new HeaderSortButton(*f.state, table, 0, row);
    // A second button on the other column shows that the buttons follow the table's single sort
    // column and not a state of their own.
    auto* other = new HeaderSortButton(*f.state, table, 1, row);
    layout->addWidget(name);
    layout->addWidget(other);
    row->move(300, 300);
    row->show();
    settleEvents();
    const QColor success = AppColorsContext::colors(name).success;
    // The button is 23 px high: the upper arrow is looked for in rows 0 to 10, the lower in rows
    // 12 to 22, and the middle row 11 belongs to neither.
    const QRect upper(0, 0, 23, 11);
    const QRect lower(0, 12, 23, 11);
    EXPECT_FALSE(showsColor(name->grab().toImage(), QRect(0, 0, 23, 23), success));

    enter(name);
    f.timers.advance(1000);
    EXPECT_EQ(name->toolTipTimer().text(), "Sort ascending");

    QTest::mouseClick(name, Qt::LeftButton, {}, QPoint(10, 10));
    // Read without settling first, so the click has to sort within its own event. The next lines
    // likewise expect the tool tip's text to change without a new hover.
    EXPECT_EQ(dataGridSortColumn(*table), 0);
    EXPECT_TRUE(dataGridSortAscending(*table));
    // Index 1 is the first data row; the header in row 0 takes no part in the sorting.
    EXPECT_EQ(gridTexts(*table)[1][0], "a");
    EXPECT_EQ(name->toolTipTimer().text(), "Sort descending");
    const QImage up = name->grab().toImage();
    EXPECT_TRUE(showsColor(up, upper, success));
    EXPECT_FALSE(showsColor(up, lower, success));

    QTest::mouseClick(name, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_FALSE(dataGridSortAscending(*table));
    EXPECT_EQ(gridTexts(*table)[1][0], "b");
    const QImage down = name->grab().toImage();
    EXPECT_FALSE(showsColor(down, upper, success));
    EXPECT_TRUE(showsColor(down, lower, success));

    QTest::mouseClick(other, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(dataGridSortColumn(*table), 1);
    // A column that was not the sorted one starts upward again, whatever direction the previous
    // column had.
    EXPECT_TRUE(dataGridSortAscending(*table));
    EXPECT_FALSE(showsColor(name->grab().toImage(), QRect(0, 0, 23, 23), success));
}

TEST(TableFormattingMenusTest, StyleSubmenuGivesTheChosenCommand)
{
    TableEditorFixture f({tableNode({{"a", "b"}})});
    VarnelTableBlockWidget* view = f.table();
    // The submenu takes its position in global coordinates, so the point is mapped before the
    // call.
    const QPoint at = view->mapToGlobal(QPoint(40, 20));

    Captured<std::optional<QString>> chosen;
    auto task = capture(view->_showStyleSubmenu(at), chosen);
    settleEvents();
    ASSERT_TRUE(f.menu());
    EXPECT_FALSE(f.menu()->isSearchable());
    const QStringList labels = f.menuLabels();
    // Of these 22 rows 19 have a label, so three are blank. They count here and are taken out
    // before the names are compared.
    EXPECT_EQ(labels.size(), 22);
    QStringList named = labels;
    named.removeAll(QString());
    EXPECT_EQ(named,
              QStringList({"Block type", "Paragraph", "Heading 1", "Heading 2", "Heading 3",
                           "Text format", "Bold", "Italic", "Underline", "Strikethrough",
                           "Inline Code", "Color", "Text color\u2026", "Highlight color\u2026",
                           "Alignment", "Left", "Center", "Right", "Justify"}));
    EXPECT_EQ(scrivlet::keepEditorFocusNotifier().value(), 1);
    QTest::mouseClick(f.menuRow(QStringLiteral("Bold")), Qt::LeftButton);
    settleEvents();
    ASSERT_TRUE(chosen.done);
    EXPECT_EQ(chosen.value, QStringLiteral("fmt:bold"));
    EXPECT_EQ(scrivlet::keepEditorFocusNotifier().value(), 0);

    // Picking a colour entry in the submenu opens a second menu with the grid, and the command is
    // complete only after a choice there. An empty command means that the grid was dismissed.
    struct Case {
        const char* entry;
        int gridEntry; // −1: dismiss the grid
        std::optional<QString> command;
    };
    // Entry 7 is the same pink in both grids, but a highlight is written with alpha bf and a text
    // colour with ff. Entry 0 stands for no colour and gives the clear command.
    const Case cases[] = {
        {"Text color\u2026", 7, QStringLiteral("color:text:#ffe91e63")},
        {"Highlight color\u2026", 7, QStringLiteral("color:highlight:#bfe91e63")},
        {"Highlight color\u2026", 0, QStringLiteral("color:highlight:clear")},
        {"Text color\u2026", -1, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.entry) + " " + std::to_string(c.gridEntry));
        Captured<std::optional<QString>> result;
        auto run = capture(view->_showStyleSubmenu(at), result);
        settleEvents();
        QTest::mouseClick(f.menuRow(QString::fromUtf8(c.entry)), Qt::LeftButton);
        settleEvents();
        ColorGridMenuItem* colors = openGrid(f);
        ASSERT_TRUE(colors);
        // Still 1 and not 2: passing from the submenu to the grid must neither stack the counter
        // nor let it fall to 0 in between.
        EXPECT_EQ(scrivlet::keepEditorFocusNotifier().value(), 1);
        if (c.gridEntry >= 0)
            QTest::mouseClick(colors->entry(c.gridEntry), Qt::LeftButton);
        else
            scrivlet::OverlayHost::find(&f.window)->removeAll();
        settleEvents();
        ASSERT_TRUE(result.done);
        EXPECT_EQ(result.value, c.command);
        EXPECT_EQ(scrivlet::keepEditorFocusNotifier().value(), 0);
    }
}

TEST(TableFormattingMenusTest, BackgroundPickerSetsOrRemovesTheColumnColour)
{
    TableEditorFixture f({tableNode({{"a", "b"}, {"c", "d"}})});
    VarnelTableBlockWidget* view = f.table();
    const QPoint at = view->mapToGlobal(QPoint(40, 20));
    // The order matters: entry 1 sets a colour first, so that entry 0 has something to remove.
    for (const int entry : {1, 0}) {
        SCOPED_TRACE(entry);
        auto run = view->_pickAndSetBgColor(at, view->_cellsInColumn(1), "colBackgroundColor");
        settleEvents();
        ColorGridMenuItem* colors = openGrid(f);
        ASSERT_TRUE(colors);
        // Translucent entries for a background.
        EXPECT_NEAR(colors->colors()[1]->alphaF(), 0.75, 1e-4);
        QTest::mouseClick(colors->entry(entry), Qt::LeftButton);
        settleEvents();
        // The cells are fetched again after the choice, so the check reads the column as it now
        // stands in the document.
        for (const auto& cell : view->_cellsInColumn(1)) {
            if (entry == 1)
                EXPECT_EQ(cell->attributesRef().string("colBackgroundColor"), "#bff44336");
            else
                EXPECT_FALSE(cell->attributesRef().contains("colBackgroundColor"));
        }
        EXPECT_FALSE(view->_cellAt(0, 0)->attributesRef().contains("colBackgroundColor"));
    }
}

TEST(ColorGridMenuItemTest, EntriesCurrentFocusAndHighlight)
{
    TableEditorFixture f({scrivlet::paragraphNode()});
    struct Case {
        const char* name;
        std::optional<QColor> current;
        bool isText;
        int focused; // −1: the panel keeps the focus
    };
    QColor pink(0xE9, 0x1E, 0x63);
    QColor storedHighlight = QColor::fromRgba(0xbfe91e63);
    const Case cases[] = {
        {"pink text", pink, true, 7},
        {"no colour", std::nullopt, true, 0},
        // Stored with alpha bf (191/255): the grid's 0.75 entry, compared as 8-bit ARGB.
        {"a stored highlight marks its grid entry", storedHighlight, false, 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Two layers on purpose: the outer one is empty until the callback has run, the inner one
        // is empty when the choice was no colour.
        std::optional<std::optional<QColor>> picked;
        ContextMenuOptions<int> options;
        options.items = {ColorGridMenuItem::builder(
            [&picked](const std::optional<QColor>& color) { picked = color; }, c.current,
            c.isText)};
        auto run = showContextMenu<int>(&f.window, scrivlet::RelativeRect{50, 50, 0, 0},
                                        std::move(options));
        settleEvents();
        ColorGridMenuItem* colors = openGrid(f);
        ASSERT_TRUE(colors);
        // Three circles of 32 px and two gaps of 8 px make 112; the 8 px margin on either side
        // brings it to 128. The middle circle therefore starts at 8 + 32 + 8 = 48.
        EXPECT_EQ(colors->size(), QSize(128, 128));
        ASSERT_EQ(colors->colors().size(), 9u);
        EXPECT_FALSE(colors->colors()[0]);
        for (std::size_t i = 1; i < 9; ++i) {
            // Entry 0 is the one without a colour, so the base colours are shifted by one place.
            const QColor base = AppColors::editorBaseColors()[i - 1];
            EXPECT_EQ(colors->colors()[i]->rgb(), base.rgb());
            // QColor keeps alpha in 16 bits, so 0.75 comes back slightly off and is compared with
            // a tolerance.
            EXPECT_NEAR(colors->colors()[i]->alphaF(), c.isText ? 1.0 : 0.75, 1e-4);
        }
        // Three rows of three 32 px circles, 8 px apart.
        EXPECT_EQ(colors->entry(4)->geometry(), QRect(48, 48, 32, 32));
        if (c.focused >= 0)
            EXPECT_EQ(QApplication::focusWidget(), colors->entry(c.focused));
        else
            EXPECT_EQ(QApplication::focusWidget(), f.menu());
        ASSERT_EQ(colors->highlightedColor().has_value(), c.current.has_value());
        // rgba() reduces both sides to 8 bits per channel, which lets a stored alpha of bf match
        // the grid's 0.75.
        if (c.current)
            EXPECT_EQ(colors->highlightedColor()->rgba(), c.current->rgba());
        // Hovering moves the highlight from the current colour to the entry under the pointer,
        // before any click.
        enter(colors->entry(3));
        EXPECT_EQ(colors->highlightedColor(), colors->colors()[3]);
        QTest::mouseClick(colors->entry(3), Qt::LeftButton);
        // Must hold before the next line reads the inner value; otherwise a callback that never
        // ran could not be told from a missing colour.
        ASSERT_TRUE(picked);
        EXPECT_EQ(*picked, colors->colors()[3]);
        EXPECT_TRUE(f.menu()); // the grid never closes the menu itself
        scrivlet::OverlayHost::find(&f.window)->removeAll();
        settleEvents();
    }
}

TEST(ColorGridMenuItemTest, TypingShowsTheSearchAndEscapeBringsTheGridBack)
{
    TableEditorFixture f({scrivlet::paragraphNode()});
    ContextMenuOptions<int> options;
    options.items = {
        ColorGridMenuItem::builder([](const std::optional<QColor>&) {}, std::nullopt, true)};
    // The returned task is held until the end of the test, as the menu stays open across the key
    // presses.
    auto run =
        showContextMenu<int>(&f.window, scrivlet::RelativeRect{50, 50, 0, 0}, std::move(options));
    settleEvents();
    ASSERT_TRUE(openGrid(f));
    // The menu holds nothing but the grid, so a typed letter has no row to match: the grid gives
    // way to the search, which reports no results.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_R, Qt::NoModifier);
    settleEvents();
    EXPECT_FALSE(openGrid(f));
    EXPECT_TRUE(f.menu()->showsNoResults());
    // While the search is showing, Escape ends the search and does not close the menu, so the grid
    // must be there again afterwards.
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : f.menu(),
                    Qt::Key_Escape);
    settleEvents();
    EXPECT_TRUE(openGrid(f));
}

TEST(TableScreenshots, MenusAndHeaderButtonsInBothThemes)
{
    for (const auto brightness : {Brightness::dark, Brightness::light}) {
        const QString theme = brightness == Brightness::dark ? "_dark" : "_light";
        TableEditorFixture f({grid()}, brightness, {560, 620});
        const NodePtr table = f.state->getNodeAtPath({0});
        // Set before the buttons are built, so the first column is drawn as the sorted one and the
        // second with the icon of a date column.
        table->updateAttributes(
            {{"sortColumn", 0}, {"columnTypes", Json::array({"text", "date"})}});
        auto* strip = new QWidget(&f.window);
        auto* layout = new QHBoxLayout(strip);
        layout->addWidget(new HeaderTypeButton(*f.state, table, 0, strip));
        layout->addWidget(new HeaderSortButton(*f.state, table, 0, strip));
        layout->addWidget(new HeaderTypeButton(*f.state, table, 1, strip));
        layout->addWidget(new HeaderSortButton(*f.state, table, 1, strip));
        layout->setContentsMargins(6, 6, 6, 6);
        // The strip is not part of the window's layout, so it has to take its size from its own
        // contents before it is placed.
        strip->adjustSize();
        strip->move(20, 200);
        strip->show();
        settleEvents();
        // An empty result would mean that no picture was saved.
        EXPECT_FALSE(saveScreenshot(strip, "table_header_buttons" + theme).isEmpty());

        VarnelTableBlockWidget* view = f.table();
        Captured<std::optional<QString>> chosen;
        auto submenu = capture(view->_showStyleSubmenu(view->mapToGlobal(QPoint(60, 20))), chosen);
        settleEvents();
        EXPECT_FALSE(saveScreenshot(&f.window, "table_formatting_submenu" + theme).isEmpty());
        QTest::mouseClick(f.menuRow(QStringLiteral("Text color\u2026")), Qt::LeftButton);
        settleEvents();
        EXPECT_FALSE(saveScreenshot(&f.window, "table_colour_grid" + theme).isEmpty());
        // Dismisses the grid and settles, so that the pending submenu coroutine ends while
        // `chosen`, which it writes to, still exists.
        scrivlet::OverlayHost::find(&f.window)->removeAll();
        settleEvents();
    }
}
