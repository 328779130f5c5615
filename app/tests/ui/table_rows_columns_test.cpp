/*
 * Drives the table editor widget through its handles, resize strips and direct calls, then
 * compares the document's table node and the widget's state with expected values. Apart from the
 * index mapping test, the tests wrap a table and a trailing paragraph in a TableEditorFixture, act
 * on the view, and settle or flush before reading geometry or popups. Cells hang under the table
 * as one row-major list, so path {0, 2, 0} in a two-column table means row 1, column 0. Menus and
 * drags raise the keep-focus count to 1 while they last, and the tests expect 0 again afterwards.
 */
#include "features/notes/presentation/widgets/editor/table/data_grid_readers.h"
#include "features/notes/presentation/widgets/editor/table/table_handle.h"
#include "features/notes/presentation/widgets/editor/table/varnel_table_cell_widget.h"
#include "features/notes/presentation/widgets/editor/table/varnel_table_model.h"

#include "table_editor_fixture.h"

#include "core/widgets/context_menu/menu_action_row.h"

#include "screenshot.h"

#include <QTest>

#include <gtest/gtest.h>

#include <functional>

using namespace varnel;
using namespace varnel::test;
using scrivlet::Path;
using scrivlet::Position;
using scrivlet::Selection;

namespace {

using Grid = QList<QStringList>;

// The count is reached through a free function, not through the fixture, so a hold left behind by
// one test could still be counted in the next. That is why tests close their menus and end their
// drags before they finish.
int keepFocus()
{
    return scrivlet::keepEditorFocusNotifier().value();
}

// Row 0 of the result is the header and the data starts at row 1. The sort is descending, so tests
// can check after an edit that the direction was kept and not just the column.
NodePtr sortedGrid(const Grid& rows, const QStringList& types, int sortColumn)
{
    Json list = Json::array();
    for (const auto& type : types)
        list.push_back(type.toStdString());
    return tableNode(rows, {{"isDataGrid", true},
                            {"columnTypes", list},
                            {"sortColumn", sortColumn},
                            {"sortAscending", false}});
}

// Gathers the types into a QStringList so that a whole column order can be compared in one
// expectation.
QStringList columnTypesOf(const Node& table)
{
    QStringList out;
    for (const auto& type : tableColumnTypes(table))
        out << type;
    return out;
}

// Sends the pointer to a global position as the window system does while a button is held:
// the widget that took the press gets the moves.
void moveHeld(QWidget* grabber, QPoint global)
{
    // The three positions are the same global point seen from the widget, its window and the
    // screen, so the point may lie far outside the grabber. A move is caused by no button, hence
    // NoButton, while the held left button appears in the buttons state; drag code that tests
    // buttons() depends on that.
    QMouseEvent move(QEvent::MouseMove, grabber->mapFromGlobal(QPointF(global)),
                     grabber->window()->mapFromGlobal(QPointF(global)), QPointF(global),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(grabber, &move);
}

// Ends a press made with QTest::mousePress. The left button is named as the cause and is already
// gone from the buttons state, which is how Qt reports a release.
void releaseAt(QWidget* grabber, QPoint global)
{
    QMouseEvent release(QEvent::MouseButtonRelease, grabber->mapFromGlobal(QPointF(global)),
                        grabber->window()->mapFromGlobal(QPointF(global)), QPointF(global),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    // sendEvent delivers synchronously, so the widget's handler has run by the time this returns;
    // whatever the handler postpones still needs settle or flush.
    QApplication::sendEvent(grabber, &release);
}

// The result is global and reflects the layout at the moment of the call. Take it before a drag if
// the widget moves during the drag, as a resize strip does.
QPoint centreOf(QWidget* widget)
{
    return widget->mapToGlobal(widget->rect().center());
}

// Opens the active row's or column's menu with a tap on its handle.
void tapHandle(TableEditorFixture& f, TableHandle* handle)
{
    // A failed ASSERT_TRUE returns from this helper alone, and the calling test carries on with
    // its next statement. The macro also requires the helper to return void.
    ASSERT_TRUE(handle);
    QTest::mouseClick(handle, Qt::LeftButton, {}, handle->rect().center());
    f.settle();
    ASSERT_TRUE(f.menu());
}

} // namespace

// The caret decides which line is active and the row flag decides which handle is tapped. The last
// two cases share caret {0, 1, 0}, row 0 and column 1, yet one gets the header row's menu and the
// other the menu of column 2.
TEST(TableLineMenusTest, EntriesOfARowAHeaderRowAndAColumn)
{
    struct Case {
        const char* name;
        NodePtr table;
        Path caret;
        bool row;
        QStringList labels;
    };
    const QString more = QStringLiteral("Set background\u2026");
    // Labels count from 1: caret {0, 2, 0} in two columns is cell 2, so row index 1, shown as "Row
    // 2". A data grid's header row offers neither an insertion before it nor a deletion, because
    // row 0 has to remain the header.
    const Case cases[] = {
        {"plain row",
         tableNode({{"a", "b"}, {"c", "d"}}),
         {0, 2, 0},
         true,
         {"Row 2", "Insert row before", "Insert row after", "", more, "Set formatting...",
          "Clear formatting", "", "Delete row"}},
        {"header row",
         sortedGrid({{"h", "i"}, {"c", "d"}}, {"text", "text"}, 0),
         {0, 1, 0},
         true,
         {"Header row", "Insert row after", "", more, "Set formatting...", "Clear formatting"}},
        {"data grid column",
         sortedGrid({{"h", "i"}, {"c", "d"}}, {"text", "text"}, 0),
         {0, 1, 0},
         false,
         {"Column 2", "Insert column before", "Insert column after", "", more, "Set formatting...",
          "Clear formatting", "", "Delete column"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TableEditorFixture f({c.table, scrivlet::paragraphNode()});
        f.select(c.caret);
        VarnelTableBlockWidget* view = f.table();
        tapHandle(f, c.row ? view->rowHandle() : view->columnHandle());
        EXPECT_EQ(f.menuLabels(), c.labels);
        EXPECT_TRUE(f.menu()->isSearchable());
        EXPECT_TRUE(view->menuOpen());
        EXPECT_EQ(keepFocus(), 1);
        // The delete entry in the error colour, the others in the menu's own.
        const QString deleteLabel = c.row ? "Delete row" : "Delete column";
        for (auto* row : f.menu()->rows()) {
            // Rows of other classes give null here and are skipped, since they have no entry whose
            // colour could be read.
            if (auto* action = qobject_cast<MenuActionRow*>(row)) {
                // Comparing the two booleans checks both directions at once: the delete entry must
                // have a colour of its own, and an ordinary action must not.
                EXPECT_EQ(action->entry().color.has_value(), action->label() == deleteLabel)
                    << action->label().toStdString();
            }
        }
        // The header row's menu lists no delete entry, so the colour is compared only where the
        // cast finds one.
        if (auto* del = qobject_cast<MenuActionRow*>(f.menuRow(deleteLabel))) {
            EXPECT_EQ(*del->entry().color, AppColorsContext::colors(view).error);
        }
        // The popup is closed while its view still exists, and the focus hold is given up before
        // the next case expects a count of exactly 1.
        scrivlet::OverlayHost::find(&f.window)->removeAll();
        f.settle();
    }
}

// Runs the same menu to three different ends and expects the same cleanup from each: no menu, no
// focus hold, and the caret back in its cell. Only the choice may change the grid.
TEST(TableLineMenusTest, KeepFocusIsLoweredAndTheSelectionPutBackHoweverTheMenuEnds)
{
    enum class End { choice, escape, closedByTheHost };
    for (const End end : {End::choice, End::escape, End::closedByTheHost}) {
        SCOPED_TRACE(int(end));
        TableEditorFixture f({tableNode({{"a", "b"}, {"c", "d"}}), scrivlet::paragraphNode()});
        // Cell 2 is "c" in row 1, and offset 1 is the end of its text, so a restored caret can be
        // told from one merely put at the start.
        f.select({0, 2, 0}, 1);
        VarnelTableBlockWidget* view = f.table();
        tapHandle(f, view->rowHandle());
        // The menu has the focus meanwhile; the selection comes back when it closes.
        f.state->updateSelectionWithReason(std::nullopt);
        switch (end) {
        case End::choice:
            QTest::mouseClick(f.menuRow(QStringLiteral("Insert row after")), Qt::LeftButton);
            break;
        case End::escape:
            // Escape goes to whatever has the focus, as a real key would. The menu itself is the
            // fallback for when the application reports no focus widget, because keyClick needs a
            // target.
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : f.menu(),
                            Qt::Key_Escape);
            break;
        case End::closedByTheHost: // as a lock or a note switch closes every popup
            scrivlet::OverlayHost::find(&f.window)->removeAll();
            break;
        }
        f.settle();
        EXPECT_FALSE(f.menu());
        EXPECT_EQ(keepFocus(), 0);
        EXPECT_FALSE(view->menuOpen());
        // The selection was set to nullopt while the menu was open, so this value must have been
        // put back. The path also holds after the choice, as the new row goes in below row 1 and
        // cell 2 keeps its index.
        EXPECT_EQ(f.state->selection(), Selection::collapsed({Path{0, 2, 0}, 1}));
        const Grid expected = end == End::choice ? Grid{{"a", "b"}, {"c", "d"}, {"", ""}}
                                                 : Grid{{"a", "b"}, {"c", "d"}};
        EXPECT_EQ(gridTexts(*f.state->getNodeAtPath({0})), expected);
    }
}

// Calls the view's edit methods directly, without a menu, and compares the cell texts. The
// optional check looks at what the texts can't show, such as cell order, widths, types and the
// sort.
TEST(TableLineMenusTest, InsertAndDeleteRowsAndColumns)
{
    using Op = std::function<void(VarnelTableBlockWidget&)>;
    struct Case {
        const char* name;
        NodePtr table;
        Op op;
        Grid grid;
        std::function<void(const Node&)> check;
    };
    // A lambda, not a shared node, so that each case owns a fresh tree and one edit can't leak
    // into the next case.
    const auto plain3 = [] { return tableNode({{"a", "b"}, {"c", "d"}, {"e", "f"}}); };
    const auto grid = [] {
        return sortedGrid({{"h0", "h1", "h2"}, {"1", "2", "3"}}, {"number", "text", "date"}, 1);
    };
    const Case cases[] = {
        {"one row: delete does nothing",
         tableNode({{"a", "b"}}),
         [](auto& v) { v._deleteRowAt(0); },
         {{"a", "b"}},
         nullptr},
        {"two rows: deleting row 0 lifts row 1",
         tableNode({{"a"}, {"b"}}),
         [](auto& v) { v._deleteRowAt(0); },
         {{"b"}},
         nullptr},
        {"grid with one data row keeps it",
         sortedGrid({{"h"}, {"x"}}, {"text"}, 0),
         [](auto& v) {
             // Both refusals are tested in one go: row 1 is the last data row and row 0 is the
             // header. If either call went through, the grid would lose a line.
             v._deleteRowAt(1);
             v._deleteRowAt(0);
         },
         {{"h"}, {"x"}},
         nullptr},
        {"insert before row 2",
         plain3(),
         [](auto& v) { v._addRowAt(2); },
         {{"a", "b"}, {"c", "d"}, {"", ""}, {"e", "f"}},
         [](const Node& t) {
             // The new row takes children 4 and 5, as 2 rows of 2 cells come before it, and "e"
             // moves from child 4 to child 6. The stored row number of the new cells must be 2 as
             // well, not just their place in the list.
             EXPECT_TRUE(isRowMajor(t));
             EXPECT_EQ(cellRowOrZero(*t.children()[4]), 2);
             EXPECT_EQ(blockTexts(*t.children()[6]), "e");
         }},
        {"insert after the last row appends",
         plain3(),
         [](auto& v) { v._addRowAt(3); },
         {{"a", "b"}, {"c", "d"}, {"e", "f"}, {"", ""}},
         [](const Node& t) { EXPECT_EQ(cellRowOrZero(*t.children().back()), 3); }},
        {"a grid's row 0 insertion goes below the header",
         grid(),
         [](auto& v) { v._addRowAt(0); },
         {{"h0", "h1", "h2"}, {"", "", ""}, {"1", "2", "3"}},
         nullptr},
        {"new row: shown widths, no background",
         [] {
             // One column has an explicit width and the other none, so the new row shows both
             // outcomes: 90 is copied, and the missing width is written out as the 160 at which
             // the column is shown. The background on the second cell must not be copied.
             NodePtr t = tableNode({{"a", "b"}});
             t->children()[0]->updateAttributes({{"width", 90}});
             t->children()[1]->updateAttributes({{"colBackgroundColor", "#ff2196f3"}});
             return t;
         }(),
         [](auto& v) { v._addRowAt(1); },
         {{"a", "b"}, {"", ""}},
         [](const Node& t) {
             EXPECT_EQ(t.children()[2]->attributesRef().value("width").get<double>(), 90);
             EXPECT_EQ(t.children()[3]->attributesRef().value("width").get<double>(), 160);
             EXPECT_FALSE(t.children()[3]->attributesRef().contains("colBackgroundColor"));
         }},
        {"new column: the table's default width, else 160",
         tableNode({{"a"}, {"b"}}, {{"colDefaultWidth", 70}}),
         [](auto& v) { v._addColumnAt(1); },
         {{"a", ""}, {"b", ""}},
         [](const Node& t) {
             EXPECT_TRUE(isRowMajor(t));
             // Inserting at column 1 of a two-row, one-column table gives a, new, b, new, so the
             // added cells are children 1 and 3.
             EXPECT_EQ(t.children()[1]->attributesRef().value("width").get<double>(), 70);
             EXPECT_EQ(t.children()[3]->attributesRef().value("width").get<double>(), 70);
         }},
        {"column before the sorted column 1",
         grid(),
         [](auto& v) { v._addColumnAt(0); },
         {{"", "h0", "h1", "h2"}, {"", "1", "2", "3"}},
         [](const Node& t) {
             EXPECT_TRUE(isRowMajor(t));
             // Everything from column 0 on shifts right by one, so the sort index goes from 1 to 2
             // and still refers to "h1". The new column's type is put at the front as "text";
             // without that each type would describe its neighbour.
             EXPECT_EQ(dataGridSortColumn(t), 2);
             EXPECT_EQ(columnTypesOf(t), QStringList({"text", "number", "text", "date"}));
         }},
        {"deleting the sorted column drops the sort",
         grid(),
         [](auto& v) { v._deleteColumnAt(1); },
         {{"h0", "h2"}, {"1", "3"}},
         [](const Node& t) {
             // The attributes have to be absent, not merely reset, because any index left behind
             // would name a different column. The types list loses its middle entry along with the
             // cells.
             EXPECT_FALSE(t.attributesRef().contains("sortColumn"));
             EXPECT_FALSE(t.attributesRef().contains("sortAscending"));
             EXPECT_EQ(columnTypesOf(t), QStringList({"number", "date"}));
         }},
        {"deleting a column left of the sort",
         grid(),
         [](auto& v) { v._deleteColumnAt(0); },
         {{"h1", "h2"}, {"2", "3"}},
         [](const Node& t) {
             // Column 1 becomes column 0 when its left neighbour goes, so the index drops by one
             // while the descending direction stays.
             EXPECT_EQ(dataGridSortColumn(t), 0);
             EXPECT_FALSE(dataGridSortAscending(t));
         }},
        {"one column: delete does nothing",
         tableNode({{"a"}, {"b"}}),
         [](auto& v) { v._deleteColumnAt(0); },
         {{"a"}, {"b"}},
         nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TableEditorFixture f({c.table, scrivlet::paragraphNode()});
        // Read before the operation, since the edit changes the document's table; both the undo
        // check and the test for a real change compare against this copy.
        const Grid before = gridTexts(*f.state->getNodeAtPath({0}));
        c.op(*f.table());
        f.settle();
        const NodePtr table = f.state->getNodeAtPath({0});
        EXPECT_EQ(gridTexts(*table), c.grid);
        EXPECT_TRUE(isValidVarnelTable(*table));
        // A case without extra expectations passes nullptr, which makes an empty std::function;
        // calling that would throw.
        if (c.check)
            c.check(*table);
        // Every change is one undo step.
        if (c.grid != before) {
            // A single undo must bring back the earlier texts. Cases that leave the grid unchanged
            // skip this, as they have no step to take back.
            f.state->undoManager().undo();
            EXPECT_EQ(gridTexts(*f.state->getNodeAtPath({0})), before);
        }
    }
}

// The caret is kept by path and not by cell. After a row is inserted at the top, "d" moves from
// cell 3 to cell 5, while the caret stays at cell 3, which now holds "b". The active row and
// column are therefore still 1 and 1.
TEST(TableLineMenusTest, TheCaretKeepsItsPathOrMovesToAnExistingPosition)
{
    TableEditorFixture f(
        {tableNode({{"a", "b"}, {"c", "d"}, {"e", "f"}}), scrivlet::paragraphNode()});
    VarnelTableBlockWidget* view = f.table();
    f.select({0, 3, 0}, 1); // "d": column 1, row 1
    view->_addRowAt(0);
    f.settle();
    EXPECT_EQ(f.state->selection(), Selection::collapsed({Path{0, 3, 0}, 1}));
    EXPECT_EQ(view->activeRow(), 1);
    EXPECT_EQ(view->activeCol(), 1);

    // Its column goes: the caret lands on an existing position, the handles go.
    f.select({0, 7, 0}, 1);
    // The table now has 4 rows of 2 cells, so cell 7 is "f" in column 1. With that column deleted
    // just 4 cells remain and index 7 no longer exists, so the old path can't simply be kept.
    view->_deleteColumnAt(1);
    f.settle();
    ASSERT_TRUE(f.state->selection());
    EXPECT_TRUE(f.state->getNodeAtPath(f.state->selection()->start.path));
    EXPECT_EQ(gridTexts(*f.state->getNodeAtPath({0})), Grid({{""}, {"a"}, {"c"}, {"e"}}));
}

TEST(TableResizeTest, DraggingTheStripStopsAtFortyAndCommitsToEveryCell)
{
    TableEditorFixture f({tableNode({{"a", "b"}, {"c", "d"}}), scrivlet::paragraphNode()});
    VarnelTableBlockWidget* view = f.table();
    f.select({0, 0, 0});
    ASSERT_TRUE(view->columnHandle());
    QWidget* shown = view->resizeStrip(0);
    ASSERT_TRUE(shown);
    // The strip is 6 pixels wide and centred on the column's edge at 160, so it runs from 157.
    // QRect::bottom() is the last pixel inside the rectangle, hence the + 1 to cover the full
    // height down to the last row.
    EXPECT_EQ(shown->geometry(), QRect(157, 0, 6, view->rowView(1)->geometry().bottom() + 1));

    // Fixed before the drag begins, because the strip travels with the column edge and its centre
    // would no longer be the point of the press.
    const QPoint start = centreOf(shown);
    QTest::mousePress(shown, Qt::LeftButton, {}, shown->rect().center());
    // 160 - 500 would be negative, so the width is held at the minimum of 40. cellView takes the
    // column first, so cellView(1, 0) below is the right-hand neighbour in row 0.
    moveHeld(shown, start - QPoint(500, 0));
    f.flush();
    EXPECT_EQ(view->resizingCol(), 0);
    EXPECT_EQ(view->cellView(0, 0)->width(), 40);
    EXPECT_EQ(view->cellView(1, 0)->x(), 40); // everything right of it moves along
    // The offset counts from the press, not from the clamped width: 160 + 700 gives 860, whereas
    // adding to the last width would give something else. Row 1 is read this time, to show that
    // the whole column follows.
    moveHeld(shown, start + QPoint(700, 0));
    f.flush();
    EXPECT_EQ(view->cellView(0, 1)->width(), 860); // no maximum
    releaseAt(shown, start + QPoint(700, 0));
    f.settle();
    EXPECT_EQ(view->resizingCol(), -1);
    const NodePtr table = f.state->getNodeAtPath({0});
    for (const auto& cell : tableCellsInColumn(*table, 0))
        EXPECT_EQ(cell->attributesRef().value("width").get<double>(), 860);
    // A resize writes the width to its own column alone; the neighbour keeps no stored width and
    // goes on using the default.
    EXPECT_FALSE(tableCellsInColumn(*table, 1)[0]->attributesRef().contains("width"));
    // The caret was in the table at the start, so both the missing selection and the missing
    // column handle result from the resize.
    EXPECT_EQ(f.state->selection(), std::nullopt);
    EXPECT_FALSE(view->columnHandle());
    EXPECT_EQ(view->columnWidths()[0], 860);
}

TEST(TableResizeTest, DoubleClickFitsTheColumnToItsWidestContent)
{
    // The number case expects "1,234,567", and its grouping commas depend on the locale.
    LocaleScope locale("en");
    const QString wide(120, QLatin1Char('w'));
    struct Case {
        const char* name;
        NodePtr table;
        int col;
        std::function<double(VarnelTableCellWidget&)> expected;
    };
    // The fitted width is the content's natural width plus 20, held between 40 and 800. The upper
    // limit belongs to the fit: a drag with the strip may go beyond it, to 860 in the test above.
    const Case cases[] = {
        {"narrow content: 40", tableNode({{"i"}, {"."}}), 0, [](auto&) { return 40.0; }},
        {"wide content: 800", tableNode({{wide}, {"x"}}), 0, [](auto&) { return 800.0; }},
        {"the widest cell, unwrapped, + 20",
         tableNode({{"short"}, {"a rather longer text that wraps here"}}), 0,
         [](VarnelTableCellWidget& cell) {
             // It wraps in its 160 px column; the fit measures it on one line.
             EXPECT_GT(cell.contentNaturalWidth(), 160);
             return cell.contentNaturalWidth() + 20;
         }},
        {"formatted numbers: the shown value", sortedGrid({{""}, {"1234567"}}, {"number"}, 0), 0,
         [](VarnelTableCellWidget& cell) {
             EXPECT_EQ(cell.displayText(), "1,234,567");
             return std::max(40.0, cell.contentNaturalWidth() + 20);
         }},
        {"checkboxes: 16 + 20 is below the minimum", sortedGrid({{""}, {"1"}}, {"bool"}, 0), 0,
         [](auto&) { return 40.0; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TableEditorFixture f({c.table, scrivlet::paragraphNode()});
        VarnelTableBlockWidget* view = f.table();
        f.select({1});
        // Row 1 holds the cell that the measuring cases refer to. The expected width is worked out
        // before the double click, while the column still has its old width.
        auto* widest = qobject_cast<VarnelTableCellWidget*>(view->cellView(c.col, 1));
        const double expected = c.expected(*widest);
        QWidget* strip = view->resizeStrip(c.col);
        ASSERT_TRUE(strip);
        QTest::mouseDClick(strip, Qt::LeftButton, {}, strip->rect().center());
        f.settle();
        const NodePtr table = f.state->getNodeAtPath({0});
        for (const auto& cell : tableCellsInColumn(*table, c.col))
            EXPECT_NEAR(cell->attributesRef().value("width").get<double>(), expected, 1e-6);
        EXPECT_NEAR(view->columnWidths()[std::size_t(c.col)], expected, 1e-6);
        EXPECT_EQ(f.state->selection(), std::nullopt);
    }
}

// Checks the mapping from an old index to a new one when one line moves. Moving 0 to 2 sends 0 to
// 2 and pulls 1 and 2 back by one, while 3, outside the range, stays. The expected list gives each
// line's destination, not the resulting order.
TEST(TableReorderTest, IndexMapping)
{
    struct Case {
        int from;
        int to;
        std::vector<int> moved; // where 0, 1, 2, 3 go
    };
    const Case cases[] = {
        {0, 2, {2, 0, 1, 3}},
        {3, 1, {0, 2, 3, 1}},
        {1, 2, {0, 2, 1, 3}},
        {2, 2, {0, 1, 2, 3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + " -> " + std::to_string(c.to));
        for (int j = 0; j < 4; ++j)
            EXPECT_EQ(movedIndex(j, c.from, c.to), c.moved[std::size_t(j)]);
    }
}

TEST(TableReorderTest, DraggingARowByItsHandleMovesItAndOneUndoRestores)
{
    TableEditorFixture f(
        {tableNode({{"a", "b"}, {"c", "d"}, {"e", "f"}}), scrivlet::paragraphNode()});
    VarnelTableBlockWidget* view = f.table();
    f.select({0, 0, 0}, 1);
    TableHandle* handle = view->rowHandle();
    ASSERT_TRUE(handle);
    // An off-centre grab point, so the feedback check can tell the real grab offset from a
    // feedback that is centred on the pointer or aligned to its corner.
    const QPoint grab(6, 8);
    QTest::mousePress(handle, Qt::LeftButton, {}, grab);
    // The fixture's timers are advanced by hand, which pins the hold exactly: no drag after 199
    // ms, a drag at 200 ms.
    f.timers.advance(199);
    EXPECT_FALSE(view->draggingRow());
    f.timers.advance(1);
    EXPECT_EQ(view->draggingRow(), 0);
    EXPECT_EQ(keepFocus(), 1);
    EXPECT_TRUE(handle->highlighted());
    ASSERT_TRUE(view->dragFeedback());

    // The feedback follows the pointer at the grab offset; the drop line marks row 2's bottom.
    const QPoint over = centreOf(view->rowView(2));
    moveHeld(handle, over);
    // The feedback's top left corner lies at the pointer minus the grab point, so the spot that
    // was pressed stays under the pointer.
    EXPECT_EQ(view->dragFeedback()->mapToGlobal(QPoint(0, 0)), over - grab);
    EXPECT_EQ(view->rowDropTarget(), 2);
    ASSERT_TRUE(view->rowDropLine());

    releaseAt(handle, over);
    f.settle();
    const NodePtr table = f.state->getNodeAtPath({0});
    EXPECT_EQ(gridTexts(*table), Grid({{"c", "d"}, {"e", "f"}, {"a", "b"}}));
    EXPECT_TRUE(isRowMajor(*table));
    EXPECT_FALSE(view->draggingRow());
    EXPECT_FALSE(view->rowDropTarget());
    EXPECT_FALSE(view->dragFeedback());
    EXPECT_EQ(keepFocus(), 0);
    // The caret went with its cell, which is active in its new row.
    EXPECT_EQ(blockTexts(*f.state->getNodeAtPath(Path(f.state->selection()->start.path).parent())),
              "a");
    EXPECT_EQ(view->activeRow(), 2);

    f.state->undoManager().undo();
    f.settle();
    EXPECT_EQ(gridTexts(*f.state->getNodeAtPath({0})), Grid({{"a", "b"}, {"c", "d"}, {"e", "f"}}));
}

// The grid's types and sort index live on the table, not in the cells, so a column move has to
// remap them separately. Moving 3 to 1 pushes the sorted column 1 to 2; moving the sorted column 1
// to 3 takes the sort along to 3.
TEST(TableReorderTest, ColumnMovesCarryTheGridsTypesAndSort)
{
    struct Case {
        const char* name;
        int from;
        int to;
        int sortColumn;
        int expectedSort;
        QStringList types;
    };
    const Case cases[] = {
        {"3 to 1, sorted on 1", 3, 1, 1, 2, {"text", "date", "number", "bool"}},
        {"the sorted column itself", 1, 3, 1, 3, {"text", "bool", "date", "number"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NodePtr grid = sortedGrid({{"A", "B", "C", "D"}, {"a", "1", "0", "2024-01-02"}},
                                  {"text", "number", "bool", "date"}, c.sortColumn);
        // Child 3 is the header cell of the last column, so the width marks that column and shows
        // where it ends up.
        grid->children()[3]->updateAttributes({{"width", 77}});
        TableEditorFixture f({grid, scrivlet::paragraphNode()});
        VarnelTableBlockWidget* view = f.table();
        view->_reorderCol(c.from, c.to);
        f.settle();
        const NodePtr table = f.state->getNodeAtPath({0});
        EXPECT_EQ(dataGridSortColumn(*table), c.expectedSort);
        EXPECT_FALSE(dataGridSortAscending(*table));
        EXPECT_EQ(columnTypesOf(*table), c.types);
        EXPECT_TRUE(isRowMajor(*table));
        // The widths travel with their cells.
        const int wideAt = movedIndex(3, c.from, c.to);
        EXPECT_EQ(view->columnWidths()[std::size_t(wideAt)], 77);
        // One undo has to restore the table's sort attribute together with the order of the cells.
        f.state->undoManager().undo();
        EXPECT_EQ(dataGridSortColumn(*f.state->getNodeAtPath({0})), c.sortColumn);
        EXPECT_EQ(gridTexts(*f.state->getNodeAtPath({0}))[0], QStringList({"A", "B", "C", "D"}));
    }
}

// Covers a line that can't be dragged and three places where a drag must not drop. In each the
// grids stay as they were, and the focus hold is gone at the end.
TEST(TableReorderTest, DragsThatMustNotLand)
{
    enum class Kind { headerHandle, onTheHeaderRow, otherTable, outside };
    for (const Kind kind :
         {Kind::headerHandle, Kind::onTheHeaderRow, Kind::otherTable, Kind::outside}) {
        SCOPED_TRACE(int(kind));
        TableEditorFixture f({sortedGrid({{"h"}, {"x"}, {"y"}}, {"text"}, 0),
                              tableNode({{"p"}, {"q"}}), scrivlet::paragraphNode()},
                             Brightness::dark, {700, 600});
        VarnelTableBlockWidget* view = f.table();
        // The grid has one column, so a cell's index equals its row: cell 0 is the header and cell
        // 2 is "y".
        f.select(kind == Kind::headerHandle ? Path{0, 0, 0} : Path{0, 2, 0});
        TableHandle* handle = view->rowHandle();
        ASSERT_TRUE(handle);
        QTest::mousePress(handle, Qt::LeftButton, {}, handle->rect().center());
        f.timers.advance(TableHandle::kHoldMs);
        // Waiting out the hold starts no drag on the header's handle, so the later release still
        // counts as a tap and opens the menu. The drop checks further down need a running drag,
        // hence the continue.
        if (kind == Kind::headerHandle) {
            EXPECT_FALSE(handle->draggable());
            EXPECT_FALSE(view->draggingRow());
            QTest::mouseRelease(handle, Qt::LeftButton, {}, handle->rect().center());
            f.settle();
            EXPECT_TRUE(f.menu()); // a tap: only the menu
            scrivlet::OverlayHost::find(&f.window)->removeAll();
            f.settle();
            EXPECT_EQ(keepFocus(), 0);
            continue;
        }
        ASSERT_EQ(view->draggingRow(), 2);
        QPoint to;
        switch (kind) {
        case Kind::onTheHeaderRow:
            to = centreOf(view->rowView(0));
            break;
        case Kind::otherTable:
            to = centreOf(f.table({1})->rowView(0));
            break;
        default:
            // Still inside the 700 by 600 window, but clear of both one-column tables.
            to = f.window.mapToGlobal(QPoint(650, 580));
            break;
        }
        moveHeld(handle, to);
        EXPECT_FALSE(view->rowDropTarget());
        EXPECT_FALSE(view->rowDropLine());
        EXPECT_FALSE(f.table({1})->rowDropLine());
        releaseAt(handle, to);
        f.settle();
        EXPECT_EQ(gridTexts(*f.state->getNodeAtPath({0})), Grid({{"h"}, {"x"}, {"y"}}));
        EXPECT_EQ(gridTexts(*f.state->getNodeAtPath({1})), Grid({{"p"}, {"q"}}));
        // An empty undo list shows more than equal texts do: not even an edit that changes nothing
        // was recorded.
        EXPECT_TRUE(f.state->undoManager().undoSteps.isEmpty());
        EXPECT_FALSE(view->draggingRow());
        EXPECT_FALSE(view->dragFeedback());
        EXPECT_EQ(keepFocus(), 0);
        // And the other table refuses this table's drag outright.
        EXPECT_FALSE(f.table({1})->dropTargetAt({QString(view->node()->id()), 2, true},
                                                centreOf(f.table({1})->rowView(1))));
    }
}

TEST(TableReorderTest, AColumnDragShowsItsLineOnTheTargetsFarEdge)
{
    TableEditorFixture f({tableNode({{"a", "b", "c"}}), scrivlet::paragraphNode()});
    VarnelTableBlockWidget* view = f.table();
    f.select({0, 0, 0});
    TableHandle* handle = view->columnHandle();
    ASSERT_TRUE(handle);
    QTest::mousePress(handle, Qt::LeftButton, {}, handle->rect().center());
    f.timers.advance(TableHandle::kHoldMs);
    ASSERT_EQ(view->draggingCol(), 0);
    const QPoint over = centreOf(view->cellView(2, 0));
    moveHeld(handle, over);
    EXPECT_EQ(view->colDropTarget(), 2);
    ASSERT_TRUE(view->columnDropLine());
    // Three columns of 160 put the right edge of column 2 at 480. The line marks where the dragged
    // column will end up, and a column moved rightwards lands after its target.
    EXPECT_EQ(view->columnDropLine()->center().x(), 480); // right edge: a move to the right
    releaseAt(handle, over);
    f.settle();
    EXPECT_EQ(gridTexts(*f.state->getNodeAtPath({0})), Grid({{"b", "c", "a"}}));
    EXPECT_EQ(view->activeCol(), 2);
    EXPECT_EQ(keepFocus(), 0);
}

// Produces pictures for each theme and requires just that a file name comes back; no pixels are
// compared. The steps share one fixture, so each popup or drag has to end before the next picture
// is set up.
TEST(TableViewScreenshots, MenuDataGridResizeAndDragInBothThemes)
{
    LocaleScope locale("en");
    const double ratio = qApp->devicePixelRatio();
    // Adds the scale to the file name so that runs at different ratios don't overwrite each other:
    // a ratio of 2 gives "_x200", and 1 gives no suffix.
    const QString scale = ratio == 1 ? QString() : QStringLiteral("_x%1").arg(ratio * 100);
    for (const auto brightness : {Brightness::dark, Brightness::light}) {
        const QString theme = (brightness == Brightness::dark ? "_dark" : "_light") + scale;
        // The number column includes "abc" and the date column "soon", so the picture also shows
        // values that don't fit their column's type.
        NodePtr grid = sortedGrid({{"Item", "Amount", "Done", "Due"},
                                   {"Paper", "1234567.5", "yes", "2024-12-31"},
                                   {"Ink", "abc", "0", "2025-01-15"},
                                   {"Pens", "42", "1", "soon"}},
                                  {"text", "number", "bool", "date"}, 1);
        TableEditorFixture f({tableNode({{"Fruit", "Colour", "Season"},
                                         {"Apple", "Red", "Autumn"},
                                         {"Lemon", "Yellow", "Winter"}}),
                              grid, scrivlet::paragraphNode()},
                             brightness, {720, 560});
        VarnelTableBlockWidget* view = f.table();
        f.select({0, 4, 0}, 2);
        tapHandle(f, view->rowHandle());
        EXPECT_FALSE(saveScreenshot(&f.window, "table_row_menu" + theme).isEmpty());
        scrivlet::OverlayHost::find(&f.window)->removeAll();
        f.settle();
        // Moves the caret to the paragraph below the tables, so neither table holds it in this
        // picture.
        f.select({2});
        EXPECT_FALSE(saveScreenshot(&f.window, "table_data_grid" + theme).isEmpty());

        // A resize in progress: the strip's line and the column already wider.
        f.select({0, 4, 0}, 2);
        QWidget* strip = view->resizeStrip(0);
        ASSERT_TRUE(strip);
        QTest::mousePress(strip, Qt::LeftButton, {}, strip->rect().center());
        moveHeld(strip, centreOf(strip) + QPoint(60, 0));
        f.settle();
        EXPECT_FALSE(saveScreenshot(&f.window, "table_resize" + theme).isEmpty());
        // Ends the resize before the row drag below begins; otherwise the strip would still be in
        // the middle of its press.
        releaseAt(strip, centreOf(strip));
        f.settle();

        // A row drag in progress, over the last row.
        f.select({0, 1, 0});
        TableHandle* handle = view->rowHandle();
        ASSERT_TRUE(handle);
        QTest::mousePress(handle, Qt::LeftButton, {}, QPoint(6, 8));
        f.timers.advance(TableHandle::kHoldMs);
        moveHeld(handle, centreOf(view->rowView(2)));
        f.settle();
        EXPECT_FALSE(saveScreenshot(&f.window, "table_row_drag" + theme).isEmpty());
        releaseAt(handle, f.window.mapToGlobal(QPoint(700, 550))); // outside: nothing moves
        f.settle();
    }
}
