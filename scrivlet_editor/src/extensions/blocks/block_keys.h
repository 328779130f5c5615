#pragma once

#include <QLatin1String>

#include <string>

namespace scrivlet {

// The node types of the library's blocks. They are kept apart from the attribute keys below: a
// name may be both ("code" is an inline text attribute and, in an application, a block type).
struct BlockTypes {
    static constexpr QLatin1String page{"page"};
    static constexpr QLatin1String paragraph{"paragraph"};
    static constexpr QLatin1String heading{"heading"};
    static constexpr QLatin1String bulletedList{"bulleted_list"};
    static constexpr QLatin1String numberedList{"numbered_list"};
    static constexpr QLatin1String todoList{"todo_list"};
    static constexpr QLatin1String quote{"quote"};
    static constexpr QLatin1String divider{"divider"};
    static constexpr QLatin1String image{"image"};
    static constexpr QLatin1String table{"table"};
    static constexpr QLatin1String tableCell{"table/cell"};
};

// The attribute keys of the standard blocks.
struct ParagraphBlockKeys {
    static inline const std::string delta = "delta";
    static inline const std::string textDirection = "textDirection";
};

struct HeadingBlockKeys {
    static inline const std::string delta = "delta";
    static inline const std::string level = "level";
};

struct BulletedListBlockKeys {
    static inline const std::string delta = "delta";
};

struct NumberedListBlockKeys {
    static inline const std::string delta = "delta";
    static inline const std::string number = "number";
};

struct TodoListBlockKeys {
    static inline const std::string delta = "delta";
    static inline const std::string checked = "checked";
};

struct QuoteBlockKeys {
    static inline const std::string delta = "delta";
};

// Shared by every text block.
struct BlockComponentKeys {
    static inline const std::string align = "align";
    static inline const std::string backgroundColor = "bgColor";
    static inline const std::string textDirection = "textDirection";
};

} // namespace scrivlet
