/*
 * Checks tables from their stored form up to the commands that edit them. A table node declares
 * its number of columns and rows, and each cell child carries its own column and row position, so
 * cells are found by position and not by their place among the children. On top of that come
 * validation, sizes, the row and column actions, and moving the caret with the keyboard. Editing
 * tests run in a harness with a live editor state, because actions go through transactions that
 * also move the selection and can be undone.
 */
#include "document_fixture.h"
#include "editor_harness.h"
#include "extensions/table/table_actions.h"
#include "extensions/table/table_commands.h"
#include "extensions/table/table_node.h"
#include "infra/pure/scrivlet_editor_log.h"
#include "log_capture.h"

#include <gtest/gtest.h>

#include <limits>

using namespace scrivlet;
using namespace scrivlet::test;

namespace {

// Makes a cell holding one text block. It gets no width or height unless they are passed in extra,
// which the tests for missing sizes depend on.
NodePtr cell(int col, int row, const QString& text = {}, Attributes extra = {})
{
    Attributes attrs{{"colPosition", col}, {"rowPosition", row}};
    for (const auto& [key, value] : extra.items())
        attrs.set(key, value);
    return Node::create(QStringLiteral("table/cell"), attrs, NodeList{textBlock(text)});
}

// A cols × rows table whose cell (c, r) holds the text "c,r"; cells stored column by column.
NodePtr grid(int cols, int rows, Attributes extra = {})
{
    // The extra attributes are set after the declared size and can replace it. Some tests use this
    // to declare a size that does not fit the cells.
    Attributes attrs{{"colsLen", cols}, {"rowsLen", rows}};
    for (const auto& [key, value] : extra.items())
        attrs.set(key, value);
    NodeList cells;
    for (int c = 0; c < cols; ++c)
        for (int r = 0; r < rows; ++r)
            cells.push_back(cell(c, r, QStringLiteral("%1,%2").arg(c).arg(r)));
    return Node::create(QStringLiteral("table"), attrs, std::move(cells));
}

// The table's texts row by row, found by position: "0,0 1,0|0,1 1,1".
QString gridText(const Node& table)
{
    // Reads the declared size, not the number of children, so a cell missing from the grid shows
    // as "?" and an empty one as nothing.
    const int cols = table.attributesRef().value("colsLen").get<int>();
    const int rows = table.attributesRef().value("rowsLen").get<int>();
    QStringList lines;
    for (int r = 0; r < rows; ++r) {
        QStringList line;
        for (int c = 0; c < cols; ++c) {
            const NodePtr found = getCellNode(table, c, r);
            line << (found ? found->children().front()->delta()->toPlainText()
                           : QStringLiteral("?"));
        }
        lines << line.join(QLatin1Char(' '));
    }
    return lines.join(QLatin1Char('|'));
}

// Fetches the node again on each call, so a test sees what is in the document after an action or
// an undo.
NodePtr tableAt(EditorHarness& h, const Path& path = {0})
{
    return h.node(path);
}

} // namespace

// The check stops at the first fault and logs exactly that one line. The cases follow this order:
// attributes, declared size, children, their number, then the cell at each position.
TEST(TableModelTest, ValidityCheckLogsTheFirstFault)
{
    const auto withChildren = [](Attributes attrs, NodeList children) {
        return Node::create(QStringLiteral("table"), std::move(attrs), std::move(children));
    };
    struct Case {
        const char* name;
        NodePtr node;
        const char* line; // null: valid
    } cases[] = {
        {"valid", grid(2, 2), nullptr},
        {"positions as reals",
         withChildren(
             {{"colsLen", 1}, {"rowsLen", 2}},
             {cell(0, 0), Node::create("table/cell", {{"colPosition", 0.0}, {"rowPosition", 1.0}},
                                       {textBlock("")})}),
         nullptr},
        {"no attributes", withChildren({}, {cell(0, 0)}),
         "TableBlockComponentBuilder: node is empty"},
        {"no rowsLen", withChildren({{"colsLen", 1}}, {cell(0, 0)}),
         "TableBlockComponentBuilder: node has no colsLen or rowsLen"},
        {"no children", withChildren({{"colsLen", 1}, {"rowsLen", 1}}, {}),
         "TableBlockComponentBuilder: children is empty"},
        {"three of four",
         withChildren({{"colsLen", 2}, {"rowsLen", 2}}, {cell(0, 0), cell(1, 0), cell(0, 1)}),
         "TableBlockComponentBuilder: children length(3) is not equal to colsLen * rowsLen(2 * 2)"},
        {"hole", withChildren({{"colsLen", 2}, {"rowsLen", 1}}, {cell(0, 0), cell(2, 0)}),
         "TableBlockComponentBuilder: child(1, 0) is empty"},
        {"twice", withChildren({{"colsLen", 1}, {"rowsLen", 2}}, {cell(0, 1), cell(0, 1)}),
         "TableBlockComponentBuilder: child(0, 0) is empty"},
        {"twice with the right count",
         withChildren({{"colsLen", 2}, {"rowsLen", 1}}, {cell(0, 0), cell(0, 0)}),
         "TableBlockComponentBuilder: child(0, 0) is not unique"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        // A null line means that the table is valid, so one field gives both the expected result
        // and the expected log.
        EXPECT_EQ(isValidTableNode(*c.node), c.line == nullptr);
        if (c.line) {
            EXPECT_EQ(log.messages, QStringList{QString::fromLatin1(c.line)});
        }
    }
}

TEST(TableModelTest, SizesAndTotals)
{
    const NodePtr node = grid(2, 3, {{"borderWidth", 2}});
    const TableNode table(node);
    EXPECT_DOUBLE_EQ(table.getColWidth(0), 160);
    EXPECT_DOUBLE_EQ(table.getRowHeight(2), 40);
    // Borders stand between the lines and on both outer sides: 3 rows give 3 * 40 + 4 * 2 = 128,
    // and 2 columns give 2 * 160 + 3 * 2 = 326.
    EXPECT_DOUBLE_EQ(table.colsHeight(), 128);
    EXPECT_DOUBLE_EQ(table.tableWidth(), 326);

    // A width stored as text reads as a number; one that does not parse reads as the default.
    getCellNode(*node, 0, 0)->updateAttributes({{"width", "200"}});
    getCellNode(*node, 1, 0)->updateAttributes({{"width", "wide"}});
    getCellNode(*node, 0, 1)->updateAttributes({{"height", 55}});
    // A new view is built after the attributes have changed, so the sizes checked here are read
    // from the changed cells.
    const TableNode reread(node);
    EXPECT_DOUBLE_EQ(reread.getColWidth(0), 200);
    EXPECT_DOUBLE_EQ(reread.getColWidth(1), 160);
    // Row 1 grows from 40 to 55 through one cell alone. Each row counts with one border, and one
    // more border closes the table.
    EXPECT_DOUBLE_EQ(reread.colsHeight(), 42 + 57 + 42 + 2);
    EXPECT_DOUBLE_EQ(cellWidth(*getCellNode(*node, 1, 0)), 160);
    EXPECT_DOUBLE_EQ(cellHeight(*getCellNode(*node, 0, 1)), 55);
}

// A missing size is taken from another cell in the same row or column, and only if none has it
// from the defaults. The cells are stored out of order to show that position decides.
TEST(TableModelTest, MissingSizesAreFilledThroughATransaction)
{
    const NodePtr node = Node::create(QStringLiteral("table"), {{"colsLen", 2}, {"rowsLen", 2}},
                                      {cell(1, 1), cell(0, 1, {}, {{"height", 55}}), cell(1, 0),
                                       cell(0, 0, {}, {{"width", 90}})});
    EditorHarness h(pageOf({node}));
    // With false as second argument the view only reads. Filling the sizes is left to the
    // transaction below, so that the change goes through the editor state.
    const TableNode view(node, false);
    EXPECT_EQ(view.colsLen(), 2);
    EXPECT_FALSE(getCellNode(*node, 1, 1)->attributesRef().contains("height")); // read only

    Transaction t = h.state().transaction();
    EXPECT_TRUE(fillMissingCellSizes(t, *node));
    h.state().apply(t);
    // Cell (1, 1) takes the height 55 from (0, 1) in its row, and (0, 1) takes the width 90 from
    // (0, 0) in its column. Nothing in column 1 has a width and nothing in row 0 a height, so (1,
    // 0) gets the defaults 160 and 40.
    EXPECT_EQ(getCellNode(*node, 1, 1)->attributesRef().value("height"), 55.0);
    EXPECT_EQ(getCellNode(*node, 0, 1)->attributesRef().value("width"), 90.0);
    EXPECT_EQ(getCellNode(*node, 1, 0)->attributesRef().value("height"), 40.0);
    EXPECT_EQ(getCellNode(*node, 1, 0)->attributesRef().value("width"), 160.0);

    Transaction again = h.state().transaction();
    // A second run finds nothing to fill, returns false and records no operation. A caller that
    // repeats the call does not produce endless changes.
    EXPECT_FALSE(fillMissingCellSizes(again, *node));
    EXPECT_TRUE(again.operations().empty());
}

// Covers the two ways of setting a width: without a transaction it is written straight onto the
// cells, with one it is only recorded.
TEST(TableModelTest, SetColWidth)
{
    EditorHarness h(pageOf({grid(2, 2, {{"colMinimumWidth", 40}})}));
    const NodePtr node = tableAt(h);
    TableNode table(node);

    // Below the minimum: the minimum, directly on every cell of the column.
    table.setColWidth(1, 10);
    EXPECT_EQ(getCellNode(*node, 1, 0)->attributesRef().value("width"), 40.0);
    EXPECT_EQ(getCellNode(*node, 1, 1)->attributesRef().value("width"), 40.0);
    EXPECT_EQ(getCellNode(*node, 0, 0)->attributesRef().value("width"), 160.0);

    // The current width, not forced: nothing recorded.
    Transaction same = h.state().transaction();
    // The column is already 40 wide after the step above, so this asks for no change.
    TableNode(node).setColWidth(1, 40, &same);
    EXPECT_TRUE(same.operations().empty());

    // Forced: every cell of the column and a rewrite of the table's attributes.
    Transaction forced = h.state().transaction();
    // The last argument stands in for measuring a block's height, so no real layout is needed.
    TableNode(node).setColWidth(1, 40, &forced, true, [](const Node&) { return 32.0; });
    int widths = 0;
    bool tableRewritten = false;
    // Looks at the recorded operations without applying them. Those with a width are counted as
    // cell changes, and the one at the table's own path is known by its colsLen.
    for (const auto& op : forced.operations()) {
        const Json j = op->toJson();
        if (j["attributes"].contains("width"))
            ++widths;
        if (op->path() == Path{0} && j["attributes"].contains("colsLen"))
            tableRewritten = true;
    }
    EXPECT_EQ(widths, 2);
    EXPECT_TRUE(tableRewritten);
}

// A row becomes as high as its tallest block plus 8, and all cells of the row get that height. The
// table's total height is then brought up to date.
TEST(TableModelTest, UpdateRowHeight)
{
    EditorHarness h(pageOf({grid(2, 2)}));
    const NodePtr node = tableAt(h);
    // Gives fixed heights by the text of the block. The two cells of row 1 differ, 20 and 31, to
    // show that the larger one counts.
    const auto heights = [](const Node& block) {
        const QString text = block.delta()->toPlainText();
        return text == QLatin1String("0,1") ? 20.0 : text == QLatin1String("1,1") ? 31.0 : 32.0;
    };
    {
        Transaction t = h.state().transaction();
        TableNode(node).updateRowHeight(1, &t, &h.state(), heights);
        h.state().apply(t);
    }
    // 31 + 8 = 39, also for the cell whose own block measured only 20.
    EXPECT_EQ(getCellNode(*node, 0, 1)->attributesRef().value("height"), 39.0);
    EXPECT_EQ(getCellNode(*node, 1, 1)->attributesRef().value("height"), 39.0);
    // Row 0 keeps 40, so the total is 40 + 39 plus three borders of 2, which is 85.
    EXPECT_EQ(node->attributesRef().value("colsHeight"), 40.0 + 2 + 39 + 2 + 2);

    // Measuring again changes nothing, so the after-frame measurement settles.
    Transaction settled = h.state().transaction();
    TableNode(node).updateRowHeight(1, &settled, &h.state(), heights);
    EXPECT_TRUE(settled.operations().empty());

    // A read-only editor applies no transaction, so the total goes straight onto the node.
    h.state().setEditable(false);
    Transaction t = h.state().transaction();
    TableNode(node).updateRowHeight(0, &t, &h.state(), heights);
    // Row 0 measures 32 + 8 = 40 in place of its old 40, so the total remains 85.
    EXPECT_EQ(node->attributesRef().value("colsHeight"), 40.0 + 2 + 39 + 2 + 2 - 40 + 32 + 8);
}

// Runs each action on a fresh 2 × 2 table, once by row and once by column, and checks that the
// result is still a valid table: positions and declared size have to change together.
TEST(TableActionsTest, ActionsByRowAndColumn)
{
    enum class Op { add, remove, duplicate, clear };
    constexpr auto row = TableDirection::row;
    constexpr auto col = TableDirection::col;
    struct Case {
        const char* name;
        Op op;
        int position;
        TableDirection direction;
        const char* grid;
    } cases[] = {
        {"add before row 0", Op::add, 0, row, " |0,0 1,0|0,1 1,1"},
        {"add after the last row", Op::add, 2, row, "0,0 1,0|0,1 1,1| "},
        {"delete row 0", Op::remove, 0, row, "0,1 1,1"},
        {"duplicate row 0", Op::duplicate, 0, row, "0,0 1,0|0,0 1,0|0,1 1,1"},
        {"clear row 1", Op::clear, 1, row, "0,0 1,0| "},
        {"add before column 0", Op::add, 0, col, " 0,0 1,0| 0,1 1,1"},
        {"add after the last column", Op::add, 2, col, "0,0 1,0 |0,1 1,1 "},
        {"delete column 0", Op::remove, 0, col, "1,0|1,1"},
        {"duplicate column 0", Op::duplicate, 0, col, "0,0 0,0 1,0|0,1 0,1 1,1"},
        {"clear column 1", Op::clear, 1, col, "0,0 |0,1 "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EditorHarness h(pageOf({grid(2, 2)}));
        const NodePtr before = tableAt(h);
        switch (c.op) {
        case Op::add:
            TableActions::add(before, c.position, h.state(), c.direction);
            break;
        case Op::remove:
            TableActions::delete_(before, c.position, h.state(), c.direction);
            break;
        case Op::duplicate:
            TableActions::duplicate(before, c.position, h.state(), c.direction);
            break;
        case Op::clear:
            TableActions::clear(before, c.position, h.state(), c.direction);
            break;
        }
        // The table is looked up again, so the check reads what the document holds after the
        // action.
        const NodePtr table = tableAt(h);
        EXPECT_EQ(gridText(*table), QString::fromLatin1(c.grid));
        EXPECT_TRUE(isValidTableNode(*table));
    }
}

// The steps build on each other: each one works on the table that the step before left behind, so
// their order and the positions used belong together.
TEST(TableActionsTest, NewLinesTakeColoursAndSizesOfTheirNeighbours)
{
    EditorHarness h(pageOf({grid(2, 2)}));
    const NodePtr table = tableAt(h);
    TableActions::setBgColor(table, 1, h.state(), QStringLiteral("0xff00ff00"),
                             TableDirection::row);
    TableActions::setBgColor(table, 1, h.state(), QStringLiteral("0xffff0000"),
                             TableDirection::col);
    // Row and column colours are kept in separate attributes, so a cell where both meet holds both
    // and neither overwrites the other.
    const NodePtr both = getCellNode(*table, 1, 1);
    EXPECT_EQ(both->attributesRef().value("rowBackgroundColor"), "0xff00ff00");
    EXPECT_EQ(both->attributesRef().value("colBackgroundColor"), "0xffff0000");
    getCellNode(*table, 1, 0)->updateAttributes({{"width", 200}});

    // A column in front of the 200-wide column takes its width and each row's colour.
    TableActions::add(table, 1, h.state(), TableDirection::col);
    const NodePtr inserted = getCellNode(*table, 1, 1);
    EXPECT_EQ(inserted->attributesRef().value("width"), 200.0);
    EXPECT_EQ(inserted->attributesRef().value("rowBackgroundColor"), "0xff00ff00");
    // Row 0 was never coloured, so the new cell there carries no colour attribute at all.
    EXPECT_FALSE(getCellNode(*table, 1, 0)->attributesRef().contains("rowBackgroundColor"));
    // An appended column takes the default width.
    TableActions::add(table, 3, h.state(), TableDirection::col);
    EXPECT_EQ(getCellNode(*table, 3, 0)->attributesRef().value("width"), 160.0);
    // A new row takes each column's colour and comes with its sizes.
    TableActions::add(table, 2, h.state(), TableDirection::row);
    // The coloured column was number 1 and moved to 2 when the new column went in before it, so
    // the colour is expected at column 2.
    const NodePtr newRow = getCellNode(*table, 2, 2);
    EXPECT_EQ(newRow->attributesRef().value("colBackgroundColor"), "0xffff0000");
    EXPECT_EQ(newRow->attributesRef().value("height"), 40.0);
    // Two columns and one row were added to the 2 × 2 table.
    EXPECT_EQ(table->attributesRef().value("colsLen"), 4);
    EXPECT_EQ(table->attributesRef().value("rowsLen"), 3);
    EXPECT_TRUE(isValidTableNode(*table));

    // Each structure change is undoable.
    h.press(QStringLiteral("ctrl+z"));
    // A single undo takes back only the last change, the added row.
    EXPECT_EQ(tableAt(h)->attributesRef().value("rowsLen"), 2);
}

// Removing the only row and removing the only column must end the same way, so both directions run
// through the same checks.
TEST(TableActionsTest, RemovingTheLastLineRemovesTheTable)
{
    for (const auto direction : {TableDirection::row, TableDirection::col}) {
        SCOPED_TRACE(toString(direction).toStdString());
        {
            // The only block: an empty paragraph takes its place, with the caret.
            EditorHarness h(pageOf({grid(1, 1)}));
            // The path leads from the table through the cell to the text block in it; the caret
            // starts inside what is about to be removed.
            h.setCaret({0, 0, 0}, 2);
            TableActions::delete_(tableAt(h), 0, h.state(), direction);
            EXPECT_EQ(h.outline(), QString());
            EXPECT_EQ(h.node({0})->type(), QStringLiteral("paragraph"));
            EXPECT_EQ(h.selectionText(), QStringLiteral("[0]:0"));
        }
        {
            // Among other blocks: the table just goes; the caret goes to the end of the block
            // before it.
            EditorHarness h(pageOf({textBlock("before"), grid(1, 1), textBlock("after")}));
            h.setCaret({1, 0, 0}, 1);
            TableActions::delete_(tableAt(h, {1}), 0, h.state(), direction);
            EXPECT_EQ(h.outline(), QStringLiteral("before|after"));
            // Offset 6 is the length of "before".
            EXPECT_EQ(h.selectionText(), QStringLiteral("[0]:6"));
        }
    }
}

TEST(TableActionsTest, SelectionFollowsItsContent)
{
    // A caret in a removed row goes to the row above; a caret in a later cell stays in it.
    EditorHarness h(pageOf({grid(2, 3)}));
    const NodePtr table = tableAt(h);
    // Holds the block itself, not its path. Later actions move the cell, and the path is asked for
    // again after them.
    const NodePtr block21 = getCellNode(*table, 1, 2)->children().front();
    h.setCaret(getCellNode(*table, 1, 1)->children().front()->path(), 2);
    TableActions::delete_(table, 1, h.state(), TableDirection::row);
    EXPECT_EQ(gridText(*table), QStringLiteral("0,0 1,0|0,2 1,2"));
    // The caret leaves removed row 1 for the cell above it in the same column, and its offset goes
    // from 2 to 0.
    EXPECT_EQ(h.state().selection(),
              Selection::collapsed({getCellNode(*table, 1, 0)->children().front()->path(), 0}));

    // After the deletion this block sits in cell (1, 1). The new column in front and the copied
    // row above move it to (2, 2), and the caret has to follow with its offset of 3 unchanged.
    h.setCaret(block21->path(), 3);
    TableActions::add(table, 0, h.state(), TableDirection::col);
    TableActions::duplicate(table, 0, h.state(), TableDirection::row);
    EXPECT_EQ(h.state().selection()->start.path, block21->path());
    EXPECT_EQ(h.state().selection()->start.offset, 3);

    // Removing the first column with the caret in it moves it to the next column.
    h.setCaret(getCellNode(*table, 0, 0)->children().front()->path(), 0);
    // Fetched before the deletion, because the cell is in column 0 afterwards and could no longer
    // be found at (1, 0).
    const NodePtr right = getCellNode(*table, 1, 0)->children().front();
    TableActions::delete_(table, 0, h.state(), TableDirection::col);
    EXPECT_EQ(h.state().selection()->start.path, right->path());
}

// Moving by child index would go the wrong way here, so the cases pass only if the neighbour is
// found by position and declared size.
TEST(TableCommandsTest, NavigationReadsTheDeclaredGridSize)
{
    // Cells stored in reverse order: the last child is cell (0, 0).
    NodeList cells;
    for (int c = 1; c >= 0; --c)
        for (int r = 1; r >= 0; --r)
            cells.push_back(cell(c, r, QStringLiteral("%1,%2").arg(c).arg(r)));
    EditorHarness h(pageOf({Node::create(QStringLiteral("table"), {{"colsLen", 2}, {"rowsLen", 2}},
                                         std::move(cells))}));
    const NodePtr table = tableAt(h);
    // Finds a cell's text block by position, whatever its place among the children.
    const auto contentOf = [&](int c, int r) {
        return getCellNode(*table, c, r)->children().front()->path();
    };
    struct Case {
        const char* name;
        int col, row, offset;
        const char* key;
        int toCol, toRow, toOffset;
    } cases[] = {
        {"tab from the end of row 0 wraps to row 1", 1, 0, 0, "tab", 0, 1, 0},
        {"shift+tab back to row 0", 0, 1, 0, "shift+tab", 1, 0, 0},
        {"arrow down", 1, 0, 2, "arrow down", 1, 1, 2},
        {"arrow left at the start wraps to the row above", 0, 1, 0, "arrow left", 1, 0, 3},
        {"tab in the last cell stays", 1, 1, 0, "tab", 1, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        h.setCaret(contentOf(c.col, c.row), c.offset);
        // The key counts as handled even when the caret stays in the last cell, so it is not
        // passed on to other handlers.
        EXPECT_EQ(h.press(QString::fromLatin1(c.key)), KeyEventResult::handled);
        EXPECT_EQ(h.state().selection(),
                  Selection::collapsed({contentOf(c.toCol, c.toRow), c.toOffset}));
    }
}

// Sizes that are negative or far too large fall back to their defaults, while numbers stored as
// text are still read.
TEST(TableModelTest, NumbersNoTableCanHoldReadAsAbsent)
{
    const TableConfig config = TableConfig::fromJson(Attributes{{"borderWidth", 1e300},
                                                                {"colDefaultWidth", "300"},
                                                                {"rowDefaultHeight", -5},
                                                                {"colMinimumWidth", 1e308}});
    // Only the column width of "300" is accepted. The -5, 1e300 and 1e308 give way to the defaults
    // of 40, 2 and 40.
    EXPECT_EQ(config, (TableConfig{300, 40, 40, 2}));
    EXPECT_EQ(cellWidth(*cell(0, 0, {}, Attributes{{"width", 1e300}})), 160);
    EXPECT_EQ(cellHeight(*cell(0, 0, {}, Attributes{{"height", "25"}})), 25);

    // Counts and positions: whole numbers within what a table can hold, 2.0 counting as 2.
    NodePtr huge = grid(1, 1, Attributes{{"colsLen", std::numeric_limits<quint64>::max()}});
    EXPECT_FALSE(isValidTableNode(*huge));
    // One impossible count makes the view report no rows either, although rowsLen itself is a
    // plain 1.
    EXPECT_EQ(TableNode(huge).rowsLen(), 0);
    NodePtr reals =
        Node::create(QStringLiteral("table"), {{"colsLen", 2.0}, {"rowsLen", 1}},
                     {Node::create(QStringLiteral("table/cell"),
                                   {{"colPosition", 1.0}, {"rowPosition", 0}}, {textBlock("b")}),
                      Node::create(QStringLiteral("table/cell"),
                                   {{"colPosition", 0}, {"rowPosition", 0.0}}, {textBlock("a")})});
    // Real and whole numbers may be mixed, between the counts as well as within one cell's
    // position.
    EXPECT_TRUE(isValidTableNode(*reals));
    EXPECT_EQ(TableNode(reals).rowsLen(), 1);

    // Commands in a table that declares an impossible size find no neighbour cell (and read no
    // number into an int that cannot hold it).
    EditorHarness h(pageOf({grid(2, 1, Attributes{{"colsLen", 1e300}})}));
    const Path start = getCellNode(*tableAt(h), 0, 0)->children().front()->path();
    h.setCaret(start, 0);
    // The document text is taken before the keys are pressed; the commands must leave it exactly
    // as it was.
    const QByteArray before = h.documentJsonText();
    h.press(QStringLiteral("tab"));
    h.press(QStringLiteral("arrow down"));
    EXPECT_EQ(h.documentJsonText(), before);
}
