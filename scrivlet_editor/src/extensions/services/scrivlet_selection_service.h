#pragma once

#include "core/position.h"
#include "core/selection.h"
#include "core/value_notifier.h"

#include <QPointF>
#include <QRectF>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

namespace scrivlet {

// A gesture veto registered by key: a tap goes on only when every interceptor allows it.
struct SelectionGestureInterceptor {
    QString key;
    std::function<bool(const QPointF& globalPosition)> canTap;
};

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
};

} // namespace scrivlet
