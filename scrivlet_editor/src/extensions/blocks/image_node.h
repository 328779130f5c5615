#pragma once

#include "extensions/blocks/block_keys.h"
#include "scrivlet/core/node.h"

namespace scrivlet {

struct ImageBlockKeys {
    static inline const std::string url = "url";
    static inline const std::string align = "align";
    static inline const std::string width = "width";
    static inline const std::string height = "height";
};

// A centred image of natural size ("width" and "height" held as null).
[[nodiscard]] NodePtr imageNode(const QString& url);

} // namespace scrivlet
