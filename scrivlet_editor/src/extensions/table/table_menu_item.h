#pragma once

#include "extensions/slash/selection_menu_item.h"

namespace scrivlet {

// The slash menu's "Table" entry (keyword "table"): a 2 × 2 table of empty paragraphs after the
// caret's block, in its place when the block is empty, with the caret in the first cell.
[[nodiscard]] const SelectionMenuItem& tableMenuItem();

} // namespace scrivlet
