#pragma once

#include "scrivlet/core/json.h"

#include <QtGlobal>
#include <optional>

namespace scrivlet {

// The one checked reader for numbers held in block and text attributes. Documents arrive from
// files, sync and paste, so a stored number may be huge, fractional, a 64-bit integer or not a
// number at all; every reader below answers nothing rather than a value that would overflow a
// cast or a layout size.

// A JSON number (integer or real) that is finite; nothing for absent, null or other types.
[[nodiscard]] std::optional<double> finiteNumber(const Json* value);
// A finite number within [min, max].
[[nodiscard]] std::optional<double> numberInRange(const Json* value, double min, double max);
// A number truncated toward zero, within [min, max] after the truncation.
[[nodiscard]] std::optional<qint64> wholeNumber(const Json* value, qint64 min, qint64 max);
[[nodiscard]] std::optional<int> wholeNumber(const Json* value, int min, int max);
// A number whose value is whole (an integer, or a real without a fraction), within [min, max].
[[nodiscard]] std::optional<qint64> integralNumber(const Json* value, qint64 min, qint64 max);
// A finite number, or text that reads as one (" 12.5 "), within [min, max].
[[nodiscard]] std::optional<double> numberOrNumberText(const Json* value, double min, double max);

} // namespace scrivlet
