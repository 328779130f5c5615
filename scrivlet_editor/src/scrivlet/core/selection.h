#pragma once

#include "scrivlet/core/position.h"

namespace scrivlet {

// A pair of positions: `start` is the anchor, `end` the moving side; start may lie after end.
// Direction is named from the start's point of view: `isBackward` means start before end.
struct Selection {
    Position start;
    Position end;

    bool operator==(const Selection&) const = default;

    static Selection single(const Path& path, int startOffset,
                            std::optional<int> endOffset = std::nullopt);
    static Selection collapsed(const Position& position) { return {position, position}; }
    // Points nowhere: both ends at path [-1], offset -1.
    static Selection invalid();

    [[nodiscard]] bool isBackward() const;
    [[nodiscard]] bool isForward() const;
    [[nodiscard]] bool isCollapsed() const { return start == end; }
    [[nodiscard]] bool isSingle() const { return start.path == end.path; }

    [[nodiscard]] Selection copyWith(std::optional<Position> newStart = std::nullopt,
                                     std::optional<Position> newEnd = std::nullopt) const;
    [[nodiscard]] Selection reversed() const { return {end, start}; }
    // Start never after end.
    [[nodiscard]] Selection normalized() const;
    [[nodiscard]] int startIndex() const { return normalized().start.offset; }
    [[nodiscard]] int endIndex() const { return normalized().end.offset; }
    // Collapsed at the raw start when `atStart`, else at the raw end.
    [[nodiscard]] Selection collapse(bool atStart = false) const;
    [[nodiscard]] Selection shift(int offset) const;

    [[nodiscard]] Json toJson() const;
    [[nodiscard]] QString toString() const;
};

} // namespace scrivlet
