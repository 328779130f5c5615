#pragma once

#include "render/text_span.h"
#include "scrivlet/core/delta.h"
#include "scrivlet/core/node.h"

#include <QColor>
#include <QMargins>
#include <functional>

namespace scrivlet {

// The editor-wide rich-text styles.
struct TextStyleConfiguration {
    TextStyle text;
    TextStyle bold;
    TextStyle italic;
    TextStyle underline;
    TextStyle strikethrough;
    TextStyle href;
    TextStyle code;
    TextStyle autoComplete;
    bool applyHeightToFirstAscent = false;
    bool applyHeightToLastDescent = false;
    double lineHeight = 1.5;
    enum class LeadingDistribution { even, proportional };
    LeadingDistribution leadingDistribution = LeadingDistribution::even;
};

// May replace the span of a run that carries attributes: (node, run offset, run, span before the
// block decorator, span after it) to the span to use.
using TextSpanDecoratorForAttribute =
    std::function<TextSpan(const Node& node, int offset, const TextInsert& run,
                           const TextSpan& before, const TextSpan& after)>;

// The look of one editor, read through the view.
struct EditorStyle {
    QMargins padding;
    QColor cursorColor;
    double cursorWidth = 2;
    QColor selectionColor;
    TextStyleConfiguration textStyleConfiguration;
    TextSpanDecoratorForAttribute textSpanDecoratorForAttribute;
    double textScaleFactor = 1;
    // The editor's own background (the host's panel colour).
    QColor backgroundColor = Qt::transparent;

    // Ready-made looks for hosts without their own theme (demo, tests).
    [[nodiscard]] static EditorStyle desktop(bool dark = false);
};

} // namespace scrivlet
