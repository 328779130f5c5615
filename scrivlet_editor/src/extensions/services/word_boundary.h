#pragma once

#include <QString>
#include <utility>

namespace scrivlet {

// The word, space run or punctuation segment of `text` that holds the character at `offset`
// (the last one at the end of the text), as [start, end) in UTF-16 units, by the Unicode word
// rules. An empty text gives (0, 0).
[[nodiscard]] std::pair<int, int> wordBoundaryAt(const QString& text, int offset);

} // namespace scrivlet
