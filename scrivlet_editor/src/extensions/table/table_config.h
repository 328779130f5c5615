#pragma once

#include "scrivlet/core/attributes.h"

#include <optional>

namespace scrivlet {

// The size settings of one table.
struct TableConfig {
    double colDefaultWidth = 160;
    double rowDefaultHeight = 40;
    double colMinimumWidth = 40;
    double borderWidth = 2;

    bool operator==(const TableConfig&) const = default;

    // Reads the four keys leniently: an absent key, or one that does not parse as a number
    // within its range (sizes up to maxTableCellSize, the border up to maxTableBorderWidth),
    // takes its default (the latter with a debug line), so a damaged table still loads.
    [[nodiscard]] static TableConfig fromJson(const Attributes& attributes);
    // "colDefaultWidth", "rowDefaultHeight", "colMinimumWidth"; the border width is not written.
    [[nodiscard]] Attributes toJson() const;
};

// The process-wide sizes new tables take; every build of a table block copies its style's
// numbers into them.
struct TableDefaults {
    double colWidth = 160;
    double rowHeight = 40;
    double colMinimumWidth = 40;
    double borderWidth = 2;
};
[[nodiscard]] TableDefaults& tableDefaults();

// A size value as text parsed as a number ("12", 12, 12.5 and "12.5" all read), from 0 to
// maxTableCellSize; none for anything else.
[[nodiscard]] std::optional<double> tableSizeNumber(const Json& value);
// A row or column count or position, from 0 to maxTableSpan (2.0 counts as 2); none otherwise.
[[nodiscard]] std::optional<int> tableIndexNumber(const Json* value);

} // namespace scrivlet
