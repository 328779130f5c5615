/*
 * Edits a table node that serves as a data grid: turns a table into a grid and back, sets a
 * column's type, and sorts the rows. Row 0 is the grid's header, so values and sorting start at
 * row 1. Each edit checks the table, makes a SelectionKeeper, records its changes in one
 * transaction and hands both to applyKeepingSelection(). For a sort, entryOf() turns a cell's text
 * into an Entry for the column's type, sortedIndexes() orders the entries, and
 * sortDataGridRowsByColumn() writes the resulting row numbers to the cells.
 */
#include "features/notes/presentation/widgets/editor/table/data_grid_operations.h"

#include "features/notes/presentation/widgets/editor/table/data_grid_readers.h"
#include "features/notes/presentation/widgets/editor/table/table_children_order.h"
#include "features/notes/presentation/widgets/editor/table/varnel_table_model.h"

#include "editor_state/editor_state.h"
#include "editor_state/selection_keeper.h"
#include "extensions/blocks/standard_block_nodes.h"
#include "extensions/table/table_keys.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <tuple>
#include <utility>

namespace varnel {

namespace {

using scrivlet::Attributes;
using scrivlet::EditorState;
using scrivlet::Json;
using scrivlet::Node;
using scrivlet::NodeList;
using scrivlet::NodePtr;
using scrivlet::TableBlockKeys;
using scrivlet::TableCellBlockKeys;
using Kind = DataGridSort::Entry::Kind;

enum class Column { text, number, boolean, date };

// Any string other than the three named here, not just "text", counts as text, so an unknown type
// can still be sorted.
Column columnOf(const QString& type)
{
    if (type == u"number")
        return Column::number;
    if (type == u"bool")
        return Column::boolean;
    if (type == u"date")
        return Column::date;
    return Column::text;
}

// Applied without moving the selection, then kept on its content or an existing position:
// these edits insert, remove and replace cells and blocks around it.
void applyKeepingSelection(EditorState& state, scrivlet::Transaction& transaction,
                           scrivlet::SelectionKeeper& keeper)
{
    if (transaction.operations().empty())
        return;
    state.apply(transaction, {}, false, false);
    keeper.restoreOrKeepInDocument();
}

int rowOf(const Node& table, const Node& cell)
{
    // A cell without a usable row counts as row 0, the header.
    return cellRowIn(table, cell).value_or(0);
}

Json textTypes(const std::vector<QString>& types)
{
    Json list = Json::array();
    for (const auto& type : types)
        list.push_back(type.toStdString());
    return list;
}

// Orders by high, and by low only on a tie. This is the exact order of the numbers, because
// rounding to the nearest double never swaps two integers; it can only make them equal. Two NaN
// compare as equal.
int compareValues(const DataGridSort::Entry& a, const DataGridSort::Entry& b)
{
    if (a.nan || b.nan)
        return int(a.nan) - int(b.nan); // NaN after every other number
    if (a.high != b.high)
        return a.high < b.high ? -1 : 1;
    return a.low < b.low ? -1 : a.low > b.low ? 1 : 0;
}

// An integer as its nearest double and the exact remainder, so that integers and doubles
// compare by value without a conversion that rounds.
std::pair<double, double> exactPair(const DataGridNumber& number)
{
    if (const auto* d = std::get_if<double>(&number))
        return {*d, 0};
    const qint64 i = std::get<qint64>(number);
    const double high = double(i);
    // The subtraction needs 128 bits because high can lie outside qint64: the largest qint64
    // rounds up to 2^63, which leaves a low of −1. For 9007199254740993 the pair is
    // (9007199254740992, 1), so it sorts after 9007199254740992, whose low is 0.
    return {high, double(static_cast<__int128>(i) - static_cast<__int128>(high))};
}

int compareEntries(const DataGridSort::Entry& a, const DataGridSort::Entry& b, Column column,
                   bool ascending)
{
    int result = 0;
    switch (column) {
    case Column::number:
    case Column::date: {
        const bool aBad = a.kind == Kind::unparsable;
        const bool bBad = b.kind == Kind::unparsable;
        // Returns before the direction is applied at the end; a negated result would put these
        // keys first in a descending sort.
        if (aBad || bBad)
            return int(aBad) - int(bBad); // last in both directions
        const bool aBlank = a.kind == Kind::blank;
        const bool bBlank = b.kind == Kind::blank;
        // A blank sorts before the values: with a blank and b not, the result is 0 − 1 = −1. A
        // descending sort negates this and puts blanks after the values.
        result = aBlank || bBlank ? int(bBlank) - int(aBlank) : compareValues(a, b);
        break;
    }
    case Column::boolean:
        result = int(a.checked) - int(b.checked);
        break;
    case Column::text: {
        const bool aEmpty = a.folded.isEmpty();
        const bool bEmpty = b.folded.isEmpty();
        result = aEmpty || bEmpty ? int(bEmpty) - int(aEmpty) : a.folded.compare(b.folded);
        break;
    }
    }
    // Reduced to −1, 0 or 1, as QString::compare() may return other magnitudes.
    result = result < 0 ? -1 : result > 0 ? 1 : 0;
    return ascending ? result : -result;
}

} // namespace

// Puts a new blank header row on top, so the old first row becomes data: a table of 3 rows gets 4,
// and a cell at row 2 moves to row 3. Each column starts as text, which leaves the content of the
// cells alone.
void convertTableToDataGrid(EditorState& editorState, const NodePtr& table)
{
    if (!table || !scrivlet::isInDocument(*table, editorState) || tableNodeIsDataGrid(*table))
        return;
    const int cols = tableColsLen(*table).value_or(0);
    const int rows = tableRowsLen(*table).value_or(0);
    // One more row must still be a valid table.
    if (rows >= maxTableSize)
        return;
    const double width = tableColDefaultWidth(*table);
    scrivlet::SelectionKeeper keeper(editorState);
    scrivlet::Transaction t = editorState.transaction();
    for (const auto& cell : table->children())
        t.updateNode(cell, Attributes{{TableCellBlockKeys::rowPosition, rowOf(*table, *cell) + 1}});
    NodeList header;
    header.reserve(std::size_t(cols));
    for (int c = 0; c < cols; ++c) {
        const NodePtr old = tableCellAt(*table, c, 0);
        // The header cell takes over the width of the cell that was on top of its column, or the
        // table's default width if that cell is missing or has none.
        const double w = old ? cellWidthAttribute(*old).value_or(width) : width;
        header.push_back(Node::create(QString(scrivlet::BlockTypes::tableCell),
                                      Attributes{{TableCellBlockKeys::colPosition, c},
                                                 {TableCellBlockKeys::rowPosition, 0},
                                                 {TableCellBlockKeys::width, w}},
                                      NodeList{scrivlet::paragraphNode()}));
    }
    t.insertNodes(table->path().child(0), header, false);
    t.updateNode(
        table,
        Attributes{{TableBlockKeys::rowsLen, rows + 1},
                   {VarnelTableKeys::isDataGrid, true},
                   {VarnelTableKeys::columnTypes,
                    textTypes(std::vector<QString>(std::size_t(cols), QStringLiteral("text")))}});
    applyKeepingSelection(editorState, t, keeper);
}

void convertDataGridToTable(EditorState& editorState, const NodePtr& table)
{
    if (!table || !scrivlet::isInDocument(*table, editorState) || !tableNodeIsDataGrid(*table))
        return;
    const int cols = tableColsLen(*table).value_or(0);
    const int rows = tableRowsLen(*table).value_or(0);
    const std::vector<QString> types = tableColumnTypes(*table);
    const NodeList& children = table->children();
    // The header is dropped only if all its cells are blank and a row remains below it; one with
    // text stays as the table's first row. A grid of a single row keeps it, since the table would
    // otherwise have none.
    const bool headerBlank =
        rows >= 2 && std::all_of(children.begin(), children.end(), [&](const NodePtr& cell) {
            return rowOf(*table, *cell) != 0 || isBlankCellText(cellPlainText(*cell));
        });
    scrivlet::SelectionKeeper keeper(editorState);
    scrivlet::Transaction t = editorState.transaction();
    NodeList header;
    for (const auto& cell : children) {
        const int row = rowOf(*table, *cell);
        if (row == 0) {
            if (headerBlank)
                header.push_back(cell);
            continue;
        }
        if (headerBlank)
            t.updateNode(cell, Attributes{{TableCellBlockKeys::rowPosition, row - 1}});
        const int col = cellColPosition(*cell, cols).value_or(0);
        // Cells of a bool column are normalized now, while the column types are still known; the
        // update below clears them. The size check covers a type list shorter than the column
        // count.
        if (col < int(types.size()) && types[std::size_t(col)] == u"bool")
            normalizeBoolCell(t, cell);
    }
    for (const auto& cell : header)
        t.deleteNode(cell);
    Attributes update{{VarnelTableKeys::isDataGrid, nullptr},
                      {VarnelTableKeys::columnTypes, nullptr},
                      {VarnelTableKeys::sortColumn, nullptr},
                      {VarnelTableKeys::sortAscending, nullptr}};
    if (headerBlank)
        update.set(TableBlockKeys::rowsLen, rows - 1);
    t.updateNode(table, update);
    applyKeepingSelection(editorState, t, keeper);
}

void setDataGridColumnType(EditorState& editorState, const scrivlet::Path& tablePath, int column,
                           const QString& type)
{
    const NodePtr table = editorState.getNodeAtPath(tablePath);
    if (!table || !tableNodeIsDataGrid(*table))
        return;
    const int cols = tableColsLen(*table).value_or(0);
    if (column < 0 || column >= cols)
        return;
    std::vector<QString> types = tableColumnTypes(*table);
    if (types[std::size_t(column)] == type)
        return;
    types[std::size_t(column)] = type;
    scrivlet::SelectionKeeper keeper(editorState);
    scrivlet::Transaction t = editorState.transaction();
    t.updateNode(table, Attributes{{VarnelTableKeys::columnTypes, textTypes(types)}});
    const Column kind = columnOf(type);
    // Text accepts any content, so only the other types go through the cells. The header cell is
    // skipped because it is not one of the column's values.
    if (kind != Column::text) {
        for (const auto& cell : table->children()) {
            if (cellColPosition(*cell, cols) != column || rowOf(*table, *cell) == 0)
                continue;
            if (kind == Column::boolean)
                normalizeBoolCell(t, cell);
            else
                normalizeTypedCellValue(t, cell, type);
        }
    }
    applyKeepingSelection(editorState, t, keeper);
}

namespace {

// Fills the fields that compareEntries() reads for this column type and leaves the others at their
// defaults, so entries may only be compared under the type they were made for.
DataGridSort::Entry entryOf(const QString& key, int row, Column column)
{
    DataGridSort::Entry e;
    e.row = row;
    if (column == Column::boolean) {
        e.checked = isCheckedCellText(key);
        return e;
    }
    if (column == Column::text) {
        e.folded = trimmedCellText(key).toLower();
        return e;
    }
    const QStringView trimmed = trimmedCellView(key);
    if (trimmed.isEmpty())
        return e;
    if (column == Column::number) {
        const auto number = parseDataGridNumber(trimmed);
        e.kind = number ? Kind::value : Kind::unparsable;
        if (number) {
            std::tie(e.high, e.low) = exactPair(*number);
            // NaN is flagged because it compares false with everything, itself included, which
            // would give a sort an inconsistent order.
            e.nan = std::isnan(e.high);
        }
    } else {
        const auto date = parseDataGridDate(trimmedCellText(key));
        e.kind = date ? Kind::value : Kind::unparsable;
        // A Julian day is a whole number that a double holds exactly, so high alone carries the
        // date.
        if (date)
            e.high = double(date->toJulianDay());
    }
    return e;
}

} // namespace

DataGridSort::Entry DataGridSort::entry(const QString& key, int row, const QString& columnType)
{
    return entryOf(key, row, columnOf(columnType));
}

int DataGridSort::compare(const Entry& a, const Entry& b, const QString& columnType, bool ascending)
{
    return compareEntries(a, b, columnOf(columnType), ascending);
}

namespace {

// A number or date key reduced to what its order reads: the class as a rank that already
// holds the direction (the order `compareEntries` gives), and the value pair. Sorting these
// small records instead of whole entries keeps the sort about as cheap as one of plain doubles.
struct OrderKey {
    double high = 0;
    double low = 0;
    quint32 index = 0;
    quint8 rank = 0;
};
// The rank of ordinary numbers and dates in both directions, and the only one within which high
// and low are compared.
constexpr quint8 valueRank = 1;

OrderKey orderKey(const DataGridSort::Entry& e, quint32 index, bool ascending)
{
    // Ascending: blanks, values, NaN, unparsable. Descending: NaN, values (largest first),
    // blanks, unparsable. Unparsable keys come last either way.
    quint8 rank = 3;
    if (e.kind == Kind::blank)
        rank = ascending ? 0 : 2;
    else if (e.kind == Kind::value)
        rank = e.nan ? (ascending ? 2 : 0) : valueRank;
    return {e.high, e.low, index, rank};
}

// The indexes of entries that each hold one double (no NaN), in the stable order of the values:
// a radix sort of keys whose order as unsigned integers is the order of the values, a byte per
// pass from the lowest. Each pass keeps the order of equal bytes, so equal values keep their
// row order in both directions; −0 is taken as +0, which it equals.
std::vector<quint32> radixOrder(const std::vector<DataGridSort::Entry>& entries, bool ascending)
{
    constexpr quint64 signBit = quint64(1) << 63;
    const std::size_t n = entries.size();
    std::vector<std::pair<quint64, quint32>> keys(n);
    std::vector<std::pair<quint64, quint32>> next(n);
    std::array<std::array<quint32, 256>, 8> counts{};
    for (std::size_t i = 0; i < n; ++i) {
        const double value = entries[i].high == 0 ? 0.0 : entries[i].high;
        quint64 key = std::bit_cast<quint64>(value);
        // As raw bits, negative doubles lie above the positive ones and run backwards. Flipping
        // all bits of the negatives and setting the sign bit of the others corrects both: −2, −1
        // and 1 become keys that start with 0x3FFF, 0x400F and 0xBFF0, in rising order.
        key = key & signBit ? ~key : key | signBit;
        // Flipping the keys, not the finished list, reverses the values while equal ones still
        // stay in row order.
        if (!ascending)
            key = ~key;
        keys[i] = {key, quint32(i)};
        // One read counts the bytes for all eight passes, since reordering the keys doesn't change
        // how often a byte occurs.
        for (std::size_t pass = 0; pass < 8; ++pass)
            ++counts[pass][(key >> (8 * pass)) & 0xff];
    }
    for (std::size_t pass = 0; pass < 8 && n > 0; ++pass) {
        auto& count = counts[pass];
        const int shift = int(8 * pass);
        // Every key with the same byte here: this pass would change nothing.
        if (count[(keys[0].first >> shift) & 0xff] == n)
            continue;
        // Turns each count into the first slot for its byte: counts of 2, 0, 3 become starts of 0,
        // 2, 2. The loop below then advances a slot with each key it writes there.
        quint32 offset = 0;
        for (auto& c : count)
            offset += std::exchange(c, offset);
        for (const auto& key : keys)
            next[count[(key.first >> shift) & 0xff]++] = key;
        keys.swap(next);
    }
    std::vector<quint32> indexes;
    indexes.reserve(n);
    for (const auto& key : keys)
        indexes.push_back(key.second);
    return indexes;
}

// The entries' indexes in their stable order by `compareEntries`.
std::vector<quint32> sortedIndexes(const std::vector<DataGridSort::Entry>& entries, Column kind,
                                   bool ascending)
{
    std::vector<quint32> indexes;
    indexes.reserve(entries.size());
    if (kind != Column::number && kind != Column::date) {
        for (std::size_t i = 0; i < entries.size(); ++i)
            indexes.push_back(quint32(i));
        // Text and bool keys go through the full comparison; the stable sort leaves tied rows in
        // their present order.
        std::stable_sort(indexes.begin(), indexes.end(),
                         [&entries, kind, ascending](quint32 a, quint32 b) {
                             return compareEntries(entries[a], entries[b], kind, ascending) < 0;
                         });
        return indexes;
    }
    // Every key a number that is one double (no blank, NaN, unparsable key or integer beyond
    // the doubles), or every key a date: the order is that of the doubles alone.
    const bool plainDoubles = std::all_of(entries.begin(), entries.end(), [](const auto& e) {
        // A single blank, NaN or unparsable key, or an integer with a remainder such as
        // 9007199254740993, sends the whole column to the OrderKey sort. An empty list passes, and
        // radixOrder() returns it empty.
        return e.kind == Kind::value && !e.nan && e.low == 0;
    });
    if (plainDoubles)
        return radixOrder(entries, ascending);
    std::vector<OrderKey> keys;
    keys.reserve(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i)
        keys.push_back(orderKey(entries[i], quint32(i), ascending));
    std::stable_sort(keys.begin(), keys.end(), [ascending](const OrderKey& a, const OrderKey& b) {
        // The ranks already hold the direction, so they are compared the same way in both; only
        // the value pair below turns round.
        if (a.rank != b.rank)
            return a.rank < b.rank;
        // Two blanks, two NaN or two unparsable keys are ties and keep their row order.
        if (a.rank != valueRank)
            return false;
        if (a.high != b.high)
            return ascending ? a.high < b.high : a.high > b.high;
        return ascending ? a.low < b.low : a.low > b.low;
    });
    for (const OrderKey& key : keys)
        indexes.push_back(key.index);
    return indexes;
}

} // namespace

void DataGridSort::sortEntries(std::vector<Entry>& entries, const QString& columnType,
                               bool ascending)
{
    const std::vector<quint32> indexes = sortedIndexes(entries, columnOf(columnType), ascending);
    std::vector<Entry> sorted;
    sorted.reserve(entries.size());
    for (const quint32 index : indexes)
        sorted.push_back(std::move(entries[index]));
    entries = std::move(sorted);
}

NodePtr DataGridSort::cellAt(const Node& table, int column, int row)
{
    return tableCellAt(table, column, row);
}

// Returns the present row numbers in their new order, without the header: the first element is the
// row that moves to row 1. With 10, a blank and 2 in rows 1 to 3 of a number column, ascending
// gives 2, 3, 1 and descending gives 1, 3, 2.
std::vector<int> DataGridSort::order(const Node& table, int column, bool ascending)
{
    const int cols = tableColsLen(table).value_or(0);
    const int rows = tableRowsLen(table).value_or(0);
    const Column type = columnOf(dataGridColumnTypeAt(table, column));
    // Every data row's entry in one pass over the children, from the first child at the row's
    // place in the column (the cell cellAt finds); a row without one reads as an empty cell.
    // Entry i is row i + 1.
    const std::size_t dataRows = std::size_t(std::max(rows - 1, 0));
    std::vector<Entry> entries(dataRows);
    std::vector<bool> read(dataRows, false);
    // Scratch space lent to cellPlainTextRef(); entryOf() has finished with the text before the
    // next cell reuses it.
    QString joined;
    for (const auto& child : table.children()) {
        const auto [col, row] = cellPositions(*child, cols, rows);
        if (col < 0 || col != column || row < 1 || read[std::size_t(row - 1)])
            continue;
        read[std::size_t(row - 1)] = true;
        entries[std::size_t(row - 1)] = entryOf(cellPlainTextRef(*child, joined), row, type);
    }
    for (std::size_t i = 0; i < dataRows; ++i) {
        if (!read[i])
            entries[i] = entryOf(QString(), int(i) + 1, type);
    }
    std::vector<int> sorted;
    sorted.reserve(dataRows);
    for (const quint32 index : sortedIndexes(entries, type, ascending))
        sorted.push_back(int(index) + 1);
    return sorted;
}

void sortDataGridRowsByColumn(EditorState& editorState, const scrivlet::Path& tablePath, int column,
                              bool ascending)
{
    const NodePtr table = editorState.getNodeAtPath(tablePath);
    if (!table || !tableNodeIsDataGrid(*table))
        return;
    const int rows = tableRowsLen(*table).value_or(0);
    const std::vector<int> sorted = DataGridSort::order(*table, column, ascending);
    // The inverse of the order: newRow[old] is where a row goes, so an order of 2, 3, 1 gives 0,
    // 3, 1, 2. It starts with each row at its own place because the header is not in the order and
    // must stay at 0.
    std::vector<int> newRow(std::size_t(std::max(rows, 0)));
    for (std::size_t i = 0; i < newRow.size(); ++i)
        newRow[i] = int(i);
    for (std::size_t i = 0; i < sorted.size(); ++i)
        newRow[std::size_t(sorted[i])] = int(i) + 1;

    scrivlet::SelectionKeeper keeper(editorState);
    scrivlet::Transaction t = editorState.transaction();
    // Recorded even when no row has to move, so the grid still takes on the new sort column and
    // direction.
    t.updateNode(table, Attributes{{VarnelTableKeys::sortColumn, column},
                                   {VarnelTableKeys::sortAscending, ascending}});
    // One map per new row, shared by the row's cells.
    std::vector<std::shared_ptr<const Attributes>> toRow(newRow.size());
    CellUpdates moves;
    for (const auto& cell : table->children()) {
        const auto row = cellRowPosition(*cell, rows);
        // Passes over cells without a usable row, the header, and rows that keep their place, so
        // only cells that really move are updated.
        if (!row || *row < 1 || newRow[std::size_t(*row)] == *row)
            continue;
        auto& update = toRow[std::size_t(*row)];
        if (!update)
            update = std::make_shared<const Attributes>(
                Attributes{{TableCellBlockKeys::rowPosition, newRow[std::size_t(*row)]}});
        moves.insert(cell.get(), update);
    }
    if (!moves.isEmpty())
        recordRowMajorOrder(t, table, moves);
    applyKeepingSelection(editorState, t, keeper);
}

} // namespace varnel
