#pragma once

#include <QStringView>

namespace scrivlet {

// How many characters `a` and `b` share from their starts. Compared in blocks, so that a long
// text that changed near its end costs no more than a copy of it.
[[nodiscard]] qsizetype commonPrefixLength(QStringView a, QStringView b);

// How many characters `a` and `b` share at their ends, at most `limit`.
[[nodiscard]] qsizetype commonSuffixLength(QStringView a, QStringView b, qsizetype limit);

} // namespace scrivlet
