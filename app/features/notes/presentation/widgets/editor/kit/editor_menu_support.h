#pragma once

#include "list_and_overlay/overlay_host.h"

#include <QPointF>

class QWidget;

namespace varnel {

/// Raises the editor's keep-focus counter for as long as it lives, so that a menu opened over
/// the editor lowers it exactly once however it ends (chosen, dismissed or failed).
class KeepEditorFocusScope
{
public:
    KeepEditorFocusScope();
    ~KeepEditorFocusScope();
    KeepEditorFocusScope(const KeepEditorFocusScope&) = delete;
    KeepEditorFocusScope& operator=(const KeepEditorFocusScope&) = delete;
};

/// A 1 × 1 anchor centred on a global point, relative to the overlay of `context`'s window:
/// where the editor's menus open at a tap.
[[nodiscard]] scrivlet::RelativeRect menuAnchorAt(QWidget* context, const QPointF& globalPos);
/// A zero-height anchor along a line `gap` below `button`'s bottom edge, as wide as the button,
/// relative to the overlay of its window: a menu opened at it drops from under the button.
[[nodiscard]] scrivlet::RelativeRect menuAnchorBelow(QWidget* button, qreal gap = 0);

} // namespace varnel
