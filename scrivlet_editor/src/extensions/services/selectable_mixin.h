#pragma once

#include "scrivlet/core/position.h"
#include "scrivlet/core/selection.h"

#include <QPointF>
#include <QRectF>
#include <QString>
#include <optional>
#include <vector>

namespace scrivlet {

// How a block draws its caret: a bar, or a translucent veil over the block.
enum class CursorStyle { verticalLine, cover };

[[nodiscard]] QString toString(CursorStyle style);

// What a block able to hold the caret answers about itself. Text blocks count offsets into
// their text; blocks without text span offsets 0 to 1. "Global" points are in the coordinates of
// the editor's window; "local" ones in the block's measuring box (the rich text for text
// blocks). With `shiftWithBaseOffset` the answers are in the block view's coordinates.
class SelectableMixin
{
public:
    virtual ~SelectableMixin() = default;

    [[nodiscard]] virtual Position start() const = 0;
    [[nodiscard]] virtual Position end() const = 0;
    [[nodiscard]] virtual Position getPositionInOffset(const QPointF& globalPoint) const = 0;
    [[nodiscard]] virtual std::optional<QRectF>
    getCursorRectInPosition(const Position& position, bool shiftWithBaseOffset = false) const = 0;
    [[nodiscard]] virtual std::vector<QRectF>
    getRectsInSelection(const Selection& selection, bool shiftWithBaseOffset = false) const = 0;
    [[nodiscard]] virtual Selection getSelectionInRange(const QPointF& globalStart,
                                                        const QPointF& globalEnd) const = 0;
    [[nodiscard]] virtual QPointF localToGlobal(const QPointF& point,
                                                bool shiftWithBaseOffset = false) const = 0;
    [[nodiscard]] virtual std::optional<Selection>
    getWordBoundaryInOffset(const QPointF& globalPoint) const = 0;
    // The word around `position`, or none.
    [[nodiscard]] virtual std::optional<Selection>
    getWordBoundaryInPosition(const Position& position) const = 0;
    [[nodiscard]] virtual Qt::LayoutDirection textDirection() const { return Qt::LeftToRight; }
    [[nodiscard]] virtual QRectF getBlockRect(bool shiftWithBaseOffset = false) const = 0;
    [[nodiscard]] virtual CursorStyle cursorStyle() const { return CursorStyle::verticalLine; }
    [[nodiscard]] virtual bool caretBlinks() const { return true; }

    // The top-left corner goes through localToGlobal with the shift; the size stays.
    [[nodiscard]] QRectF transformRectToGlobal(const QRectF& rect,
                                               bool shiftWithBaseOffset = false) const
    {
        return QRectF(localToGlobal(rect.topLeft(), shiftWithBaseOffset), rect.size());
    }
};

} // namespace scrivlet
