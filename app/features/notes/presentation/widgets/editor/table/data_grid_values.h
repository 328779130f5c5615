#pragma once

#include "scrivlet/core/node.h"

#include <QDate>
#include <QString>

#include <optional>
#include <variant>

namespace scrivlet {
class Transaction;
}

namespace varnel {

// The value forms of a data grid's typed columns. A cell always holds plain text; these read it
// as a number or a date, show it under the formatting locale and give the canonical text that
// is stored. Pure functions of their arguments and the formatting locale.

/// A number read from a cell: a 64-bit integer or a double, whichever the text spelled.
using DataGridNumber = std::variant<qint64, double>;

/// The number the text spells by the plain grammar (decimal integer with an optional sign,
/// "0x" and hexadecimal digits, a decimal floating-point literal, "NaN" or "Infinity"), else by
/// the locale's separators; nothing for anything else.
[[nodiscard]] std::optional<DataGridNumber> parseDataGridNumber(QStringView text);
/// The display text under the formatting locale.
[[nodiscard]] QString formatDataGridNumber(const DataGridNumber& number);
/// The stored text: plain integer digits, or the shortest text that reads back as the same
/// double (plain decimals from 1e-6 on, exponent form below).
[[nodiscard]] QString canonicalDataGridNumberText(const DataGridNumber& number);
/// Numeric order, integers and doubles by value; NaN after every other number and equal to
/// another NaN. Negative, zero or positive.
[[nodiscard]] int compareDataGridNumbers(const DataGridNumber& a, const DataGridNumber& b);

/// "yyyy-M-d" in ASCII digits, else three digit runs in the order of the locale's short date
/// pattern; nothing when no such day exists (years 1 to 9999, taken as written).
[[nodiscard]] std::optional<QDate> parseDataGridDate(const QString& text);
[[nodiscard]] std::optional<QDate> parseLocaleNumericDate(const QString& text);
[[nodiscard]] std::optional<QDate> validCalendarDate(qint64 year, qint64 month, qint64 day);
/// The date in the locale's short numeric pattern and digit shapes.
[[nodiscard]] QString formatDataGridDate(const QDate& date);
/// "yyyy-MM-dd" in the digits 0 to 9.
[[nodiscard]] QString canonicalDataGridDateText(const QDate& date);

/// Rewrites a number or date cell of one text block to its canonical text; true when it added
/// the update. Cells of several blocks, blank or unparsable ones are left as they are.
bool normalizeTypedCellValue(scrivlet::Transaction& transaction, const scrivlet::NodePtr& cell,
                             const QString& columnType);
/// Makes a checkbox cell one block holding "1" or "0".
void normalizeBoolCell(scrivlet::Transaction& transaction, const scrivlet::NodePtr& cell);
/// Makes a checkbox cell one block holding "0" when it was checked, else "1"; nothing for a
/// cell without blocks.
void toggleBoolCellValue(scrivlet::Transaction& transaction, const scrivlet::NodePtr& cell);

} // namespace varnel
