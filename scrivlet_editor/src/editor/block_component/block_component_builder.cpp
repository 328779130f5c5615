/*
 * Finds a node's end position; a node without text ends at 0.
 */
#include "editor/block_component/block_component_builder.h"

namespace scrivlet {

Position BlockComponentBuilder::end(const Node& node) const
{
    const auto delta = node.delta();
    return {node.path(), delta ? int(delta->length()) : 0};
}

} // namespace scrivlet
