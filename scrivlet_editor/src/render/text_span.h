#pragma once

#include "render/text_style.h"

#include <QString>
#include <vector>

namespace scrivlet {

// One styled run of a paragraph; a parent span has no text of its own and holds the runs.
struct TextSpan {
    QString text;
    std::optional<TextStyle> style;
    std::vector<TextSpan> children;
    bool operator==(const TextSpan&) const = default;
};

} // namespace scrivlet
