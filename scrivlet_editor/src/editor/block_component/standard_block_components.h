#pragma once

#include "service/block_component_renderer.h"

namespace scrivlet {

// The standard text-block builders by node type, configured with their placeholder texts:
// "page", "paragraph", "heading", "quote", "bulleted_list", "numbered_list", "todo_list",
// "divider". (Image and table builders join from their own blocks.)
[[nodiscard]] BlockComponentBuilderMap standardBlockComponentBuilderMap();

} // namespace scrivlet
