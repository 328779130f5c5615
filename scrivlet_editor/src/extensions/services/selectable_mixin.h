#pragma once

#include "core/position.h"
#include "core/selection.h"

#include <optional>

namespace scrivlet {

// What a block able to hold the caret answers about itself. Text blocks count offsets into
// their text; blocks without text span offsets 0 to 1. The geometric questions (positions under
// a point, caret and selection rectangles) are added by the views.
class SelectableMixin
{
public:
    virtual ~SelectableMixin() = default;

    [[nodiscard]] virtual Position start() const = 0;
    [[nodiscard]] virtual Position end() const = 0;
    // The word around `position`, or none.
    [[nodiscard]] virtual std::optional<Selection>
    getWordBoundaryInPosition(const Position& position) const = 0;
};

} // namespace scrivlet
