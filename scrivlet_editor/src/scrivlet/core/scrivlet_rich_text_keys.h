#pragma once

#include <string>
#include <vector>

namespace scrivlet {

// Text-run attribute keys understood by the renderer, and the two lists that decide which
// attributes typed text takes over from its neighbours.
struct ScrivletRichTextKeys {
    static inline const std::string bold = "bold";
    static inline const std::string italic = "italic";
    static inline const std::string underline = "underline";
    static inline const std::string strikethrough = "strikethrough";
    static inline const std::string textColor = "font_color";
    static inline const std::string backgroundColor = "bg_color";
    static inline const std::string findBackgroundColor = "find_bg_color";
    static inline const std::string code = "code";
    static inline const std::string href = "href";
    static inline const std::string fontFamily = "font_family";
    static inline const std::string fontSize = "font_size";
    static inline const std::string autoComplete = "auto_complete";

    static const std::vector<std::string>& supportSliced();
    static const std::vector<std::string>& partialSliced();
};

} // namespace scrivlet
