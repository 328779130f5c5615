#pragma once

#include "editor/block_component/block_component_configuration.h"
#include "scrivlet/core/node.h"

#include <QColor>
#include <Qt>
#include <optional>

namespace scrivlet {

class EditorService;

// The text direction of `node` from its "textDirection" attribute, its text and, for "auto",
// the direction it had last or its neighbour's (read from their live views through `service`).
[[nodiscard]] Qt::LayoutDirection
calculateNodeDirection(const Node& node, std::optional<Qt::LayoutDirection> lastDirection,
                       const EditorService* service = nullptr);

// "align": "left", "center", "right"; anything else none.
[[nodiscard]] std::optional<TextAlign> blockAlignment(const Node& node);

// "bgColor" read as a colour; none when absent, transparent when it does not parse.
[[nodiscard]] std::optional<QColor> blockBackgroundColor(const Node& node);

} // namespace scrivlet
