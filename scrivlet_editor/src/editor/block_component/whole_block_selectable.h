#pragma once

#include "extensions/services/selectable_mixin.h"

namespace scrivlet {

// The selectable operations of a block that is selected as one unit: offset 0 before it and 1
// after it on its own path, whatever point is asked. The block gives its rectangles.
class WholeBlockSelectable : public SelectableMixin
{
public:
    [[nodiscard]] Position start() const override { return {selectablePath(), 0}; }
    [[nodiscard]] Position end() const override { return {selectablePath(), 1}; }
    [[nodiscard]] Position getPositionInOffset(const QPointF&) const override { return end(); }
    [[nodiscard]] Selection getSelectionInRange(const QPointF&, const QPointF&) const override
    {
        return {start(), end()};
    }
    [[nodiscard]] std::optional<Selection> getWordBoundaryInOffset(const QPointF&) const override
    {
        return Selection{start(), end()};
    }
    [[nodiscard]] std::optional<Selection> getWordBoundaryInPosition(const Position&) const override
    {
        return Selection{start(), end()};
    }

protected:
    [[nodiscard]] virtual Path selectablePath() const = 0;
};

} // namespace scrivlet
