#pragma once

#include "scrivlet/core/node.h"

namespace scrivlet {

// The number of "numbered_list" ancestors.
[[nodiscard]] int indexInRootLevel(const Node& node);
// The display number: the run's first "number" (1 when none) plus the item's place in the run.
[[nodiscard]] int indexInSameLevel(const Node& node);
// Bijective base 26 in lower-case letters: 1 "a", 26 "z", 27 "aa"; empty for 0 or less.
[[nodiscard]] QString latinNumber(int value);
// Upper-case Roman numerals for 1 to 3999; other values in decimal digits.
[[nodiscard]] QString romanNumber(int value);
// The marker text: the number in the depth's style (digits, letters, Roman) and ".".
[[nodiscard]] QString levelString(const Node& node);

} // namespace scrivlet
