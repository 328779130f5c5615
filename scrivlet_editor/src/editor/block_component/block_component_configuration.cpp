/*
 * Supplies the default per-node settings of a block and makes copies with some of them replaced.
 * The constructor gives each setting a callable, so a default configuration can be called without
 * checking for empty functions.
 */
#include "editor/block_component/block_component_configuration.h"

namespace scrivlet {

BlockComponentConfiguration::BlockComponentConfiguration()
    : padding([](const Node&) { return QMargins(0, 4, 0, 4); }),
      indentPadding([](const Node&, Qt::LayoutDirection direction) {
          // The 24 pixels go on the leading side: left for left-to-right, right for right-to-left.
          return direction == Qt::RightToLeft ? QMargins(0, 0, 24, 0) : QMargins(24, 0, 0, 0);
      }),
      textStyle([](const Node&) { return TextStyle{}; }),
      placeholderText([](const Node&) { return QStringLiteral(" "); }),
      placeholderTextStyle([](const Node&) {
          TextStyle style;
          style.color = QColor(Qt::gray);
          return style;
      }),
      blockSelectionAreaMargin([](const Node&) { return QMargins(); }),
      textAlign([](const Node&) { return TextAlign::start; })
{}

BlockComponentConfiguration BlockComponentConfiguration::copyWith(
    std::optional<std::function<QMargins(const Node&)>> newPadding,
    std::optional<std::function<QString(const Node&)>> newPlaceholderText,
    std::optional<std::function<QMargins(const Node&)>> newMargin) const
{
    BlockComponentConfiguration copy = *this;
    // An absent argument keeps the current function; the test is on the optional, not on the
    // function inside it.
    if (newPadding)
        copy.padding = *newPadding;
    if (newPlaceholderText)
        copy.placeholderText = *newPlaceholderText;
    if (newMargin)
        copy.blockSelectionAreaMargin = *newMargin;
    return copy;
}

const BlockComponentConfiguration& BlockComponentConfiguration::standard()
{
    // Built on first use, then shared by reference for the rest of the program.
    static const BlockComponentConfiguration configuration;
    return configuration;
}

} // namespace scrivlet
