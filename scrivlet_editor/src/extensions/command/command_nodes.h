#pragma once

#include "scrivlet/core/delta.h"
#include "scrivlet/core/node.h"

#include <optional>

namespace scrivlet::command_detail {

// Fresh text blocks for the commands: {"delta": ...} first, then `extra` laid over it.
[[nodiscard]] NodePtr newTextBlock(const QString& type, const Delta& delta = {},
                                   const Attributes& extra = {}, NodeList children = {});
// Deep copies (fresh ids, no parent) of the node's children, so a new block can hold them
// without taking them out of the live tree.
[[nodiscard]] NodeList copiesOfChildren(const Node& node);
// The node's "textDirection" when it holds a text.
[[nodiscard]] std::optional<QString> textDirectionOf(const Node& node);

} // namespace scrivlet::command_detail
