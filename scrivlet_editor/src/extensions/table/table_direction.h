#pragma once

#include <QString>

namespace scrivlet {

// Whether a table action or handle works on a row or on a column.
enum class TableDirection { row, col };

// "TableDirection.row" or "TableDirection.col".
[[nodiscard]] QString toString(TableDirection direction);

} // namespace scrivlet
