#pragma once

#include "plugins/markdown/markdown_node.h"
#include "scrivlet/core/delta.h"

namespace scrivlet {

// Inline Markdown nodes to rich text, depth first, with the current text attributes.
class DeltaMarkdownDecoder
{
public:
    [[nodiscard]] Delta convertNodes(const MarkdownNodes* nodes);
    [[nodiscard]] Delta convertNodes(const MarkdownNodes& nodes) { return convertNodes(&nodes); }

private:
    void visit(const MarkdownNode& node, int depth);

    Delta m_delta;
    Attributes m_attributes;
};

} // namespace scrivlet
