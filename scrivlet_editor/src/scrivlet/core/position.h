#pragma once

#include "scrivlet/core/path.h"

#include <optional>

namespace scrivlet {

// A place in a block's text: the node's path and a UTF-16 offset into its text.
struct Position {
    Path path;
    int offset = 0;

    bool operator==(const Position&) const = default;
    [[nodiscard]] Position copyWith(std::optional<Path> newPath = std::nullopt,
                                    std::optional<int> newOffset = std::nullopt) const;
    [[nodiscard]] Json toJson() const;
    [[nodiscard]] QString toString() const;
};

} // namespace scrivlet
