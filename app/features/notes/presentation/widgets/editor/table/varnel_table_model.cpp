/*
 * Reads sizes, positions and widths from the JSON attributes of table nodes and their cells, and
 * answers questions about the grid from them. These numbers pass a range check first, so a bad one
 * comes out as none, −1, 0 or a default instead of an index outside the grid. The look-ups by row
 * or column, the column widths and the selection state first read the table's own colsLen and
 * rowsLen, then check a cell's stored position against them. Nothing here changes a node or keeps
 * state between calls.
 */
#include "features/notes/presentation/widgets/editor/table/varnel_table_model.h"

#include "extensions/blocks/block_keys.h"
#include "features/notes/presentation/widgets/editor/table/data_grid_readers.h"

#include "extensions/table/table_keys.h"
#include "infra/pure/scrivlet_editor_log.h"
#include "scrivlet/core/attribute_numbers.h"

#include <cmath>
#include <string_view>

namespace varnel {

namespace {

using scrivlet::Node;
using scrivlet::NodeList;
using scrivlet::NodePtr;
using scrivlet::TableBlockKeys;
using scrivlet::TableCellBlockKeys;

// The keys of TableCellBlockKeys, known to the compiler for comparisons in place.
constexpr std::string_view colPositionKey = "colPosition";
// Both literals must equal the strings in TableCellBlockKeys: cellPositions compares with these,
// while position() looks up those, and the two readers would disagree if one changed alone.
constexpr std::string_view rowPositionKey = "rowPosition";

// Sizes beyond this would overflow a widget's geometry long before they made sense.
constexpr double maxWidth = 100000;

// A size that cannot be used gives none; callers turn that into 0 with value_or(0), which makes
// the table read as having no cells.
std::optional<int> tableSize(const Node& table, const std::string& key)
{
    return scrivlet::wholeNumber(table.attributesRef().find(key), 1, maxTableSize);
}

// The position a value gives in 0 to size − 1, or −1. Read as a plain int, not an optional: this
// runs for every cell of a table walk.
int positionWithin(const scrivlet::Json* value, int size)
{
    // A size of 0 comes from callers whose table has no usable colsLen or rowsLen. The guard also
    // keeps a negative size from becoming a huge number in the quint64 cast below.
    if (!value || size <= 0)
        return -1;
    // A stored position is a whole number: read it here, the other forms as whole numbers.
    if (value->is_number_unsigned()) {
        // Compared at 64 bits before narrowing: 4294967296 cast to int first would become 0 and
        // pass as a real position.
        const auto u = value->get<quint64>();
        return u < quint64(size) ? int(u) : -1;
    }
    // This test is also true for unsigned numbers, so the unsigned branch has to come first; only
    // signed values get here.
    if (value->is_number_integer()) {
        const auto i = value->get<qint64>();
        return i >= 0 && i < size ? int(i) : -1;
    }
    // Other forms take the slower reader, which truncates: 2.7 in a table of 3 gives position 2.
    return scrivlet::wholeNumber(value, 0, size - 1).value_or(-1);
}

std::optional<int> position(const Node& cell, const std::string& key, int size)
{
    // −1 can stand for none because it lies outside every valid range.
    const int p = positionWithin(cell.attributesRef().find(key), size);
    return p < 0 ? std::nullopt : std::optional<int>(p);
}

void logRefusal(const QString& message)
{
    scrivlet::ScrivletEditorLog::editor().debug(QStringLiteral("VarnelTableBlock: ") + message);
}

} // namespace

std::optional<int> tableColsLen(const Node& table)
{
    return tableSize(table, TableBlockKeys::colsLen);
}

std::optional<int> tableRowsLen(const Node& table)
{
    return tableSize(table, TableBlockKeys::rowsLen);
}

double tableColDefaultWidth(const Node& table)
{
    return scrivlet::numberInRange(table.attributesRef().find(TableBlockKeys::colDefaultWidth), 0,
                                   maxWidth)
        .value_or(defaultColumnWidth);
}

std::optional<int> cellColPosition(const Node& cell, int colsLen)
{
    return position(cell, TableCellBlockKeys::colPosition, colsLen);
}

std::optional<int> cellRowPosition(const Node& cell, int rowsLen)
{
    return position(cell, TableCellBlockKeys::rowPosition, rowsLen);
}

CellPositions cellPositions(const Node& cell, int colsLen, int rowsLen)
{
    // The attribute map is a JSON object whose entries are read in place, without a look-up
    // per key; a key appears in it at most once.
    const scrivlet::Json* col = nullptr;
    const scrivlet::Json* row = nullptr;
    const scrivlet::Json& map = cell.attributesRef().toJson();
    if (map.is_object()) {
        // Ends as soon as both keys are found. A key that is missing leaves its pointer null,
        // which positionWithin turns into −1.
        for (const auto& [key, value] : map.get_ref<const scrivlet::Json::object_t&>()) {
            if (!col && std::string_view(key) == colPositionKey)
                col = &value;
            else if (!row && std::string_view(key) == rowPositionKey)
                row = &value;
            if (col && row)
                break;
        }
    }
    return {positionWithin(col, colsLen), positionWithin(row, rowsLen)};
}

// No table is given, so the limit is maxTableSize and not the real row count: a stored row 500 in
// a table of 3 rows comes back as 500, not 0.
int cellRowOrZero(const Node& cell)
{
    return position(cell, TableCellBlockKeys::rowPosition, maxTableSize).value_or(0);
}

int cellColOrZero(const Node& cell)
{
    return position(cell, TableCellBlockKeys::colPosition, maxTableSize).value_or(0);
}

// With an unusable colsLen the size is 0, so no cell has a column.
std::optional<int> cellColIn(const Node& table, const Node& cell)
{
    return cellColPosition(cell, tableColsLen(table).value_or(0));
}

std::optional<int> cellRowIn(const Node& table, const Node& cell)
{
    return cellRowPosition(cell, tableRowsLen(table).value_or(0));
}

std::optional<double> cellWidthAttribute(const Node& cell)
{
    return scrivlet::numberInRange(cell.attributesRef().find(TableCellBlockKeys::width), 0,
                                   maxWidth);
}

bool isValidVarnelTable(const Node& table)
{
    const auto& attrs = table.attributesRef();
    if (attrs.isEmpty()) {
        logRefusal(QStringLiteral("node has no attributes"));
        return false;
    }
    const auto cols = tableColsLen(table);
    const auto rows = tableRowsLen(table);
    if (!cols || !rows) {
        logRefusal(
            QStringLiteral("colsLen or rowsLen is missing or not 1 to %1").arg(maxTableSize));
        return false;
    }
    const auto count = qint64(table.children().size());
    // Compares the number of children only: 3 × 2 needs 6. Positions are not looked at, so
    // tableCellAt can still return null for a table that passes.
    if (count == 0 || count != qint64(*cols) * *rows) {
        logRefusal(
            QStringLiteral("%1 children for %2 × %3 cells").arg(count).arg(*cols).arg(*rows));
        return false;
    }
    return true;
}

bool isValidVarnelTableCell(const Node& cell)
{
    const auto& attrs = cell.attributesRef();
    return !attrs.isEmpty() && attrs.contains(TableCellBlockKeys::rowPosition) &&
           attrs.contains(TableCellBlockKeys::colPosition);
}

NodePtr tableCellAt(const Node& table, int col, int row)
{
    const int cols = tableColsLen(table).value_or(0);
    const int rows = tableRowsLen(table).value_or(0);
    for (const auto& child : table.children()) {
        // An empty optional equals no int, so a cell without a usable position never matches, even
        // when −1 is asked for.
        if (cellColPosition(*child, cols) == col && cellRowPosition(*child, rows) == row)
            return child;
    }
    return nullptr;
}

NodeList tableCellsInColumn(const Node& table, int col)
{
    const int cols = tableColsLen(table).value_or(0);
    NodeList cells;
    for (const auto& child : table.children()) {
        // Only the column is checked: cells that share a position are all kept, and so is one with
        // an unusable row.
        if (cellColPosition(*child, cols) == col)
            cells.push_back(child);
    }
    return cells;
}

NodeList tableCellsInRow(const Node& table, int row)
{
    const int rows = tableRowsLen(table).value_or(0);
    NodeList cells;
    for (const auto& child : table.children()) {
        if (cellRowPosition(*child, rows) == row)
            cells.push_back(child);
    }
    return cells;
}

std::vector<QString> tableColumnTypes(const Node& table)
{
    const int cols = tableColsLen(table).value_or(0);
    std::vector<QString> types;
    types.reserve(std::size_t(cols));
    for (int c = 0; c < cols; ++c)
        types.push_back(dataGridColumnTypeAt(table, c));
    return types;
}

std::vector<double> loadColumnWidths(const Node& table)
{
    const int cols = tableColsLen(table).value_or(0);
    const double fallback = tableColDefaultWidth(table);
    std::vector<double> widths(std::size_t(cols), fallback);
    // One pass over the children: the first row-0 cell of each column decides.
    const int rows = tableRowsLen(table).value_or(0);
    std::vector<bool> seen(std::size_t(cols), false);
    for (const auto& child : table.children()) {
        const auto col = cellColPosition(*child, cols);
        // The order matters: the column must be known before it indexes `seen`. A cell with no
        // usable row compares unequal to 0 and is skipped too.
        if (!col || seen[std::size_t(*col)] || cellRowPosition(*child, rows) != 0)
            continue;
        // The first row-0 cell claims its column even without a usable width; a later duplicate
        // does not replace the fallback.
        seen[std::size_t(*col)] = true;
        widths[std::size_t(*col)] = cellWidthAttribute(*child).value_or(fallback);
    }
    return widths;
}

// Moving 1 to 3 sends 1 to 3, 2 to 1 and 3 to 2; moving 3 to 1 sends 3 to 1, 1 to 2 and 2 to 3.
// Indices outside that span stay.
int movedIndex(int j, int from, int to)
{
    if (j == from)
        return to;
    if (from < to && from < j && j <= to)
        return j - 1;
    if (to < from && to <= j && j < from)
        return j + 1;
    return j;
}

double pixelSnapHeight(double height, double devicePixelRatio)
{
    // Written as a negated comparison so that a NaN ratio is caught as well.
    if (!(devicePixelRatio > 0) || !std::isfinite(height))
        return height;
    // A product a hair above a whole number is rounding noise, not a fraction of a pixel: without
    // the tolerance a snapped 30.4 at 1.25 (38.000000000000004) would grow by a pixel each time.
    const double device = height * devicePixelRatio;
    // 30.1 at 1.25 is 37.625 device pixels, which goes up to 38 and back to 30.4.
    return std::ceil(device - 1e-7) / devicePixelRatio;
}

TableSelectionState tableSelectionState(const scrivlet::Document& document,
                                        const scrivlet::Path& tablePath,
                                        const std::optional<scrivlet::Selection>& selection)
{
    if (!selection)
        return {};
    const scrivlet::Path& start = selection->start.path;
    if (start.size() <= tablePath.size())
        return {.tableSelected = tablePath.inSelection(selection)};
    if (!tablePath.isAncestorOf(start))
        return {};
    // The path element just below the table picks the cell: for a table at {2} and a start at {2,
    // 5, 0} it is child 5.
    const NodePtr cell = document.nodeAtPath(tablePath.child(start[tablePath.size()]));
    if (!cell || cell->type() != scrivlet::BlockTypes::tableCell)
        return {};
    const NodePtr table = document.nodeAtPath(tablePath);
    // The result comes from the cell's stored position, not its child index; −1 marks a side that
    // cannot be read.
    return {.col = table ? cellColIn(*table, *cell).value_or(-1) : -1,
            .row = table ? cellRowIn(*table, *cell).value_or(-1) : -1};
}

} // namespace varnel
