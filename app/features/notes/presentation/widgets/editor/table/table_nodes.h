#pragma once

#include "core/node.h"

namespace varnel {

// The new tables the note inserts: from the slash menu, the insert-table key and the "==="
// trigger.

// A "table" of `colsLen` × `rowsLen` cells in row-major order, each holding one empty paragraph,
// with the default sizes stored as reals (160.0, 40.0, 40.0, 2.0) as the note's tables keep them.
[[nodiscard]] scrivlet::NodePtr newTableNode(int colsLen, int rowsLen);
// A 3 × 3 table of empty paragraphs.
[[nodiscard]] scrivlet::NodePtr _buildDefaultTableNode();
// A 3 × 4 data grid of text columns; row 0 is its header row.
[[nodiscard]] scrivlet::NodePtr _buildDefaultDataGridNode();

} // namespace varnel
