#pragma once

#include <QString>

namespace scrivlet {

// How a selection is shown and treated: a caret or text range, or whole blocks.
enum class SelectionType { inline_, block };

// Why the selection last changed.
enum class SelectionUpdateReason { uiEvent, transaction, selectAll, searchHighlight };

// "SelectionType.inline", "SelectionUpdateReason.uiEvent", ...
[[nodiscard]] QString toString(SelectionType type);
[[nodiscard]] QString toString(SelectionUpdateReason reason);

} // namespace scrivlet
