#pragma once

#include "list_and_overlay/overlay_utils.h"
#include "scrivlet/core/selection.h"

#include <QRectF>
#include <QSize>

namespace scrivlet {

class EditorState;
class LinkMenu;

// Where the link menu goes for a selection rectangle, as distances from the window's edges:
// 5 below the rectangle, aligned with its left edge; above it (its bottom 5 below the
// rectangle's top) when the rectangle's centre lies within 300 of the editor's bottom, and
// anchored by its right edge 5 right of the rectangle's left edge within 300 of the editor's
// right edge. `editorBox` and `rect` are in window coordinates.
[[nodiscard]] OverlayPosition linkMenuPosition(const QRectF& rect, const QRectF& editorBox,
                                               const QSize& windowSize);

// Opens the link menu for `selection` over the editor mounted on `editorState`; `isHref` tells
// that every selected run carries a link. False (nothing shown) when the selection's end block or
// the editor view is gone. The menu keeps the editor's selection while open.
bool showLinkMenu(EditorState& editorState, const Selection& selection, bool isHref);

// What "Remove link" does: takes "href" off every run of `selection`, across blocks too.
void removeLinkInSelection(EditorState& editorState, const Selection& selection);

// The link menu open over the editor of `editorState`, or null.
[[nodiscard]] LinkMenu* currentLinkMenu(EditorState& editorState);

} // namespace scrivlet
