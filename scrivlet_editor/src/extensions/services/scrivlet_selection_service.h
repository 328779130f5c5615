#pragma once

#include "scrivlet/core/node.h"
#include "scrivlet/core/path.h"
#include "scrivlet/core/position.h"
#include "scrivlet/core/selection.h"
#include "scrivlet/core/value_notifier.h"

#include <QPointF>
#include <QRectF>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

class QWidget;

namespace scrivlet {

// A gesture veto registered by key: a tap goes on only when every interceptor allows it.
struct SelectionGestureInterceptor {
    QString key;
    std::function<bool(const QPointF& globalPosition)> canTap;
};

// Where a dragged block would be dropped: the path to insert at and the block under the pointer.
struct DropTargetRenderData {
    Path dropPath;
    NodePtr cursorNode;

    [[nodiscard]] QString toString() const;
};

// What a drop indicator is built from: the block under the pointer and the pointer's point.
struct DragAreaBuilderData {
    NodePtr targetNode;
    QPointF dragOffset;
};

// Builds the indicator view shown in the window's overlay; the caller owns its look.
using DropIndicatorBuilder = std::function<QWidget*(const DragAreaBuilderData& data)>;

// The editor's selection service (the desktop one implements it).
class ScrivletSelectionService
{
public:
    virtual ~ScrivletSelectionService() = default;
    [[nodiscard]] virtual ValueNotifier<std::optional<Selection>>& currentSelection() = 0;
    [[nodiscard]] virtual std::vector<QRectF> selectionRects() const = 0;
    virtual void updateSelection(std::optional<Selection> selection) = 0;
    [[nodiscard]] virtual std::optional<Position> getPositionInOffset(const QPointF& global) = 0;
    virtual void registerGestureInterceptor(SelectionGestureInterceptor interceptor) = 0;
    virtual void unregisterGestureInterceptor(const QString& key) = 0;

    // The block under a window point, or null.
    [[nodiscard]] virtual NodePtr getNodeInOffset(const QPointF& global)
    {
        Q_UNUSED(global);
        return nullptr;
    }
    // Forgets the service's own selection and drag state; the editor state keeps its selection.
    virtual void clearSelection() {}
    [[nodiscard]] virtual std::optional<DropTargetRenderData>
    getDropTargetRenderData(const QPointF& global)
    {
        Q_UNUSED(global);
        return std::nullopt;
    }
    virtual void renderDropTargetForOffset(const QPointF& global,
                                           const DropIndicatorBuilder& builder)
    {
        Q_UNUSED(global);
        Q_UNUSED(builder);
    }
    virtual void removeDropTarget() {}
};

} // namespace scrivlet
