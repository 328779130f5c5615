#pragma once

#include <string>

namespace scrivlet {

// Node types and attribute keys of the standard blocks.
struct ParagraphBlockKeys {
    static inline const std::string type = "paragraph";
    static inline const std::string delta = "delta";
    static inline const std::string textDirection = "textDirection";
};

struct HeadingBlockKeys {
    static inline const std::string type = "heading";
    static inline const std::string delta = "delta";
    static inline const std::string level = "level";
};

struct BulletedListBlockKeys {
    static inline const std::string type = "bulleted_list";
    static inline const std::string delta = "delta";
};

struct NumberedListBlockKeys {
    static inline const std::string type = "numbered_list";
    static inline const std::string delta = "delta";
    static inline const std::string number = "number";
};

struct TodoListBlockKeys {
    static inline const std::string type = "todo_list";
    static inline const std::string delta = "delta";
    static inline const std::string checked = "checked";
};

struct QuoteBlockKeys {
    static inline const std::string type = "quote";
    static inline const std::string delta = "delta";
};

struct DividerBlockKeys {
    static inline const std::string type = "divider";
};

// Shared by every text block.
struct BlockComponentKeys {
    static inline const std::string align = "align";
    static inline const std::string backgroundColor = "bgColor";
    static inline const std::string textDirection = "textDirection";
};

} // namespace scrivlet
