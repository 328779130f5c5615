/*
 * Tests the table block in three layers: model functions on bare nodes, the widget mounted in an
 * editor, and saved pictures. The model tests build small tables and damage single attributes. The
 * widget tests mount a page in a TableEditorFixture, act through clicks, selections, transactions
 * or direct drag and resize calls, and flush where the layout has to catch up before it is read.
 * In a path the first index is the block on the page and the second the cell among the table's
 * children; tableNode writes these row by row, so child 3 of a two-column table is column 1, row
 * 1.
 */
#include "features/notes/presentation/widgets/editor/kit/delayed_tool_tip.h"
#include "features/notes/presentation/widgets/editor/table/table_handle.h"
#include "features/notes/presentation/widgets/editor/table/varnel_table_cell_widget.h"
#include "features/notes/presentation/widgets/editor/table/varnel_table_model.h"

#include "table_editor_fixture.h"

#include "screenshot.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace varnel;
using namespace varnel::test;
using scrivlet::Path;
using scrivlet::Position;
using scrivlet::Selection;

namespace {

// Builds a table whose stated size and real number of cells can disagree. The sizes are Json so
// that text, null and NaN fit in too. All cells sit in row 0, which does no harm here: the rule
// under test accepts them by count and does not look at positions.
NodePtr sized(Json cols, Json rows, int children)
{
    NodeList cells;
    for (int i = 0; i < children; ++i)
        cells.push_back(cellNode(i, 0));
    return Node::create(QStringLiteral("table"),
                        Attributes{{"colsLen", std::move(cols)}, {"rowsLen", std::move(rows)}},
                        std::move(cells));
}

} // namespace

// A table is valid when both sizes are usable numbers and their product equals the number of
// children. 3.9 × 2.2 is cut to 3 × 2 and wants six cells. -1 × -1 also gives 1, matching its
// single child, so the signs must be checked before the product. With one column, 10,000 rows is
// the last size accepted.
TEST(VarnelTableModelTest, TableRuleChecksSizesAndCount)
{
    const double nan = std::nan("");
    // NaN, infinity and 1e300 have no int value, and converting them is undefined in C++, so the
    // rule has to turn them away before it truncates.
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        NodePtr table;
        bool valid;
    };
    const Case cases[] = {
        {"3 × 2 with six", sized(3, 2, 6), true},
        {"3 × 2 with five", sized(3, 2, 5), false},
        {"fractions truncate", sized(3.9, 2.2, 6), true},
        {"-1 × -1 with one", sized(-1, -1, 1), false},
        {"0 × 5 with none", sized(0, 5, 0), false},
        {"NaN", sized(nan, 1, 1), false},
        {"Infinity", sized(1, inf, 1), false},
        {"huge", sized(1e300, 1e300, 1), false},
        {"10,000 rows", sized(1, 10000, 10000), true},
        {"10,001 rows", sized(1, 10001, 10001), false},
        {"text sizes", sized("1", "1", 1), false},
        {"null size", sized(nullptr, 1, 1), false},
        {"no attributes", Node::create(QStringLiteral("table")), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(isValidVarnelTable(*c.table), c.valid);
    }

    // The cell rule wants both keys; a null value counts.
    EXPECT_TRUE(isValidVarnelTableCell(*Node::create(
        QStringLiteral("table/cell"), Attributes{{"rowPosition", nullptr}, {"colPosition", 0}})));
    // Here the column key is missing altogether, unlike the null value above, and the cell is
    // refused.
    EXPECT_FALSE(isValidVarnelTableCell(
        *Node::create(QStringLiteral("table/cell"), Attributes{{"rowPosition", 0}})));
}

// Cell b gets column 7 in a table of two columns and cell c a row that is no number. Both stay
// children of the table but must drop out of the lookups by position.
TEST(VarnelTableModelTest, PositionsOutsideTheTableCountAsAbsent)
{
    NodePtr table = tableNode({{"a", "b"}, {"c", "d"}});
    table->children()[1]->updateAttributes({{"colPosition", 7}});
    table->children()[2]->updateAttributes({{"rowPosition", std::nan("")}});
    EXPECT_FALSE(tableCellAt(*table, 1, 0));
    // Column 1 held b and d, row 1 held c and d; in each case d alone is left.
    EXPECT_EQ(tableCellsInColumn(*table, 1).size(), 1u);
    EXPECT_EQ(tableCellsInRow(*table, 1).size(), 1u);
    // No value is returned for an unusable position, rather than the raw 7, so callers cannot
    // index past the table with it.
    EXPECT_EQ(cellColIn(*table, *table->children()[1]), std::nullopt);
    EXPECT_EQ(cellRowIn(*table, *table->children()[2]), std::nullopt);
}

// Child 0 is column 0 of row 0 and sets its width. Child 4 is column 1 of row 1 and is ignored.
// Child 2 heads column 2, but a text is no width, so that column takes the default, as column 1
// does.
TEST(VarnelTableModelTest, ColumnWidthsComeFromRowZero)
{
    NodePtr table = tableNode({{"a", "b", "c"}, {"d", "e", "f"}});
    table->children()[0]->updateAttributes({{"width", 120}});
    table->children()[4]->updateAttributes({{"width", 300}}); // row 1: never read
    table->children()[2]->updateAttributes({{"width", "wide"}});
    EXPECT_EQ(loadColumnWidths(*table), std::vector<double>({120, 160, 160}));
    // A changed default reaches the columns without a usable width of their own; the first keeps
    // its 120.
    table->updateAttributes({{"colDefaultWidth", 90}});
    EXPECT_EQ(loadColumnWidths(*table), std::vector<double>({120, 90, 90}));
    // If the default itself is null, a built-in 160 takes its place.
    table->updateAttributes({{"colDefaultWidth", nullptr}});
    EXPECT_EQ(loadColumnWidths(*table), std::vector<double>({120, 160, 160}));
}

// Heights are rounded up to the next whole device pixel: 30.1 at ratio 1.25 is 37.625 device
// pixels, which becomes 38 and so 30.4. Rounding down would cut off content.
TEST(VarnelTableModelTest, RowHeightsSnapToDevicePixels)
{
    struct Case {
        double height;
        double ratio;
        double snapped;
    };
    const Case cases[] = {
        {30.1, 1.25, 30.4},
        {30.4, 1.25, 30.4},
        {30, 1, 30},
        {30.2, 1, 31},
        {10.3, 2, 10.5},
        {0, 1.5, 0},
        {21, 1.5, 21.333333333333332},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.height) + " at " + std::to_string(c.ratio));
        // 30.4 × 1.25 is already 38, so this case must come back unchanged and not climb to 39
        // through floating point noise.
        const double snapped = pixelSnapHeight(c.height, c.ratio);
        EXPECT_DOUBLE_EQ(snapped, c.snapped);
        // Snapping a snapped height changes nothing.
        EXPECT_DOUBLE_EQ(pixelSnapHeight(snapped, c.ratio), snapped);
    }
}

// The start of the selection decides. Inside a cell it makes that cell active wherever the
// selection ends; on the table, or on a block beside it from above to below, it marks the whole
// table. The end alone has no effect.
TEST(VarnelTableModelTest, ActiveCellFromTheSelectionStart)
{
    // page: paragraph [0] with a nested child [0, 0], table [1], paragraph [2].
    NodePtr first = scrivlet::paragraphNode({.children = {scrivlet::paragraphNode()}});
    NodePtr table = tableNode({{"a", "b"}, {"c", "d"}});
    // Cell d, child 3, loses its column, which is why its case expects column -1 while row 1 is
    // still known.
    table->children()[3]->updateAttributes({{"colPosition", nullptr}});
    const scrivlet::Document document(
        Node::create(QStringLiteral("page"), {}, {first, table, scrivlet::paragraphNode()}));
    // Offsets stay 0 throughout, since the paths are what is being varied.
    const auto range = [](Path a, Path b) {
        return std::optional(Selection{Position{std::move(a), 0}, Position{std::move(b), 0}});
    };
    struct Case {
        const char* name;
        std::optional<Selection> selection;
        TableSelectionState state;
    };
    const Case cases[] = {
        {"none", std::nullopt, {}},
        {"in a cell, ending below", range({1, 2, 0}, {2}), {.col = 0, .row = 1}},
        {"ending in a cell counts not", range({2}, {1, 1, 0}), {}},
        {"from above, ending below", range({0}, {2}), {.tableSelected = true}},
        {"from a nested block above", range({0, 0}, {2}), {}},
        {"the table itself", range({1}, {1}), {.tableSelected = true}},
        {"a cell without a column", range({1, 3, 0}, {1, 3, 0}), {.col = -1, .row = 1}},
        {"a path past the cells", range({1, 9}, {1, 9}), {}},
        {"after the table", range({2}, {2}), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Path{1} is the table's own place on the page, against which the start and end paths are
        // judged.
        EXPECT_EQ(tableSelectionState(document, Path{1}, c.selection), c.state);
    }
}

// The second table has five cells for six places and the third has negative sizes. Both must still
// get a view, so that a damaged note can open, but not one of the table widget's type.
TEST(VarnelTableBlockTest, BuildersReplaceTheLibraryTableAndRefuseBadTables)
{
    TableEditorFixture f(
        {tableNode({{"a", "b", "c"}, {"d", "e", "f"}}), sized(3, 2, 5), sized(-1, -1, 1)});
    ASSERT_TRUE(f.table({0}));
    EXPECT_TRUE(qobject_cast<VarnelTableCellWidget*>(f.view({0, 0})));
    EXPECT_TRUE(f.view({1}));
    EXPECT_FALSE(f.table({1})); // the error form
    EXPECT_FALSE(f.table({2}));

    scrivlet::BlockComponentBuilderMap builders = scrivlet::standardBlockComponentBuilderMap();
    const auto before = builders.size();
    registerVarnelTableBuilders(builders);
    // The builder map is a list of pairs and could hold a type twice. An unchanged size shows that
    // the new builders took over the existing entries instead of being added behind them.
    EXPECT_EQ(builders.size(), before);
    // The size alone would also hold if nothing had happened, so the builders behind both types
    // are checked by class.
    for (const auto& [type, builder] : builders) {
        if (type == u"table")
            EXPECT_TRUE(dynamic_cast<VarnelTableBlockComponentBuilder*>(builder.get()));
        if (type == u"table/cell")
            EXPECT_TRUE(dynamic_cast<VarnelTableCellBlockComponentBuilder*>(builder.get()));
    }
}

// Widths of 120 and 200 stand in row 0 and count; the 300 on child 3, in row 1, is ignored. Column
// 2 has none and gets the default 160.
TEST(VarnelTableBlockTest, LayoutOfRowsCellsAndInsets)
{
    NodePtr table = tableNode({{"a", "b", "c"}, {"d", "e", "f"}});
    table->children()[0]->updateAttributes({{"width", 120}});
    table->children()[1]->updateAttributes({{"width", 200}});
    table->children()[3]->updateAttributes({{"width", 300}});
    // A second paragraph makes cell (1, 1) the tallest of its row, which the height checks below
    // rely on.
    table->children()[4]->insert(scrivlet::paragraphNode({.text = QStringLiteral("second line")}));
    TableEditorFixture f({table});
    VarnelTableBlockWidget* view = f.table();
    ASSERT_TRUE(view);
    EXPECT_EQ(view->columnWidths(), std::vector<double>({120, 200, 160}));
    for (int c = 0; c < 3; ++c) {
        SCOPED_TRACE(c);
        EXPECT_EQ(view->cellView(c, 0)->width(), int(view->columnWidths()[std::size_t(c)]));
        EXPECT_EQ(view->cellView(c, 1)->width(), int(view->columnWidths()[std::size_t(c)]));
    }
    // Every cell of a row is as tall as its tallest, the two-block cell (1, 1).
    EXPECT_GT(view->cellView(1, 1)->height(), view->cellView(0, 0)->height());
    EXPECT_EQ(view->cellView(0, 1)->height(), view->cellView(1, 1)->height());
    EXPECT_EQ(view->cellView(2, 1)->height(), view->cellView(1, 1)->height());

    // The stack is the table plus 11 px on three sides and 13 px below for the scrollbar; the
    // padding of the table block is 4 on the right.
    const QRect stack = view->tableStack()->geometry();
    const QRect area = view->scrollArea()->geometry();
    EXPECT_EQ(area.topLeft(), QPoint(11, 11));
    // The columns add up to 120 + 200 + 160 = 480, with 11 on the left and 11 on the right.
    EXPECT_EQ(stack.width(), 480 + 22);
    EXPECT_EQ(stack.height(), 11 + area.height() + 13);
    EXPECT_EQ(view->height(), stack.height());
    EXPECT_EQ(view->topTapMargin()->geometry(), QRect(0, 0, stack.width(), 11));
    // The left margin starts below the top one, so the two do not overlap in the corner and a tap
    // there has one receiver.
    EXPECT_EQ(view->leftTapMargin()->geometry(), QRect(0, 11, 11, stack.height() - 11));
    // Cells show their blocks with 8 px sides.
    EXPECT_EQ(f.view({0, 0, 0})->x(), 8);
    // The text gets the column's 120 less 8 on either side, 104 in all.
    EXPECT_EQ(f.view({0, 0, 0})->width(), 120 - 16);
}

TEST(VarnelTableBlockTest, AlignPlacesTheTable)
{
    // A 160 + 22 px stack in the block's width less its padding of 4 on the right.
    for (const char* align : {"left", "center", "right", "justify"}) {
        SCOPED_TRACE(align);
        TableEditorFixture f({tableNode({{"a"}}, {{"align", align}})});
        // What is left after padding and stack: none of it goes before the table for "left" and
        // "justify", half for "center" and all of it for "right". The halving is in whole pixels.
        const int free = f.table()->width() - 4 - 182;
        const int expected = QLatin1String(align) == QLatin1String("center")  ? free / 2
                             : QLatin1String(align) == QLatin1String("right") ? free
                                                                              : 0;
        EXPECT_EQ(f.table()->tableStack()->x(), expected);
    }
}

// Handles exist just while a cell is active. The test goes from no selection through a click, an
// open menu and a selection outside to one that spans the table.
TEST(VarnelTableBlockTest, SelectionMakesTheActiveCellAndShowsItsHandles)
{
    TableEditorFixture f({scrivlet::paragraphNode(), tableNode({{"a", "b"}, {"c", "d"}}),
                          scrivlet::paragraphNode()});
    VarnelTableBlockWidget* view = f.table({1});
    ASSERT_TRUE(view);
    EXPECT_FALSE(view->rowHandle());
    EXPECT_FALSE(view->columnHandle());

    // A click into a cell's text puts the caret there and makes that cell active.
    QWidget* cellText = f.view({1, 3, 0});
    QTest::mouseClick(cellText, Qt::LeftButton, {}, QPoint(20, cellText->height() / 2));
    f.flush();
    ASSERT_TRUE(f.state->selection());
    EXPECT_EQ(f.state->selection()->start.path, Path({1, 3, 0}));
    EXPECT_EQ(view->activeCol(), 1);
    EXPECT_EQ(view->activeRow(), 1);
    TableHandle* row = view->rowHandle();
    TableHandle* col = view->columnHandle();
    ASSERT_TRUE(row && col);
    EXPECT_TRUE(row->vertical());
    EXPECT_EQ(row->size(), QSize(12, 22));
    EXPECT_EQ(col->size(), QSize(22, 12));
    // The row handle straddles the left edge at the row's middle, the column handle the top edge
    // over the column's centre.
    QWidget* stack = view->tableStack();
    // Row geometry is relative to the scrolled content, so the scroll area's offset is added to
    // compare it with positions in the stack.
    const QRect rowBox = view->rowView(1)->geometry().translated(view->scrollArea()->pos());
    // One pixel of slack covers the rounding of centres for even sizes.
    EXPECT_NEAR(row->mapTo(stack, row->rect().center()).y(), rowBox.center().y(), 1);
    // The table's edge is at 11 and the handle is 12 wide, so it starts at 11 - 6 = 5 to sit
    // evenly across the edge. The same sum holds for the top edge.
    EXPECT_EQ(row->mapTo(stack, QPoint(0, 0)).x(), 5);
    const QRect cellBox(view->cellView(1, 1)->mapTo(stack, QPoint(0, 0)),
                        view->cellView(1, 1)->size());
    EXPECT_NEAR(col->mapTo(stack, col->rect().center()).x(), cellBox.center().x(), 1);
    EXPECT_EQ(col->mapTo(stack, QPoint(0, 0)).y(), 5);

    // While a menu is open the handles stay where they are.
    view->setMenuOpen(true);
    f.select({2});
    EXPECT_EQ(view->activeCol(), 1);
    // With the menu closed, the same selection is made again and now takes effect: it lies outside
    // the table, so the column goes to -1 and the handle is removed.
    view->setMenuOpen(false);
    f.select({2});
    EXPECT_EQ(view->activeCol(), -1);
    EXPECT_FALSE(view->rowHandle());

    // A selection from above the table to below it selects the table, without handles.
    f.state->updateSelectionWithReason(Selection{Position{Path{0}, 0}, Position{Path{2}, 0}});
    f.flush();
    EXPECT_TRUE(view->tableSelected());
    EXPECT_FALSE(view->columnHandle());
}

TEST(VarnelTableBlockTest, TapOnAMarginSelectsTheWholeTable)
{
    for (const bool top : {true, false}) {
        SCOPED_TRACE(top ? "top" : "left");
        TableEditorFixture f({tableNode({{"a", "b"}, {"c", "d"}}), scrivlet::paragraphNode()});
        VarnelTableBlockWidget* view = f.table();
        // A caret in cell (0, 0) gives the tap an active cell to clear; without it the later
        // checks for -1 and missing handles would prove nothing.
        f.select({0, 0, 0});
        ASSERT_EQ(view->activeRow(), 0);
        const QImage before = view->grab().toImage();
        QWidget* margin = top ? view->topTapMargin() : view->leftTapMargin();
        QTest::mouseClick(margin, Qt::LeftButton, {}, QPoint(5, 5));
        f.flush();
        // The table is selected as a block, from offset 0 to 1 on its own path, not as a range of
        // text inside its cells.
        EXPECT_EQ(f.state->selection(), Selection::single(Path{0}, 0, 1));
        EXPECT_TRUE(view->tableSelected());
        EXPECT_EQ(view->activeCol(), -1);
        EXPECT_FALSE(view->rowHandle());
        EXPECT_FALSE(view->columnHandle());
        // The background under the stack turns to the selection colour.
        const QPoint inside = view->tableStack()->geometry().topLeft() + QPoint(3, 5);
        EXPECT_NE(view->grab().toImage().pixelColor(inside), before.pixelColor(inside));
    }
}

// Six columns of 160 make 960 px in a 400 px window, so the table has to scroll. The column handle
// must follow the content while the row handle stays at the edge.
TEST(VarnelTableBlockTest, ScrollingMovesTheColumnHandleWithItsColumn)
{
    QList<QStringList> rows{QStringList(6, QStringLiteral("x")),
                            QStringList(6, QStringLiteral("y"))};
    TableEditorFixture f({tableNode(rows)}, Brightness::dark, {400, 400});
    VarnelTableBlockWidget* view = f.table();
    ASSERT_TRUE(view->scrollBar()->isVisible());
    EXPECT_EQ(view->scrollBar()->geometry().height(), 13);
    f.select({0, 7, 0}); // column 1, row 1
    TableHandle* col = view->columnHandle();
    TableHandle* row = view->rowHandle();
    ASSERT_TRUE(col && row);
    // Positions are taken before scrolling, in the coordinates of the block, so the later checks
    // measure the movement alone.
    const int colX = col->mapTo(view, QPoint(0, 0)).x();
    const int rowX = row->mapTo(view, QPoint(0, 0)).x();
    view->scrollBar()->setValue(100);
    f.flush();
    // The table's own scroll bar drives the scroll area's inner one, and both must agree on the
    // value.
    EXPECT_EQ(view->scrollArea()->horizontalScrollBar()->value(), 100);
    EXPECT_EQ(col->mapTo(view, QPoint(0, 0)).x(), colX - 100);
    EXPECT_EQ(row->mapTo(view, QPoint(0, 0)).x(), rowX);
}

TEST(VarnelTableBlockTest, EveryRowGetsANewViewWhenTheRowCountChanges)
{
    TableEditorFixture f({tableNode({{"a"}, {"b"}})});
    VarnelTableBlockWidget* view = f.table();
    // These pointers are kept for comparison and never followed, as the rows they point to are
    // replaced.
    const QWidget* first = view->rowView(0);
    const QWidget* second = view->rowView(1);
    const NodePtr table = f.state->getNodeAtPath({0});
    // The new cell and the new row count go into one transaction. Applied one by one, the table
    // would for a moment hold three cells for two rows, which the size rule refuses.
    auto t = f.state->transaction();
    t.insertNode(Path{0, 2}, cellNode(0, 2, {QStringLiteral("c")}));
    t.updateNode(table, {{"rowsLen", 3}});
    f.state->apply(t);
    f.flush();
    // The table widget itself survives the change; just its rows are built anew.
    ASSERT_EQ(f.table(), view);
    EXPECT_NE(view->rowView(0), first);
    EXPECT_NE(view->rowView(1), second);
    EXPECT_TRUE(view->rowView(2));
    // The view of an existing cell must sit in the new row.
    EXPECT_EQ(f.view({0, 0})->parentWidget(), view->rowView(0));
}

// The first argument of setRowDrag is the row being dragged, the second the row under it. Moving
// up, the row lands before its target, moving down, after it, so the line changes sides.
TEST(VarnelTableBlockTest, RowDropLineMarksTheEdgeTheRowWouldLandOn)
{
    TableEditorFixture f({tableNode({{"a"}, {"b"}, {"c"}})});
    VarnelTableBlockWidget* view = f.table();
    const QRect target = view->rowView(1)->geometry().translated(view->scrollArea()->pos());
    view->setRowDrag(2, 1); // upward: above the target
    ASSERT_TRUE(view->rowDropLine());
    EXPECT_EQ(view->rowDropLine()->height(), 3);
    // The 3 px line is centred on the edge, covering one pixel on each side of it.
    EXPECT_EQ(view->rowDropLine()->center().y(), target.top());
    view->setRowDrag(0, 1); // downward: below it
    // QRect::bottom() is the last pixel inside the row, so the edge itself is one further down.
    EXPECT_EQ(view->rowDropLine()->center().y(), target.bottom() + 1);
    EXPECT_EQ(view->rowDropLine()->left(), 11);
    // Without a dragged row there is no line, even if a target is still given.
    view->setRowDrag(std::nullopt, 1);
    EXPECT_FALSE(view->rowDropLine());
}

TEST(VarnelTableBlockTest, HandleTooltipAfterOneSecondAndTapReportsTheRow)
{
    TableEditorFixture f({tableNode({{"a"}, {"b"}})});
    VarnelTableBlockWidget* view = f.table();
    f.select({0, 1, 0});
    TableHandle* handle = view->rowHandle();
    ASSERT_TRUE(handle);
    // The hover is sent as an event with matching local, window and global positions, so it does
    // not depend on where the real pointer is.
    QEnterEvent enter(QPointF(3, 3), handle->mapTo(handle->window(), QPointF(3, 3)),
                      handle->mapToGlobal(QPointF(3, 3)));
    QApplication::sendEvent(handle, &enter);
    EXPECT_TRUE(handle->hovered());
    // The fixture's timers run on a clock the test moves: at 999 ms the tip must still be hidden,
    // and one more makes the full second.
    f.timers.advance(999);
    EXPECT_FALSE(handle->toolTipTimer().isShown());
    f.timers.advance(1);
    EXPECT_TRUE(handle->toolTipTimer().isShown());
    EXPECT_EQ(handle->toolTipTimer().text(), "Hold to drag");

    QSignalSpy rowMenu(view, &VarnelTableBlockWidget::rowMenuRequested);
    // (6, 11) is the middle of the 12 × 22 handle. The signal carries the row index and the same
    // point in global coordinates, where a menu can open.
    QTest::mouseClick(handle, Qt::LeftButton, {}, QPoint(6, 11));
    ASSERT_EQ(rowMenu.count(), 1);
    EXPECT_EQ(rowMenu.front().at(0).toInt(), 1);
    EXPECT_EQ(rowMenu.front().at(1).toPoint(), handle->mapToGlobal(QPoint(6, 11)));
    // A tap takes the tip away so that it does not stand over the menu.
    EXPECT_FALSE(handle->toolTipTimer().isShown());
}

// While a column is being resized the width follows the pointer, not the node. The call takes the
// column, the pointer's start and its current position: 160 + (-500 - 100) is far below zero and
// stops at 40, while 160 + (250 - 100) gives 410.
TEST(VarnelTableBlockTest, AResizeInProgressKeepsItsWidthsAcrossNodeChanges)
{
    TableEditorFixture f({tableNode({{"a", "b"}})});
    VarnelTableBlockWidget* view = f.table();
    view->setColumnResize(0, 100, -500);
    f.flush();
    EXPECT_EQ(view->_effectiveWidth(0), 40); // never below 40
    view->setColumnResize(0, 100, 250);
    EXPECT_EQ(view->_effectiveWidth(0), 410); // and no upper bound
    EXPECT_EQ(view->_effectiveWidth(5), 160); // outside the columns: the default
    const NodePtr first = f.state->getNodeAtPath({0, 0});
    auto t = f.state->transaction();
    t.updateNode(first, {{"width", 90}});
    f.state->apply(t);
    f.flush();
    // The node now says 90, but the loaded widths stay at 160 as long as the resize runs, so a
    // change from elsewhere cannot make the column jump.
    EXPECT_EQ(view->columnWidths()[0], 160);
    // Column -1 ends the resize; the next node change is then read as usual, and 95 reaches both
    // the widths and the cell's view.
    view->setColumnResize(-1, 0, 0);
    t = f.state->transaction();
    t.updateNode(first, {{"width", 95}});
    f.state->apply(t);
    f.flush();
    EXPECT_EQ(view->columnWidths()[0], 95);
    EXPECT_EQ(view->cellView(0, 0)->width(), 95);
}

// Saves one picture per theme with an active cell in the first table and the second table selected
// as a whole. It checks that a file was written, not what it shows.
TEST(TableScreenshots, SelectedTableWithHandlesInBothThemes)
{
    for (const auto brightness : {Brightness::dark, Brightness::light}) {
        TableEditorFixture f({scrivlet::paragraphNode({.text = QStringLiteral("Above")}),
                              tableNode({{"Fruit", "Colour", "Season"},
                                         {"Apple", "Red", "Autumn"},
                                         {"Lemon", "Yellow", "Winter"}}),
                              tableNode({{"Whole", "table"}, {"selected", "here"}})},
                             brightness, {640, 360});
        f.select({1, 4, 0}, 2);
        // The second table as a whole, through a tap on its top margin.
        QTest::mouseClick(f.table({2})->topTapMargin(), Qt::LeftButton, {}, QPoint(40, 5));
        f.flush();
        // The tap moved the selection to the second table, so the caret is put back into child 4,
        // the middle cell "Red", to bring the first table's handles back.
        f.select({1, 4, 0}, 2);
        // One selection cannot mark both tables at once, so the second one's selected look is set
        // directly, after the last selection change, which could clear it again.
        f.table({2})->_setTableSelected(true);
        const QString file =
            saveScreenshot(&f.window, QStringLiteral("table_selected_with_handles_") +
                                          (brightness == Brightness::dark ? "dark" : "light"));
        EXPECT_FALSE(file.isEmpty());
    }
}
