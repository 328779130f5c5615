#pragma once

#include "render/text_style.h"
#include "scrivlet/core/node.h"

#include <QMargins>
#include <functional>
#include <optional>

namespace scrivlet {

enum class TextAlign { start, left, center, right, justify };

// Per-block-type settings, each a function of the node so that it can follow its attributes.
struct BlockComponentConfiguration {
    std::function<QMargins(const Node&)> padding;
    std::function<QMargins(const Node&, Qt::LayoutDirection)> indentPadding;
    std::function<TextStyle(const Node&)> textStyle;
    std::function<QString(const Node&)> placeholderText;
    std::function<TextStyle(const Node&)> placeholderTextStyle;
    std::function<QMargins(const Node&)> blockSelectionAreaMargin;
    std::function<TextAlign(const Node&)> textAlign;

    // Every field at its default.
    BlockComponentConfiguration();

    [[nodiscard]] BlockComponentConfiguration
    copyWith(std::optional<std::function<QMargins(const Node&)>> padding = std::nullopt,
             std::optional<std::function<QString(const Node&)>> placeholderText = std::nullopt,
             std::optional<std::function<QMargins(const Node&)>> blockSelectionAreaMargin =
                 std::nullopt) const;

    // The shared all-defaults configuration.
    [[nodiscard]] static const BlockComponentConfiguration& standard();
};

} // namespace scrivlet
