/*
 * Runs the operations that turn a plain table into a data grid and back, change a column's type
 * and sort the data rows by a column. A test builds a table node, puts it in an editor state, runs
 * an operation with that state and then reads the same node again, because the operations change
 * the document in place. Row 0 of a grid is its header, so type changes and sorts must leave it
 * alone. Listeners on the transaction stream show how often an operation writes. The last test
 * checks the sort order on random grids against a second, simpler way of working it out.
 */
#include "features/notes/presentation/widgets/editor/table/data_grid_operations.h"
#include "features/notes/presentation/widgets/editor/table/data_grid_readers.h"
#include "features/notes/presentation/widgets/editor/table/varnel_table_model.h"

#include "table_test_support.h"

#include "scrivlet/core/attribute_numbers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

using namespace varnel;
using namespace varnel::test;
using scrivlet::Path;
using scrivlet::Position;
using scrivlet::Selection;

namespace {

using Grid = QList<QStringList>;

// The value comes back as JSON text, so its kind shows as well as its amount: 150.0 differs from
// 150. A missing key gives "absent", which a stored null, dumped as "null", is not mistaken for.
QString attr(const Node& node, const char* key)
{
    const Json* value = node.attributesRef().find(key);
    return value ? QString::fromStdString(value->dump()) : QStringLiteral("absent");
}

// A data grid whose first row is the header.
NodePtr gridNode(const Grid& rows, Json types)
{
    return tableNode(rows, {{"isDataGrid", true}, {"columnTypes", std::move(types)}});
}

// Counts the transactions a state applies.
struct ApplyCounter {
    // The connection hangs on context, so it ends with the counter whose address the lambda holds.
    // A counter sees only what is applied after it is made, which lets a test do its set-up first.
    explicit ApplyCounter(scrivlet::EditorState& state)
    {
        QObject::connect(&state, &scrivlet::EditorState::transactionStream, &context,
                         [this](scrivlet::TransactionTime time, const scrivlet::Transaction&,
                                scrivlet::ApplyOptions) {
                             // The stream passes a time with each report. Counting just the one
                             // sent after the change keeps a transaction from being counted at
                             // another stage as well.
                             if (time == scrivlet::TransactionTime::after)
                                 ++count;
                         });
    }
    QObject context;
    int count = 0;
};

} // namespace

// Takes one table through both conversions, so the way back must undo what the way there added:
// the blank header row, the raised rowsLen and the grid attributes.
TEST(DataGridConversionTest, PlainTableToGridAndBack)
{
    NodePtr table = tableNode({{"a", "b", "c"}, {"d", "e", "f"}});
    // Children lie row by row, so with three columns child c of the first three is column c of row
    // 0, and child 5 is the last cell of row 1. Column 2 gets no width of its own in row 0.
    table->children()[0]->updateAttributes({{"width", 120}});
    table->children()[1]->updateAttributes({{"width", 200}});
    table->children()[5]->updateAttributes({{"width", 999}}); // not row 0: never counts
    // This is what column 2 falls back on: its new header cell is expected at 150 and not at the
    // 999 set on the cell below.
    table->updateAttributes({{"colDefaultWidth", 150}});
    auto state = stateOf({table});

    convertTableToDataGrid(*state, table);
    // The old first row becomes data. The new header is a blank row in front of it, which moves
    // the other rows down by one.
    EXPECT_EQ(gridTexts(*table), Grid({{"", "", ""}, {"a", "b", "c"}, {"d", "e", "f"}}));
    EXPECT_EQ(attr(*table, "rowsLen"), "3");
    EXPECT_EQ(attr(*table, "isDataGrid"), "true");
    EXPECT_EQ(attr(*table, "columnTypes"), R"(["text","text","text"])");
    QStringList headerWidths;
    for (int c = 0; c < 3; ++c)
        headerWidths << attr(*table->children()[std::size_t(c)], "width");
    // The widths were set as whole numbers and are written to the new header cells as doubles,
    // hence the ".0" in the dumped text.
    EXPECT_EQ(headerWidths, QStringList({"120.0", "200.0", "150.0"}));
    EXPECT_TRUE(isRowMajor(*table));
    EXPECT_TRUE(isValidVarnelTable(*table));

    // Converting a grid again changes nothing.
    convertTableToDataGrid(*state, table);
    EXPECT_EQ(attr(*table, "rowsLen"), "3");

    // Straight back: the header row is still blank and goes.
    convertDataGridToTable(*state, table);
    EXPECT_EQ(gridTexts(*table), Grid({{"a", "b", "c"}, {"d", "e", "f"}}));
    // The sort keys are on the list although this grid was never sorted: a plain table must carry
    // none of the four.
    for (const char* key : {"isDataGrid", "columnTypes", "sortColumn", "sortAscending"})
        EXPECT_EQ(attr(*table, key), "absent") << key;
    EXPECT_EQ(attr(*table, "rowsLen"), "2");
    EXPECT_TRUE(isRowMajor(*table));
    EXPECT_TRUE(isValidVarnelTable(*table));
}

TEST(DataGridConversionTest, BackToPlainKeepsANamedOrOnlyHeader)
{
    struct Case {
        const char* name;
        Grid grid;
        Grid after;
        const char* rowsLen;
    };
    // A header row is dropped only if all its cells are blank and another row remains. One named
    // cell is enough to keep it, and a table of one row keeps that row, as it would otherwise have
    // none. No-break spaces and byte order marks count as blank.
    const Case cases[] = {
        {"named header", {{"Name", ""}, {"a", "b"}}, {{"Name", ""}, {"a", "b"}}, "2"},
        {"blank header alone", {{"", " "}}, {{"", " "}}, "1"},
        {"white-space header", {{" \u00a0", "\ufeff"}, {"a", "b"}}, {{"a", "b"}}, "1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NodePtr table = gridNode(c.grid, Json::array({"text", "text"}));
        auto state = stateOf({table});
        convertDataGridToTable(*state, table);
        EXPECT_EQ(gridTexts(*table), c.after);
        EXPECT_EQ(attr(*table, "rowsLen"), c.rowsLen);
        EXPECT_EQ(attr(*table, "isDataGrid"), "absent");
    }
}

// A plain table has no column types, so a checkbox column has to show its state as text. "yes"
// becomes "1" and a blank cell "0", while number and date cells keep the text they had, even "x",
// which is no number.
TEST(DataGridConversionTest, BackToPlainWritesCheckboxColumnsAsOneAndZero)
{
    NodePtr table =
        gridNode({{"Done", "Count", "When"}, {"yes", "1,000", "12/31/2024"}, {"", "x", "2024-1-2"}},
                 Json::array({"bool", "number", "date"}));
    // A second block in a checkbox cell goes too.
    table->children()[6]->insert(scrivlet::paragraphNode({.text = QStringLiteral("more")}));
    auto state = stateOf({table});
    // With three columns child 6 is the first cell of row 2. The expected "0" without a "|" shows
    // that its two blocks were replaced by one.
    convertDataGridToTable(*state, table);
    EXPECT_EQ(
        gridTexts(*table),
        Grid({{"Done", "Count", "When"}, {"1", "1,000", "12/31/2024"}, {"0", "x", "2024-1-2"}}));
}

// The path of a caret holds the index of its cell among the table's children, so adding or
// removing a header row in front of it must move that index by the number of columns.
TEST(DataGridConversionTest, ConversionKeepsTheCaretOnItsContent)
{
    NodePtr table = tableNode({{"a", "b"}, {"c", "d"}});
    auto state = stateOf({scrivlet::paragraphNode(), table});
    // The caret in "d" (child 3) and the new header cells in front of it.
    state->setSelection(Selection::collapsed(Position{Path{1, 3, 0}, 1}));
    convertTableToDataGrid(*state, table);
    // Two columns bring two new header cells, so child 3 becomes child 5. The block and the offset
    // within it stay the same, and the way back takes the two off again.
    EXPECT_EQ(state->selection(), Selection::collapsed(Position{Path{1, 5, 0}, 1}));
    convertDataGridToTable(*state, table);
    EXPECT_EQ(state->selection(), Selection::collapsed(Position{Path{1, 3, 0}, 1}));

    // A caret in the dropped header row lands on an existing position.
    convertTableToDataGrid(*state, table);
    state->setSelection(Selection::collapsed(Position{Path{1, 1, 0}, 0}));
    convertDataGridToTable(*state, table);
    ASSERT_TRUE(state->selection());
    // The test does not fix where the caret goes, only that there is one and that its path leads
    // to a node.
    EXPECT_TRUE(state->getNodeAtPath(state->selection()->start.path));
}

TEST(DataGridColumnTypeTest, TypeChangeNormalisesDataRowsOnly)
{
    // The comma in "1,000" is a group separator under "en". Other locales may read the same text
    // as another number, so the test sets its own.
    LocaleScope scope("en");
    NodePtr table =
        gridNode({{"1,000", "x"}, {"1,000", "a"}, {"abc", "b"}, {" ", "c"}, {"+5", "d"}},
                 Json::array({"text"})); // a short list reads as "text"
    auto state = stateOf({table});
    setDataGridColumnType(*state, Path{0}, 0, QStringLiteral("number"));
    // The header keeps "1,000" although it would parse, while the same text in row 1 becomes
    // "1000". "abc" and the blank cell are no numbers and stay as typed, and "+5" loses its sign.
    EXPECT_EQ(gridTexts(*table),
              Grid({{"1,000", "x"}, {"1000", "a"}, {"abc", "b"}, {" ", "c"}, {"5", "d"}}));
    // The list held one entry for two columns. The change writes it out in full, with "text" for
    // the column it did not name.
    EXPECT_EQ(attr(*table, "columnTypes"), R"(["number","text"])");

    // Made after the first change, so the count starts at zero here. None of the next four calls
    // may apply a transaction, not even an empty one, since that would show in the count.
    ApplyCounter applied(*state);
    setDataGridColumnType(*state, Path{0}, 0, QStringLiteral("number")); // the current type
    setDataGridColumnType(*state, Path{0}, 2, QStringLiteral("number")); // no such column
    setDataGridColumnType(*state, Path{0}, -1, QStringLiteral("number"));
    setDataGridColumnType(*state, Path{7}, 0, QStringLiteral("date")); // no such node
    EXPECT_EQ(applied.count, 0);

    // Back to text leaves the cells as they are.
    setDataGridColumnType(*state, Path{0}, 0, QStringLiteral("text"));
    EXPECT_EQ(gridTexts(*table)[1][0], "1000");
    // Only the type itself is written, in one transaction: "1000" does not go back to the "1,000"
    // typed at first.
    EXPECT_EQ(applied.count, 1);
}

// A checkbox cell ends up with one block holding one character, so a caret in its second block at
// offset 6 loses both its block and its offset.
TEST(DataGridColumnTypeTest, CheckboxTypeLeavesTheCaretOnAnExistingBlock)
{
    NodePtr table = gridNode({{"Done"}, {"yes"}}, Json::array({"text"}));
    table->children()[1]->insert(scrivlet::paragraphNode({.text = QStringLiteral("second")}));
    auto state = stateOf({table});
    state->setSelection(Selection::collapsed(Position{Path{0, 1, 1}, 6}));
    setDataGridColumnType(*state, Path{0}, 0, QStringLiteral("bool"));
    // "yes\nsecond" is no checked text.
    EXPECT_EQ(gridTexts(*table), Grid({{"Done"}, {"0"}}));
    ASSERT_TRUE(state->selection());
    const auto& start = state->selection()->start;
    const NodePtr block = state->getNodeAtPath(start.path);
    ASSERT_TRUE(block);
    ASSERT_TRUE(block->delta());
    // An existing block is not enough: offset 6 would lie past the end of the "0" that now fills
    // the cell.
    EXPECT_LE(start.offset, block->delta()->length());
}

// Each case puts its keys in column 0 below a header, sorts once and reads the keys back from the
// top.
TEST(DataGridSortTest, OrdersByTypeInBothDirections)
{
    // Needed by the date cases: "12/31/2024" is month first under "en" and would be no date in a
    // locale that puts the day first.
    LocaleScope scope("en");
    struct Case {
        const char* name;
        const char* type;
        QStringList keys;
        bool ascending;
        QStringList sorted;
    };
    // Blank keys count as lower than any value: they lead going up and follow the values going
    // down. Keys that do not parse as the type come last in both directions, so "abc" stays at the
    // end. A number sorts by its value, so "0x10" is 16 and follows "3", and NaN lies above the
    // others. Text is compared without outer spaces or case, which makes "A" and "a " equal.
    const Case cases[] = {
        {"numbers up", "number", {"10", "", "abc", "2"}, true, {"", "2", "10", "abc"}},
        {"numbers down", "number", {"10", "", "abc", "2"}, false, {"10", "2", "", "abc"}},
        // Every key one number: equal values keep their row order in both directions.
        {"plain numbers up", "number", {"2", "1.5", "2.0", "-3"}, true, {"-3", "1.5", "2", "2.0"}},
        {"plain numbers down",
         "number",
         {"2", "1.5", "2.0", "-3"},
         false,
         {"2", "2.0", "1.5", "-3"}},
        {"numbers by value",
         "number",
         {"2.5", "NaN", "-Infinity", "0x10", "3"},
         true,
         {"-Infinity", "2.5", "3", "0x10", "NaN"}},
        {"dates up",
         "date",
         {"12/31/2024", "bad", "2024-1-5", " "},
         true,
         {" ", "2024-1-5", "12/31/2024", "bad"}},
        {"dates down",
         "date",
         {"12/31/2024", "bad", "2024-1-5", " "},
         false,
         {"12/31/2024", "2024-1-5", " ", "bad"}},
        {"checkboxes", "bool", {"yes", "0", "1", ""}, true, {"0", "", "yes", "1"}},
        {"text up", "text", {" b", "A", "", "a "}, true, {"", "A", "a ", " b"}},
        {"text down", "text", {" b", "A", "", "a "}, false, {" b", "A", "a ", ""}},
        {"prefix first", "text", {"ab", "a", "B"}, true, {"a", "ab", "B"}},
        {"unknown type sorts as text", "money", {"b", "a"}, true, {"a", "b"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Grid rows{{QStringLiteral("Key"), QStringLiteral("Row")}};
        for (int i = 0; i < c.keys.size(); ++i)
            rows.append({c.keys[i], QString::number(i)});
        // The type list names the key column alone, so the second column, which holds the row
        // numbers, reads as text.
        NodePtr table = gridNode(rows, Json::array({c.type}));
        auto state = stateOf({table});
        sortDataGridRowsByColumn(*state, Path{0}, 0, c.ascending);
        QStringList keys;
        const Grid after = gridTexts(*table);
        for (int r = 1; r < after.size(); ++r)
            keys << after[r][0];
        EXPECT_EQ(keys, c.sorted);
        // The header stays on top whatever its text. "Key" would otherwise sort among the keys of
        // the text cases.
        EXPECT_EQ(after[0], QStringList({"Key", "Row"}));
        EXPECT_EQ(attr(*table, "sortColumn"), "0");
        EXPECT_EQ(attr(*table, "sortAscending"), c.ascending ? "true" : "false");
        EXPECT_TRUE(isRowMajor(*table));
        EXPECT_TRUE(isValidVarnelTable(*table));
    }
}

// "x", "X " and " x" are one key once spaces and case are ignored. Sorting down must not simply
// reverse the order: that would give rows 4, 2, 1, 3, while 1, 2, 4, 3 is expected.
TEST(DataGridSortTest, EqualKeysKeepTheirRowOrder)
{
    NodePtr table = gridNode({{"K", "R"}, {"x", "1"}, {"X ", "2"}, {"a", "3"}, {" x", "4"}},
                             Json::array({"text"}));
    auto state = stateOf({table});
    sortDataGridRowsByColumn(*state, Path{0}, 0, true);
    EXPECT_EQ(gridTexts(*table),
              Grid({{"K", "R"}, {"a", "3"}, {"x", "1"}, {"X ", "2"}, {" x", "4"}}));
    sortDataGridRowsByColumn(*state, Path{0}, 0, false);
    EXPECT_EQ(gridTexts(*table),
              Grid({{"K", "R"}, {"x", "1"}, {"X ", "2"}, {" x", "4"}, {"a", "3"}}));
}

TEST(DataGridSortTest, ASortedGridWritesOnlyTheSortKeys)
{
    NodePtr table = gridNode({{"K"}, {"1"}, {"2"}, {"3"}}, Json::array({"number"}));
    auto state = stateOf({table});
    // A copy of the list and not a reference, so that it still holds the old order if the sort
    // rearranges the children.
    const NodeList before = table->children();
    ApplyCounter applied(*state);
    sortDataGridRowsByColumn(*state, Path{0}, 0, true);
    // The rows need no move, yet the sort column and direction are new to the table and still take
    // one transaction.
    EXPECT_EQ(applied.count, 1);
    EXPECT_TRUE(scrivlet::NodeEquality::equals(table->children(), before)); // the same nodes
    EXPECT_EQ(attr(*table, "sortColumn"), "0");
    EXPECT_EQ(attr(*table, "sortAscending"), "true");
}

TEST(DataGridSortTest, OneUndoRestoresTheTable)
{
    NodePtr table =
        gridNode({{"K", "V"}, {"3", "c"}, {"1", "a"}, {"2", "b"}}, Json::array({"number", "text"}));
    auto state = stateOf({table});
    const Grid original = gridTexts(*table);
    // Every state the editor publishes is a valid, row-major table.
    QObject context;
    int checked = 0;
    // The check runs inside the stream, so it sees the table as any other listener would at that
    // moment, and not only once the sort has returned.
    QObject::connect(
        state.get(), &scrivlet::EditorState::transactionStream, &context,
        [&](scrivlet::TransactionTime time, const scrivlet::Transaction&, scrivlet::ApplyOptions) {
            if (time != scrivlet::TransactionTime::after)
                return;
            ++checked;
            EXPECT_TRUE(isValidVarnelTable(*table));
            EXPECT_TRUE(isRowMajor(*table));
        });
    sortDataGridRowsByColumn(*state, Path{0}, 0, true);
    EXPECT_EQ(gridTexts(*table), Grid({{"K", "V"}, {"1", "a"}, {"2", "b"}, {"3", "c"}}));
    // One report means that moving the rows and writing the sort keys share a transaction, which
    // is what lets a single undo take back both.
    EXPECT_EQ(checked, 1);

    state->undoManager().undo();
    EXPECT_EQ(gridTexts(*table), original);
    EXPECT_EQ(attr(*table, "sortColumn"), "absent");
    // Four rows of two cells. A larger number would mean that undo put the old cells back without
    // taking out the moved ones.
    EXPECT_EQ(table->children().size(), 8u);
    EXPECT_TRUE(isRowMajor(*table));
    state->undoManager().redo();
    EXPECT_EQ(gridTexts(*table), Grid({{"K", "V"}, {"1", "a"}, {"2", "b"}, {"3", "c"}}));
}

// With one column a cell's child index is its row. "a" sorts before "long text", so the cell with
// the caret goes from child 1 to child 2.
TEST(DataGridSortTest, TheCaretMovesWithItsCell)
{
    NodePtr table = gridNode({{"K"}, {"long text"}, {"a"}}, Json::array({"text"}));
    table->children()[1]->insert(scrivlet::paragraphNode({.text = QStringLiteral("second")}));
    auto state = stateOf({table});
    // In the second block of the first data row, which the sort moves down.
    state->setSelection(Selection::collapsed(Position{Path{0, 1, 1}, 6}));
    sortDataGridRowsByColumn(*state, Path{0}, 0, true);
    EXPECT_EQ(gridTexts(*table)[2][0], "long text|second");
    // Only the cell index in the path changes. Block 1 and offset 6, the end of "second", go along
    // with the cell.
    EXPECT_EQ(state->selection(), Selection::collapsed(Position{Path{0, 2, 1}, 6}));
    // Undone, it goes back with it.
    state->undoManager().undo();
    EXPECT_EQ(gridTexts(*table)[1][0], "long text|second");
}

// The first call meets a table without the grid attribute, the second a path where there is no
// node. Neither may write so much as the sort keys.
TEST(DataGridSortTest, OnlyDataGridsAreSorted)
{
    NodePtr table = tableNode({{"b"}, {"a"}});
    auto state = stateOf({table});
    ApplyCounter applied(*state);
    sortDataGridRowsByColumn(*state, Path{0}, 0, true);
    sortDataGridRowsByColumn(*state, Path{3}, 0, true);
    EXPECT_EQ(applied.count, 0);
}

namespace {

// The sort order read the plain way: each data row's cell looked up by its stored positions
// (whole numbers in range, the first child at a place), its entry, and a stable sort by compare.
std::vector<int> plainOrder(const Node& table, int column, bool ascending)
{
    // A size that is missing, no whole number or out of range becomes 0. The row loop below then
    // does not run, and the order comes out empty.
    const auto size = [&table](const char* key) {
        return scrivlet::wholeNumber(table.attributesRef().find(key), 1, maxTableSize).value_or(0);
    };
    const int cols = size("colsLen");
    const int rows = size("rowsLen");
    // With a limit of 0 no place is valid. The result is an optional, and an empty one equals no
    // number, so a cell with an unusable position matches no row or column.
    const auto at = [](const Node& cell, const char* key, int limit) {
        return limit > 0 ? scrivlet::wholeNumber(cell.attributesRef().find(key), 0, limit - 1)
                         : std::nullopt;
    };
    const QString type = dataGridColumnTypeAt(table, column);
    std::vector<DataGridSort::Entry> entries;
    for (int r = 1; r < rows; ++r) {
        // Stays empty if no cell lies at the place, so a missing cell sorts as a blank one. The
        // same goes for each row if the column is -1 or past the last.
        QString text;
        for (const auto& cell : table.children()) {
            // The search stops at the first match, so if two cells claim one place, the earlier
            // child gives the key.
            if (at(*cell, "colPosition", cols) == column && at(*cell, "rowPosition", rows) == r) {
                text = cellPlainText(*cell);
                break;
            }
        }
        entries.push_back(DataGridSort::entry(text, r, type));
    }
    // The comparison returns 0 for equal keys whatever the direction. As the entries were added by
    // rising row, a stable sort keeps such rows in that order.
    std::stable_sort(entries.begin(), entries.end(), [&](const auto& a, const auto& b) {
        return DataGridSort::compare(a, b, type, ascending) < 0;
    });
    std::vector<int> order;
    for (const auto& e : entries)
        order.push_back(e.row);
    return order;
}

} // namespace

// Random grids of every column type and every kind of key: cells of no, one or several blocks,
// children in any order, places repeated, missing, out of range or stored as other JSON values.
// One round in three fills every cell of a number or date column with a value (the sort of plain
// values), ties and both zeros included.
TEST(DataGridSortTest, OrderIsThePlainOrderOfTheCells)
{
    // Fixes the reading of keys such as "1,234.5" and "12/31/2024" for the whole run.
    LocaleScope scope("en");
    // The list mixes keys that parse as one type and not as another, different spellings of one
    // value such as "0", "-0" and "-0.0", and blanks of several kinds. 9007199254740993 is 2^53 +
    // 1, which no double can hold exactly, so comparing it as a double would lose its last digit.
    const QStringList keys{"1",
                           "-2",
                           "2.0",
                           "1.50",
                           " 3 ",
                           "0x10",
                           "1e3",
                           "NaN",
                           "-Infinity",
                           "-0",
                           "0",
                           "-0.0",
                           ".5",
                           "5.",
                           "1,234.5",
                           "9007199254740993",
                           "123456789012345678",
                           "abc",
                           "",
                           "  ",
                           "\u00a0",
                           "12/31/2024",
                           "2024-1-5",
                           "2024-13-1",
                           "yes",
                           "Y",
                           "true",
                           "b",
                           "B",
                           "a ",
                           "\u2003é"};
    const QStringList numbers{
        "1",        "-2",        "2.0",   "0",       "-0",     "-0.0", "0.0",
        "Infinity", "-Infinity", "1e300", "-1e-300", "5e-324", "0x10", "9007199254740992"};
    const QStringList dates{"2024-1-5", "2023-12-31", "12/31/2024", "0001-01-01"};
    const char* const types[] = {"number", "date", "bool", "text", "money"};
    // The fixed seed repeats the same grids from run to run, so the round named in a failure can
    // be looked at again.
    std::mt19937 random(11);
    // Gives 0 to n - 1. n must be above 0, as it is the divisor.
    const auto pick = [&random](int n) { return int(random() % unsigned(n)); };
    std::uniform_real_distribution<double> spread(-1e6, 1e6);
    for (int round = 0; round < 300; ++round) {
        const bool plain = round % 3 == 0;
        const int cols = 1 + pick(3);
        // A single row is just the header, so grids without data rows come up too. Plain rounds
        // may be longer, which gives the short value lists more ties.
        const int rows = 1 + pick(plain ? 150 : 30);
        Json typeList = Json::array();
        for (int c = 0; c < cols; ++c)
            typeList.push_back(types[pick(5)]);
        // A key of a plain round's column: a value of its type, often a repeated one.
        const auto plainKey = [&](int c) -> QString {
            const std::string type = typeList[std::size_t(c)].get<std::string>();
            if (type == "date")
                return dates[pick(dates.size())];
            // Checkbox, text and unknown columns have no values of their own here and take from
            // the mixed list even in a plain round.
            if (type != "number")
                return keys[pick(keys.size())];
            if (pick(2))
                return numbers[pick(numbers.size())];
            // From 1 to 17 significant digits: few digits round different numbers to the same
            // text, while 17 are enough to tell any two doubles apart.
            return QString::number(spread(random), 'g', 1 + pick(17));
        };
        NodeList cells;
        for (int r = 0; r < rows; ++r) {
            for (int c = 0; c < cols; ++c) {
                // Here the cells are made with their right places and a single block, so a plain
                // round differs from the others in both keys and layout.
                if (plain) {
                    cells.push_back(cellNode(c, r, {plainKey(c)}));
                    continue;
                }
                Json col = c;
                Json row = r;
                // Values 0 to 7 disturb the cell or leave it out, and 8 to 15 keep its place, so
                // about half the cells are regular.
                switch (pick(16)) {
                case 0:
                    row = pick(rows + 2);
                    break; // a repeat, or beyond the table
                case 1:
                    row = r + 0.75;
                    break;
                case 2:
                    row = std::to_string(r);
                    break;
                case 3:
                    // Stored as an unsigned JSON number, a kind of its own beside the signed one,
                    // which the reader of positions has to take as well.
                    row = std::uint64_t(pick(rows + 2));
                    break;
                case 4:
                    col = nullptr;
                    break;
                case 5:
                    col = -1;
                    break;
                case 6:
                    col = std::uint64_t(pick(cols + 1));
                    break;
                case 7:
                    // Inside the switch this continues the loop over the columns, so no cell is
                    // added and the place stays empty.
                    continue; // no cell at this place
                default:
                    break;
                }
                NodeList blocks;
                // Five cells in six have one block; the rest have none, one or two.
                const int blockCount = pick(6) == 0 ? pick(3) : 1;
                for (int b = 0; b < blockCount; ++b) {
                    blocks.push_back(
                        pick(10) == 0 ? Node::create(QStringLiteral("divider"))
                                      : scrivlet::paragraphNode({.text = keys[pick(keys.size())]}));
                }
                // Two ways of giving the attributes: positions alone, or in the other order after
                // a width, so that finding them cannot depend on where they stand.
                Attributes attrs =
                    pick(2) ? Attributes{{"colPosition", col}, {"rowPosition", row}}
                            : Attributes{{"width", 90}, {"rowPosition", row}, {"colPosition", col}};
                cells.push_back(Node::create(QStringLiteral("table/cell"), std::move(attrs),
                                             std::move(blocks)));
            }
        }
        // After a shuffle the child index no longer tells the row and column, and only the stored
        // positions do. Plain rounds can be shuffled too.
        if (pick(3) == 0)
            std::shuffle(cells.begin(), cells.end(), random);
        const NodePtr table = Node::create(QStringLiteral("table"),
                                           Attributes{{"colsLen", cols},
                                                      {"rowsLen", rows},
                                                      {"isDataGrid", true},
                                                      {"columnTypes", typeList}},
                                           std::move(cells));
        // Runs from one before the first column to one past the last. At both ends no cell
        // matches, and the two orders must still agree.
        for (int column = -1; column <= cols; ++column) {
            for (const bool ascending : {true, false}) {
                SCOPED_TRACE(::testing::Message() << "round " << round << " column " << column
                                                  << (ascending ? " up" : " down"));
                // Stops at the first difference, as later rounds would only repeat it. No editor
                // state is needed, because the order is worked out from the node alone.
                ASSERT_EQ(DataGridSort::order(*table, column, ascending),
                          plainOrder(*table, column, ascending));
            }
        }
    }
}
