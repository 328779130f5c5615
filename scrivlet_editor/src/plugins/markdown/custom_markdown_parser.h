#pragma once

#include "plugins/markdown/markdown_node.h"
#include "scrivlet/core/node.h"

#include <optional>

namespace scrivlet {

enum class MarkdownListType { ordered, unordered, unknown };

// "MarkdownListType." followed by the value's name.
[[nodiscard]] QString toString(MarkdownListType type);

class CustomMarkdownParser;
using CustomMarkdownParserPtr = std::shared_ptr<const CustomMarkdownParser>;
using CustomMarkdownParsers = std::vector<CustomMarkdownParserPtr>;

// Turns one tree node into blocks; an empty result means the parser does not take the node.
class CustomMarkdownParser
{
public:
    virtual ~CustomMarkdownParser() = default;
    [[nodiscard]] virtual NodeList
    transform(const MarkdownNode& element, const CustomMarkdownParsers& parsers,
              MarkdownListType listType = MarkdownListType::unknown,
              std::optional<int> startNumber = std::nullopt) const = 0;
};

// The blocks of several child nodes: for each node the first non-empty result of the parsers.
[[nodiscard]] NodeList parseElementChildren(const MarkdownNodes& elements,
                                            const CustomMarkdownParsers& parsers,
                                            MarkdownListType listType = MarkdownListType::unknown,
                                            std::optional<int> startNumber = std::nullopt);

} // namespace scrivlet
