#pragma once

#include "scrivlet/core/document.h"
#include "scrivlet/core/node.h"
#include "scrivlet/core/selection.h"

#include <QString>

#include <optional>
#include <string>
#include <vector>

namespace varnel {

// How the application's "table" and "table/cell" nodes are read. Every number comes through
// the checked attribute reader, so a stored document can hold anything there without a view
// overflowing a size or a position.

struct VarnelTableKeys {
    static inline const std::string align = "align";
    static inline const std::string isDataGrid = "isDataGrid";
    static inline const std::string columnTypes = "columnTypes";
    static inline const std::string sortColumn = "sortColumn";
    static inline const std::string sortAscending = "sortAscending";
};

/// The largest "colsLen" and "rowsLen" a table may have.
inline constexpr int maxTableSize = 10000;
/// The width a column takes when its row-0 cell has none and the table gives no default.
inline constexpr double defaultColumnWidth = 160;

/// "colsLen" ("rowsLen") truncated; none unless finite and 1 to maxTableSize.
[[nodiscard]] std::optional<int> tableColsLen(const scrivlet::Node& table);
[[nodiscard]] std::optional<int> tableRowsLen(const scrivlet::Node& table);
/// "colDefaultWidth", 160 when absent or unusable.
[[nodiscard]] double tableColDefaultWidth(const scrivlet::Node& table);
/// A cell's "colPosition" ("rowPosition") truncated; none when absent, not finite or outside
/// 0 to size − 1.
[[nodiscard]] std::optional<int> cellColPosition(const scrivlet::Node& cell, int colsLen);
[[nodiscard]] std::optional<int> cellRowPosition(const scrivlet::Node& cell, int rowsLen);
/// Both in one pass over the cell's attributes, for walks over every cell of a large table;
/// −1 where the other reader gives none.
struct CellPositions {
    int col = -1;
    int row = -1;
};
[[nodiscard]] CellPositions cellPositions(const scrivlet::Node& cell, int colsLen, int rowsLen);
/// A cell's "rowPosition" ("colPosition") as the row and column operations read it: 0 when
/// absent or unusable.
[[nodiscard]] int cellRowOrZero(const scrivlet::Node& cell);
[[nodiscard]] int cellColOrZero(const scrivlet::Node& cell);
/// The positions of a cell of `table`, read against its own sizes.
[[nodiscard]] std::optional<int> cellColIn(const scrivlet::Node& table, const scrivlet::Node& cell);
[[nodiscard]] std::optional<int> cellRowIn(const scrivlet::Node& table, const scrivlet::Node& cell);
/// A cell's "width" in logical pixels; none when absent or unusable.
[[nodiscard]] std::optional<double> cellWidthAttribute(const scrivlet::Node& cell);

/// The table rule: attributes, "colsLen" and "rowsLen" of 1 to maxTableSize, at least one child
/// and exactly colsLen × rowsLen of them.
[[nodiscard]] bool isValidVarnelTable(const scrivlet::Node& table);
/// The cell rule: attributes holding both "rowPosition" and "colPosition" (a null counts).
[[nodiscard]] bool isValidVarnelTableCell(const scrivlet::Node& cell);

/// The first child at (col, row), or null.
[[nodiscard]] scrivlet::NodePtr tableCellAt(const scrivlet::Node& table, int col, int row);
/// The children of a column (row), in children order.
[[nodiscard]] scrivlet::NodeList tableCellsInColumn(const scrivlet::Node& table, int col);
[[nodiscard]] scrivlet::NodeList tableCellsInRow(const scrivlet::Node& table, int row);
/// The type of each of the colsLen columns ("text" where "columnTypes" has none).
[[nodiscard]] std::vector<QString> tableColumnTypes(const scrivlet::Node& table);
/// The shown width of each column: its row-0 cell's "width", else the table's default.
[[nodiscard]] std::vector<double> loadColumnWidths(const scrivlet::Node& table);

/// Where index `j` goes when the row or column at `from` moves to `to`: `to` for `from`
/// itself, one up or down for the indices between, the same for the others.
[[nodiscard]] int movedIndex(int j, int from, int to);

/// A height brought up to whole device pixels: ceil(height × ratio) ÷ ratio. A height that is
/// already whole in device pixels (up to rounding noise) stays as it is.
[[nodiscard]] double pixelSnapHeight(double height, double devicePixelRatio);

/// What the editor selection makes of a table view: the active cell, or whether the table as a
/// whole is selected.
struct TableSelectionState {
    int col = -1;
    int row = -1;
    bool tableSelected = false;
    bool operator==(const TableSelectionState&) const = default;
};
/// Only the selection's start counts: a selection that starts in a cell makes it active
/// wherever it ends; one that starts at the table's level or above selects the table when the
/// table lies within it.
[[nodiscard]] TableSelectionState
tableSelectionState(const scrivlet::Document& document, const scrivlet::Path& tablePath,
                    const std::optional<scrivlet::Selection>& selection);

} // namespace varnel
