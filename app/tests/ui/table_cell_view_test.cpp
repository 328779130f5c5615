/*
 * Checks what a table cell shows, where it draws it and what it writes back to the document. Most
 * tests build a data grid with gridOf, find the cell's widget with cellAt and then click, type or
 * move the selection. Cells are stored row by row under the table, so in a two-column grid the
 * cell at column 1, row 1 has the path {0, 3} and its first block {0, 3, 0}. A cell switches
 * between a formatted display and its raw blocks as the selection enters and leaves, and the
 * rewrite on leaving is queued, so tests settle the fixture before they look.
 */
#include "features/notes/presentation/widgets/editor/kit/delayed_tool_tip.h"
#include "features/notes/presentation/widgets/editor/table/varnel_table_cell_widget.h"

#include "table_editor_fixture.h"

#include "screenshot.h"

#include <QTest>

#include <gtest/gtest.h>

using namespace varnel;
using namespace varnel::test;
using scrivlet::Path;
using scrivlet::Position;
using scrivlet::Selection;
using Content = VarnelTableCellWidget::Content;

namespace {

// A data grid: a header row and the given data rows, one column type per column.
NodePtr gridOf(const QStringList& types, QList<QStringList> rows)
{
    // The header takes row 0, so the caller's first data row is row 1. The header has one text per
    // type, so each data row needs as many entries as there are types.
    rows.prepend(QStringList(types.size(), QStringLiteral("Head")));
    Json list = Json::array();
    for (const auto& type : types)
        list.push_back(type.toStdString());
    return tableNode(rows, {{"isDataGrid", true}, {"columnTypes", list}});
}

// Takes the column before the row. The table at the path must already have its widget; a view that
// is not a table cell gives null, which is why several tests assert on the result first.
VarnelTableCellWidget* cellAt(const TableEditorFixture& f, int col, int row, Path table = {0})
{
    return qobject_cast<VarnelTableCellWidget*>(f.table(table)->cellView(col, row));
}

QString textAt(const TableEditorFixture& f, const Path& path)
{
    // A missing node gives a marker text, so that a wrong path cannot pass for a cell with empty
    // text.
    const NodePtr node = f.state->getNodeAtPath(path);
    return node ? blockTexts(*node) : QStringLiteral("<none>");
}

// The leftmost and rightmost columns of `rect` in `image` holding ink: pixels far from the
// colour at the rect's top-left corner.
std::pair<int, int> inkSpan(const QImage& image, const QRect& rect)
{
    // The corner pixel is taken as the background, so the rect has to start on bare ground, not on
    // a grid line or a letter.
    const QColor ground = image.pixelColor(rect.topLeft());
    int left = -1;
    int right = -1;
    for (int x = rect.left(); x <= rect.right(); ++x)
        for (int y = rect.top(); y <= rect.bottom(); ++y) {
            const QColor p = image.pixelColor(x, y);
            // The three channel differences are added up and must exceed 120, which keeps faint
            // smoothing at the edges of letters from counting as ink.
            if (std::abs(p.red() - ground.red()) + std::abs(p.green() - ground.green()) +
                    std::abs(p.blue() - ground.blue()) >
                120) {
                if (left < 0)
                    left = x;
                right = x;
                // One inked pixel is enough for a column. `left` keeps the first such column and
                // `right` moves on to the last; with no ink both stay at -1.
                break;
            }
        }
    return {left, right};
}

// Delivers the enter event directly, without moving a real pointer, so the tool tip's delay
// depends on the fixture's manual clock alone.
void hover(QWidget* widget)
{
    QEnterEvent event(QPointF(2, 2), widget->mapTo(widget->window(), QPointF(2, 2)),
                      widget->mapToGlobal(QPointF(2, 2)));
    QApplication::sendEvent(widget, &event);
}

} // namespace

TEST(TableCellViewTest, DisplaysUnderEachLocaleAndTheRawTextWhileEdited)
{
    struct Case {
        const char* locale;
        const char* type;
        const char* text;
        Content shown;
        const char* display;
        bool rightAligned;
    };
    const Case cases[] = {
        {"en", "number", "1234.5", Content::numberDisplay, "1,234.5", true},
        {"de", "number", "1234.5", Content::numberDisplay, "1.234,5", true},
        {"en", "date", "2024-12-31", Content::dateDisplay, "12/31/2024", false},
        {"de", "date", "2024-12-31", Content::dateDisplay, "31.12.2024", false},
        {"en", "text", "1234.5", Content::blocks, "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.locale) + " " + c.type + " " + c.text);
        // Set before the fixture is built, so the cell's first display is already formatted under
        // this locale.
        LocaleScope locale(c.locale);
        TableEditorFixture f(
            {gridOf({QString::fromLatin1(c.type)}, {{QString::fromLatin1(c.text)}}),
             scrivlet::paragraphNode()});
        VarnelTableCellWidget* cell = cellAt(f, 0, 1);
        ASSERT_TRUE(cell);
        EXPECT_EQ(cell->content(), c.shown);
        EXPECT_EQ(cell->displayText(), QString::fromUtf8(c.display));
        EXPECT_FALSE(cell->isInvalid());
        // Plain text is shown by its own blocks; the measuring and tapping below need a value box.
        if (c.shown == Content::blocks)
            continue;
        // The display's text stands at the cell's right (number) or left (date) side.
        const QImage image = f.window.grab().toImage();
        // The picture is of the whole window, so the box is moved from the cell's coordinates to
        // the window's. Trimming 4 px from the top and the bottom keeps the search away from the
        // box's upper and lower edges.
        const QRect box = cell->valueBox()
                              ->geometry()
                              .adjusted(0, 4, 0, -4)
                              .translated(cell->mapTo(&f.window, QPoint(0, 0)));
        const auto [left, right] = inkSpan(image, box);
        // Needed before the alignment check: with no ink `left` would be -1 and would pass the
        // left-side comparison without any text being drawn.
        ASSERT_GE(left, 0);
        if (c.rightAligned)
            EXPECT_GE(right, box.right() - 3);
        else
            EXPECT_LE(left, box.left() + 3);

        // A tap on the display puts the caret at the end of the raw text, which replaces it.
        QTest::mouseClick(cell->valueBox(), Qt::LeftButton, {}, QPoint(10, 10));
        f.settle();
        // The caret offset counts characters of the raw text, not of the display: 6 for 1234.5,
        // although the English display 1,234.5 has 7.
        EXPECT_EQ(f.state->selection(),
                  Selection::collapsed({Path{0, 1, 0}, int(QString::fromLatin1(c.text).size())}));
        EXPECT_TRUE(cell->editing());
        EXPECT_EQ(cell->content(), Content::blocks);
        EXPECT_FALSE(cell->valueBox());
        QWidget* block = f.view({0, 1, 0});
        ASSERT_TRUE(block && block->isVisible());
        // QRect::right() is the last pixel inside the rect, hence the extra 1 beside the 8 px
        // padding: in a cell 100 px wide the block ends at pixel 91.
        if (c.rightAligned) // the raw number keeps to the right edge while edited
            EXPECT_EQ(block->geometry().right(), cell->width() - 8 - 1);
        else
            EXPECT_EQ(block->x(), 8);
    }
}

TEST(TableCellViewTest, UnparsableValuesCarryTheTriangleAndItsTooltip)
{
    struct Case {
        const char* type;
        const char* text;
        bool invalid;
    };
    // Blank text, even when made of spaces, counts as no value and not as a wrong one. Text and
    // bool columns do not mark "abc" as invalid.
    const Case cases[] = {
        {"number", "abc", true},  {"date", "31.31.2024", true}, {"number", "", false},
        {"number", "   ", false}, {"text", "abc", false},       {"bool", "abc", false},
    };
    for (const char* locale : {"en", "de"}) {
        LocaleScope scope(locale);
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(locale) + " " + c.type + " '" + c.text + "'");
            // A text column comes first so that the cell under test sits at column 1, row 1, where
            // neither a top nor a left grid line shifts the triangle.
            TableEditorFixture f({gridOf({"text", QString::fromLatin1(c.type)},
                                         {{"x", QString::fromLatin1(c.text)}}),
                                  scrivlet::paragraphNode()});
            VarnelTableCellWidget* cell = cellAt(f, 1, 1);
            ASSERT_TRUE(cell);
            EXPECT_EQ(cell->isInvalid(), c.invalid);
            EXPECT_EQ(bool(cell->invalidMarker()), c.invalid);
            if (!c.invalid)
                continue;
            EXPECT_EQ(cell->content(), Content::blocks);
            // Not in column 0, in row 1: the triangle starts at the cell's very corner.
            EXPECT_EQ(cell->invalidMarker()->geometry(), QRect(0, 0, 12, 12));
            // The tool tip is due after 1000 ms of hovering: 999 on the manual clock must not show
            // it, and one more must.
            hover(cell->invalidMarker());
            f.timers.advance(999);
            EXPECT_FALSE(cell->invalidToolTip()->isShown());
            f.timers.advance(1);
            EXPECT_TRUE(cell->invalidToolTip()->isShown());
            EXPECT_EQ(cell->invalidToolTip()->text(), "Invalid value");
            // The triangle stays while the cell is edited.
            f.select({0, 3, 0});
            // The selection went to {0, 3, 0}: row 1 times two columns plus column 1 gives cell 3.
            EXPECT_TRUE(cell->editing());
            EXPECT_TRUE(cell->invalidMarker() && cell->invalidMarker()->isVisible());
        }
    }
}

TEST(TableCellViewTest, CheckboxClicksWriteZeroThenOne)
{
    // The text "yes" has to read as checked, so the first click below unchecks the cell and writes
    // 0.
    NodePtr grid = gridOf({"bool"}, {{"yes"}});
    grid->children()[1]->insert(scrivlet::paragraphNode()); // "yes" and an empty line
    TableEditorFixture f({grid, scrivlet::paragraphNode()});
    // The caret is parked in the paragraph below. That keeps the cell showing its checkbox and
    // lets the test see that a click on it does not move the selection.
    f.select({1});
    VarnelTableCellWidget* cell = cellAt(f, 0, 1);
    ASSERT_EQ(cell->content(), Content::checkbox);
    EXPECT_EQ(cell->valueBox()->objectName(), "tableCellCheckboxChecked");
    EXPECT_FALSE(f.view({0, 1, 0})->isVisible()); // only the checkbox shows

    QTest::mouseClick(cell->valueBox(), Qt::LeftButton, {}, QPoint(5, 5));
    f.settle();
    EXPECT_EQ(textAt(f, {0, 1}), "0");
    EXPECT_EQ(cell->valueBox()->objectName(), "tableCellCheckboxUnchecked");
    EXPECT_EQ(f.state->selection(), Selection::collapsed({Path{1}, 0})); // the caret stays

    QTest::mouseClick(cell->valueBox(), Qt::LeftButton, {}, QPoint(5, 5));
    f.settle();
    EXPECT_EQ(textAt(f, {0, 1}), "1");
    EXPECT_EQ(cell->valueBox()->objectName(), "tableCellCheckboxChecked");
}

TEST(TableCellViewTest, HeaderCellShowsItsTextBetweenTheButtons)
{
    NodePtr grid = gridOf({"number", "text"}, {{"1", "a"}});
    // Changed before the fixture takes the grid, so the header is built with this text. In a data
    // cell of this number column "abc" would be marked invalid.
    grid->children()[0]->children()[0]->updateAttributes(
        {{"delta", Json::array({Json{{"insert", "abc"}}})}}); // a header never parses
    TableEditorFixture f({grid, scrivlet::paragraphNode()});
    VarnelTableCellWidget* header = cellAt(f, 0, 0);
    ASSERT_TRUE(header && header->isHeaderCell());
    EXPECT_FALSE(header->isInvalid());
    // The header reports text although its column holds numbers, which is why its content is
    // neither formatted nor marked.
    EXPECT_EQ(header->columnType(), "text");
    ASSERT_TRUE(header->typeButton() && header->sortButton());
    QWidget* block = f.view({0, 0, 0});
    EXPECT_EQ(header->typeButton()->x(), 8);
    EXPECT_EQ(header->sortButton()->geometry().right(), header->width() - 8 - 1);
    // From left to right come 8 px of padding, the type button, a 4 px gap, the block, another 4
    // px gap and the sort button. The 1 turns the last pixel inside a rect into the first one
    // after it.
    EXPECT_EQ(block->x(), header->typeButton()->geometry().right() + 1 + 4);
    EXPECT_EQ(block->geometry().right() + 1 + 4, header->sortButton()->x());
    // Drawn a little above its centred place.
    EXPECT_LT(block->geometry().center().y(), header->typeButton()->geometry().center().y());
    EXPECT_EQ(header->backgroundColor(), AppColorsContext::colors(header).surfaceLight);
    EXPECT_FALSE(cellAt(f, 0, 1)->isHeaderCell());
    EXPECT_FALSE(cellAt(f, 0, 1)->backgroundColor());

    // Leaving a header cell or a text cell rewrites nothing.
    for (const Path& path : {Path{0, 0, 0}, Path{0, 3, 0}}) {
        // Entering the cell and then selecting the paragraph is what would trigger the rewrite on
        // leaving; settling gives a queued one time to run.
        f.select(path);
        f.select({1});
        f.settle();
    }
    EXPECT_EQ(textAt(f, {0, 0}), "abc");
    EXPECT_EQ(textAt(f, {0, 3}), "a");
    // An empty undo list is the stronger proof: a rewrite with identical text would leave the
    // texts above unchanged but could still record a step.
    EXPECT_TRUE(f.state->undoManager().undoSteps.isEmpty());
}

TEST(TableCellViewTest, BackgroundPrecedence)
{
    struct Case {
        const char* name;
        Attributes attributes;
        int row;
        std::optional<QColor> shown; // none: the header's surfaceLight or nothing
    };
    const QColor red = QColor::fromRgba(0xfff44336);
    const QColor blue = QColor::fromRgba(0xff2196f3);
    // A readable column colour wins over the row's. A column colour that cannot be parsed counts
    // as absent, so the row colour shows. Both the # and the 0x spelling appear among the inputs,
    // though the 0x one is overruled by its column colour.
    const Case cases[] = {
        {"column over row",
         {{"colBackgroundColor", "#fff44336"}, {"rowBackgroundColor", "0xff2196f3"}},
         1,
         red},
        {"unreadable column colour",
         {{"colBackgroundColor", "reddish"}, {"rowBackgroundColor", "#ff2196f3"}},
         1,
         blue},
        {"row colour on a header", {{"rowBackgroundColor", "#ff2196f3"}}, 0, blue},
        {"header", {}, 0, std::nullopt},
        {"plain data cell", {}, 1, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NodePtr grid = gridOf({"text"}, {{"a"}});
        // With a single column the row number is also the index of the cell among the table's
        // children.
        grid->children()[std::size_t(c.row)]->updateAttributes(c.attributes);
        TableEditorFixture f({grid});
        VarnelTableCellWidget* cell = cellAt(f, 0, c.row);
        // Without a colour of its own a cell in row 0 is expected to have the header's surface
        // colour, and a cell in another row none.
        const auto expected = c.shown ? c.shown
                              : c.row == 0
                                  ? std::optional(AppColorsContext::colors(cell).surfaceLight)
                                  : std::nullopt;
        EXPECT_EQ(cell->backgroundColor(), expected);
        if (expected) { // painted under the text, away from the grid lines
            EXPECT_EQ(cell->grab().toImage().pixelColor(4, 10).rgb(), expected->rgb());
        }
    }
}

TEST(TableCellViewTest, GridLinesAndTriangleByPosition)
{
    struct Case {
        int row;
        int col;
        double ratio;
        std::vector<QRectF> lines;
        QPointF origin;
    };
    const QSizeF size(100, 40);
    // Lines come in a fixed order: right, bottom, then top in row 0 and left in column 0. Their
    // thickness is 2 divided by the pixel ratio, so 1.25 gives 1.6 and the right line starts at
    // 100 - 1.6 = 98.4. The triangle's origin moves in by 2 past a top or left line and does not
    // scale with the ratio.
    const Case cases[] = {
        {0, 0, 1, {{98, 0, 2, 40}, {0, 38, 100, 2}, {0, 0, 100, 2}, {0, 0, 2, 40}}, {2, 2}},
        {0, 3, 1, {{98, 0, 2, 40}, {0, 38, 100, 2}, {0, 0, 100, 2}}, {0, 2}},
        {4, 0, 1, {{98, 0, 2, 40}, {0, 38, 100, 2}, {0, 0, 2, 40}}, {2, 0}},
        {4, 3, 1, {{98, 0, 2, 40}, {0, 38, 100, 2}}, {0, 0}},
        {4, 3, 2, {{99, 0, 1, 40}, {0, 39, 100, 1}}, {0, 0}},
        {0,
         0,
         1.25,
         {{98.4, 0, 1.6, 40}, {0, 38.4, 100, 1.6}, {0, 0, 100, 1.6}, {0, 0, 1.6, 40}},
         {2, 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.row) + "," + std::to_string(c.col) + " at " +
                     std::to_string(c.ratio));
        const auto lines = tableCellGridLines(size, c.row, c.col, c.ratio);
        // Stops here if the counts differ, since the loop indexes both lists by the same position.
        ASSERT_EQ(lines.size(), c.lines.size());
        for (std::size_t i = 0; i < lines.size(); ++i) {
            // Compared with a tolerance because values such as 100 - 1.6 are not exact in floating
            // point.
            EXPECT_NEAR(lines[i].x(), c.lines[i].x(), 1e-9);
            EXPECT_NEAR(lines[i].y(), c.lines[i].y(), 1e-9);
            EXPECT_NEAR(lines[i].width(), c.lines[i].width(), 1e-9);
            EXPECT_NEAR(lines[i].height(), c.lines[i].height(), 1e-9);
        }
        const QPolygonF triangle = invalidCellMarker(c.row, c.col);
        // A right-angled triangle whose two legs run 12 px along the top and the left from the
        // origin.
        EXPECT_EQ(triangle,
                  QPolygonF({c.origin, c.origin + QPointF(12, 0), c.origin + QPointF(0, 12)}));
    }

    // Painted: the top-left cell shows its top and left lines, its neighbours do not.
    TableEditorFixture f({tableNode({{"", ""}, {"", ""}})}, Brightness::light);
    // Compares a pixel on the edge with one 10 px further in, once for the top and once for the
    // left. The cells are blank, so a difference comes from a line and not from text.
    const auto drawsTopLeft = [&](int col, int row) {
        const QImage image = cellAt(f, col, row)->grab().toImage();
        return std::pair(image.pixelColor(50, 0) != image.pixelColor(50, 10),
                         image.pixelColor(0, 10) != image.pixelColor(10, 10));
    };
    EXPECT_EQ(drawsTopLeft(0, 0), std::pair(true, true));
    EXPECT_EQ(drawsTopLeft(1, 0), std::pair(true, false));
    EXPECT_EQ(drawsTopLeft(0, 1), std::pair(false, true));
    EXPECT_EQ(drawsTopLeft(1, 1), std::pair(false, false));
}

TEST(TableCellViewTest, LeavingATypedCellWritesItsCanonicalText)
{
    struct Case {
        const char* locale;
        const char* type;
        const char* typed;
        const char* stored;
        const char* display;
    };
    // The typed text is read by the rules of the locale and stored in a form free of it: the
    // German 1.2.2024 is 1 February and is stored as 2024-02-01, and 1,234.50 becomes 1234.5. The
    // display is then made from the stored text, so the trailing zero does not come back.
    const Case cases[] = {
        {"de", "date", "1.2.2024", "2024-02-01", "1.2.2024"},
        {"en", "number", "1,234.50", "1234.5", "1,234.5"},
        {"en", "number", "12abc", "12abc", ""}, // unparsable: as typed
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.locale) + " " + c.typed);
        LocaleScope locale(c.locale);
        TableEditorFixture f(
            {gridOf({QString::fromLatin1(c.type)}, {{QString()}}), scrivlet::paragraphNode()});
        // Click into the blank cell, type, then click the paragraph below.
        QWidget* block = f.view({0, 1, 0});
        QTest::mouseClick(block, Qt::LeftButton, {}, QPoint(10, block->height() / 2));
        f.settle();
        // Confirms that the click reached the blank cell; otherwise the keys would go to wherever
        // the caret happened to be.
        ASSERT_EQ(f.state->selection()->start.path, Path({0, 1, 0}));
        QTest::keyClicks(f.editor, QString::fromLatin1(c.typed));
        f.settle();
        // While the caret is still inside, the text must be exactly as typed, so the change seen
        // further down is due to leaving the cell.
        ASSERT_EQ(textAt(f, {0, 1}), QString::fromLatin1(c.typed));
        QWidget* below = f.view({1});
        QTest::mouseClick(below, Qt::LeftButton, {}, QPoint(10, below->height() / 2));
        f.settle();
        EXPECT_EQ(f.state->selection()->start.path, Path({1}));
        EXPECT_EQ(textAt(f, {0, 1}), QString::fromLatin1(c.stored));
        EXPECT_EQ(cellAt(f, 0, 1)->displayText(), QString::fromLatin1(c.display));
    }
}

TEST(TableCellViewTest, ASelectionStartingInANumberCellKeepsItEdited)
{
    TableEditorFixture f({gridOf({"number", "number"}, {{"1234.5", "7"}})});
    // The selection runs from row 1, column 0 to row 1, column 1. The cell holding its start
    // counts as edited, while the one holding its end keeps the formatted display.
    f.state->updateSelectionWithReason(
        Selection{Position{Path{0, 2, 0}, 1}, Position{Path{0, 3, 0}, 1}});
    f.settle();
    EXPECT_TRUE(cellAt(f, 0, 1)->editing());
    EXPECT_EQ(cellAt(f, 0, 1)->content(), Content::blocks);
    EXPECT_FALSE(cellAt(f, 1, 1)->editing());
    EXPECT_EQ(cellAt(f, 1, 1)->content(), Content::numberDisplay);
}
