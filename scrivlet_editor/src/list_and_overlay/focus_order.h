#pragma once

#include <QList>

class QWidget;

namespace scrivlet {

/// The widgets under `root` that Tab stops at, in the order a reader meets them: rows from top to
/// bottom, left to right within a row, and inside each widget its own children in the same way.
/// `alsoInclude` takes its place in that order even when it is no stop itself (the widget that
/// holds the focus, so that the walk knows where it starts).
[[nodiscard]] QList<QWidget*> tabStopsInVisualOrder(const QWidget* root,
                                                    const QWidget* alsoInclude = nullptr);

/// Moves the keyboard focus to the next (or previous) stop under `root`, from the widget that
/// holds it, wrapping at either end, and scrolls the new stop into view. False when `root` has
/// no stop.
bool moveFocusInVisualOrder(QWidget* root, bool next);

} // namespace scrivlet
