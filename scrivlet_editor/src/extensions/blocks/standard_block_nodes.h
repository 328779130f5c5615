#pragma once

#include "core/node.h"

#include <optional>

namespace scrivlet {

// Constructors of fresh standard blocks; each node gets a new id. A missing delta is stored as
// the empty delta (an empty list).
struct ParagraphNodeArgs {
    std::optional<QString> text;
    std::optional<Delta> delta;
    std::optional<Attributes> attributes;
    std::optional<QString> textDirection;
    NodeList children;
};
[[nodiscard]] NodePtr paragraphNode(ParagraphNodeArgs args = {});

// `level` is clamped into 1..6.
[[nodiscard]] NodePtr headingNode(int level, std::optional<Delta> delta = std::nullopt);
[[nodiscard]] NodePtr bulletedListNode(std::optional<Delta> delta = std::nullopt,
                                       NodeList children = {});
// "number" is written even when null.
[[nodiscard]] NodePtr numberedListNode(std::optional<Delta> delta = std::nullopt,
                                       std::optional<int> number = std::nullopt,
                                       NodeList children = {});
[[nodiscard]] NodePtr todoListNode(bool checked, std::optional<Delta> delta = std::nullopt,
                                   NodeList children = {});
// With `attributes` the node takes a copy of them and `delta` is not used.
[[nodiscard]] NodePtr quoteNode(std::optional<Delta> delta = std::nullopt,
                                std::optional<Attributes> attributes = std::nullopt,
                                NodeList children = {});
[[nodiscard]] NodePtr dividerNode();

} // namespace scrivlet
