/*
 * Places menus in overlay coordinates and ties the keep-focus counter to a scope. Both anchor
 * functions map a global point into the overlay host and express the rectangle relative to the
 * host's current size, so an anchor should be computed when its menu opens.
 */
#include "features/notes/presentation/widgets/editor/kit/editor_menu_support.h"

#include "extensions/services/keep_editor_focus_notifier.h"

#include <QWidget>

namespace varnel {

KeepEditorFocusScope::KeepEditorFocusScope()
{
    scrivlet::keepEditorFocusNotifier().increase();
}

KeepEditorFocusScope::~KeepEditorFocusScope()
{
    scrivlet::keepEditorFocusNotifier().decrease();
}

scrivlet::RelativeRect menuAnchorAt(QWidget* context, const QPointF& globalPos)
{
    const auto* host = scrivlet::OverlayHost::of(context);
    const QPointF at = host->mapFromGlobal(globalPos);
    // A point at (100, 50) in the host gives a box from (99.5, 49.5) to (100.5, 50.5).
    return scrivlet::RelativeRect::fromRect(QRectF(at - QPointF(0.5, 0.5), QSizeF(1, 1)),
                                            QSizeF(host->size()));
}

scrivlet::RelativeRect menuAnchorBelow(QWidget* button, qreal gap)
{
    const auto* host = scrivlet::OverlayHost::of(button);
    const QPointF bottomLeft =
        host->mapFromGlobal(button->mapToGlobal(QPointF(0, button->height())));
    return scrivlet::RelativeRect::fromRect(
        QRectF(bottomLeft + QPointF(0, gap), QSizeF(button->width(), 0)), QSizeF(host->size()));
}

} // namespace varnel
