#pragma once

#include "scrivlet/core/node.h"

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

// The same blocks from a delta already in its stored form (a JSON list of text operations),
// for decoders that write the runs directly.
[[nodiscard]] NodePtr paragraphNodeFromJson(Json delta);
[[nodiscard]] NodePtr headingNodeFromJson(int level, Json delta);
[[nodiscard]] NodePtr bulletedListNodeFromJson(Json delta, NodeList children = {});
[[nodiscard]] NodePtr numberedListNodeFromJson(Json delta, std::optional<int> number,
                                               NodeList children = {});
[[nodiscard]] NodePtr todoListNodeFromJson(bool checked, Json delta, NodeList children = {});
[[nodiscard]] NodePtr quoteNodeFromJson(Json delta);

// Readers of the numbers these blocks hold (through the checked number reader, so a stored
// value of any size is safe to read and to count on from).
// A heading's "level": 1 when absent or not an integer; an integer no int holds is some other
// level (0), drawn like every level past 3.
[[nodiscard]] int headingLevel(const Node& heading);
// A numbered item's "number" when it is an integer within a billion either way; none otherwise,
// so that counting on from it never overflows.
[[nodiscard]] std::optional<int> numberedListStart(const Node& item);

} // namespace scrivlet
