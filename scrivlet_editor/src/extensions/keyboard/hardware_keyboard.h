#pragma once

#include <functional>

namespace scrivlet {

// Whether Shift is held right now, as the widget library reports it. Without a source installed,
// never.
[[nodiscard]] bool isShiftHeld();
// Null restores "never".
void setShiftHeldSource(std::function<bool()> source);

} // namespace scrivlet
