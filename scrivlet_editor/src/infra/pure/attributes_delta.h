#pragma once

#include "scrivlet/core/delta.h"

#include <Qt>
#include <functional>

namespace scrivlet {

// Whether every insert has attributes and passes `test` (true for a
// delta without inserts).
[[nodiscard]] bool everyAttributes(const Delta& delta,
                                   const std::function<bool(const Attributes&)>& test);

// The text alignment of a block alignment: centre stays centre, centre-right gives right, else
// left.
[[nodiscard]] Qt::Alignment toTextAlign(Qt::Alignment alignment);

} // namespace scrivlet
