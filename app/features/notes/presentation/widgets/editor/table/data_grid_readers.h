#pragma once

#include "core/theme/app_icon.h"
#include "scrivlet/core/node.h"

#include <QString>
#include <optional>

namespace varnel {

// Readers of a table's data-grid attributes and of its cells. They never fail and change
// nothing: a missing or malformed attribute reads as its default, so every caller (the table
// views, the Enter rules, the pane's arrow keys) sees one interpretation of a stored grid.

[[nodiscard]] bool tableNodeIsDataGrid(const scrivlet::Node& table);
// "text" when "columnTypes" is absent or the index is outside it.
[[nodiscard]] QString dataGridColumnTypeAt(const scrivlet::Node& table, qint64 column);
// "sortColumn" truncated to a whole number; nothing when absent or not a finite number.
[[nodiscard]] std::optional<qint64> dataGridSortColumn(const scrivlet::Node& table);
// False only when "sortAscending" is false.
[[nodiscard]] bool dataGridSortAscending(const scrivlet::Node& table);

// The plain texts of the cell's direct child blocks joined with line feeds.
[[nodiscard]] QString cellPlainText(const scrivlet::Node& cell);
// The same text without a copy where the cell holds one block: a reference to that block's own
// text (valid while the block is unchanged), else to `joined`, which then holds the text.
[[nodiscard]] const QString& cellPlainTextRef(const scrivlet::Node& cell, QString& joined);
// "1", "true", "yes" or "y", trimmed and in any case.
[[nodiscard]] bool isCheckedCellText(const QString& text);

// White space as the grid trims it: Unicode White_Space and U+FEFF.
[[nodiscard]] inline bool isCellWhiteSpace(QChar c)
{
    // QChar::isSpace is exactly Unicode's White_Space; the byte order mark counts as well.
    return c.isSpace() || c == QChar(0xFEFF);
}
[[nodiscard]] QString trimmedCellText(const QString& text);
[[nodiscard]] QStringView trimmedCellView(QStringView text);
// Nothing left after trimming.
[[nodiscard]] bool isBlankCellText(const QString& text);

// "Number", "Checkbox", "Date" and, for every other type, "Text".
[[nodiscard]] QString dataGridColumnTypeLabel(const QString& type);
[[nodiscard]] AppIcon dataGridColumnTypeIcon(const QString& type);

} // namespace varnel
