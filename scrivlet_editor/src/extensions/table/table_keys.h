#pragma once

#include "extensions/blocks/block_keys.h"

#include <string>

namespace scrivlet {

// What a stored table may hold; a number outside reads as absent, so layout sizes and index
// arithmetic stay within int. Rows or columns per table, a cell's width or height, a border.
inline constexpr int maxTableSpan = 100000;
inline constexpr double maxTableCellSize = 10000;
inline constexpr double maxTableBorderWidth = 100;

struct TableBlockKeys {
    static inline const std::string colsLen = "colsLen";
    static inline const std::string rowsLen = "rowsLen";
    static inline const std::string colDefaultWidth = "colDefaultWidth";
    static inline const std::string rowDefaultHeight = "rowDefaultHeight";
    static inline const std::string colMinimumWidth = "colMinimumWidth";
    static inline const std::string borderWidth = "borderWidth";
    static inline const std::string colsHeight = "colsHeight";
};

struct TableCellBlockKeys {
    static inline const std::string colPosition = "colPosition";
    static inline const std::string rowPosition = "rowPosition";
    static inline const std::string width = "width";
    static inline const std::string height = "height";
    static inline const std::string colBackgroundColor = "colBackgroundColor";
    static inline const std::string rowBackgroundColor = "rowBackgroundColor";
};

} // namespace scrivlet
