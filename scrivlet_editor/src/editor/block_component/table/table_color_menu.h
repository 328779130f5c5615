#pragma once

#include "list_and_overlay/overlay_utils.h"

#include <QString>
#include <functional>
#include <optional>

class QWidget;

namespace scrivlet {

class EditorState;

// The colour menu of a table handle: the colour picker titled "Highlight Color" with the
// highlight options, `current` marked, in a full-window popup at `position`. A chosen colour
// text goes to `onSubmit`, then the popup closes; a press outside closes it without a change.
// It belongs to the editor of `editorState`.
FullScreenOverlayEntry showTableColorMenu(QWidget* anchor, EditorState& editorState,
                                          const OverlayPosition& position,
                                          const std::optional<QString>& current,
                                          std::function<void(const QString&)> onSubmit);

} // namespace scrivlet
