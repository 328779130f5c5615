#pragma once

#include "core/node.h"
#include "core/selection.h"
#include "editor/block_component/block_component_configuration.h"
#include "render/editor_style.h"

#include <QFont>
#include <QPainter>
#include <QTextLayout>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace scrivlet {

// The rich text of one text block: its delta as styled runs in one cached QTextLayout, the grey
// placeholder under it, and the geometry the block's selectable answers from that layout.
// It is not a widget: the block view owns it, lays it out and paints it. Coordinates are the
// paragraph's own (its top-left corner is 0, 0).
class ScrivletRichText
{
public:
    using SpanDecorator = std::function<TextSpan(const TextSpan&)>;

    struct Inputs {
        QString placeholderText = QStringLiteral(" ");
        SpanDecorator textSpanDecorator;
        SpanDecorator placeholderTextSpanDecorator;
        TextAlign textAlign = TextAlign::start;
        Qt::LayoutDirection textDirection = Qt::LeftToRight;
    };

    ScrivletRichText(const Node* node, const EditorStyle* style);

    // Marks the text for a new layout when anything differs; cheap when nothing changed.
    void setInputs(Inputs inputs);
    [[nodiscard]] const Inputs& inputs() const { return m_inputs; }
    void setBaseFont(const QFont& font);
    // The node's text changed.
    void invalidate() { m_dirty = true; }
    [[nodiscard]] bool needsLayout(qreal width) const { return m_dirty || width != m_width; }

    // Lays the text out for `width` (only when needed) and returns its height.
    qreal layout(qreal width);
    [[nodiscard]] bool isLaidOut() const { return bool(m_text); }
    [[nodiscard]] qreal height() const { return m_height; }
    [[nodiscard]] qreal width() const { return m_width; }
    // The widest line's width.
    [[nodiscard]] qreal naturalWidth() const { return m_naturalWidth; }
    // The width the text takes without wrapping: its widest hard line. Measured from the cached
    // layout's text and formats on first use after a change of the text, not on a new width.
    [[nodiscard]] qreal maxIntrinsicWidth();
    // Height of the first line box, for markers centred on it.
    [[nodiscard]] qreal firstLineHeight() const;
    // How many times a layout was built (benchmarks and tests watch it).
    [[nodiscard]] int layoutCount() const { return m_layoutCount; }

    void paint(QPainter& painter, const QPointF& origin) const;
    // Text an input method is still composing, underlined when painted; not a layout input.
    void setComposingRange(std::optional<std::pair<int, int>> range) { m_composing = range; }
    [[nodiscard]] const std::optional<std::pair<int, int>>& composingRange() const
    {
        return m_composing;
    }

    [[nodiscard]] int textLength() const;
    // -1 when not laid out.
    [[nodiscard]] int offsetAt(const QPointF& local) const;
    [[nodiscard]] std::optional<QRectF> caretRect(int offset) const;
    [[nodiscard]] std::vector<QRectF> rectsInSelection(const Selection& selection,
                                                       const Path& path) const;
    // The part of an editor selection inside the block at `path`, as [start, end) offsets.
    [[nodiscard]] std::optional<std::pair<int, int>>
    textSelectionFromEditorSelection(const Selection& selection, const Path& path) const;
    // The word around `offset`; -1, -1 when not laid out.
    [[nodiscard]] std::pair<int, int> wordBoundary(int offset) const;

    // The run with a pointer handler whose room holds `local`, or none.
    [[nodiscard]] std::optional<SpanHit> pointerSpanAt(const QPointF& local) const;
    // Paints the run starting at `start` as hovered (none: no run); true when that changed.
    bool setHoveredSpan(std::optional<int> start);
    [[nodiscard]] std::optional<int> hoveredSpan() const { return m_hoveredSpan; }
    // The painter of the run that holds `offset`, or null.
    [[nodiscard]] std::shared_ptr<const InlineSpanPainter> inlinePainterAt(int offset) const;
    // The pointer handler of the hovered run, or null.
    [[nodiscard]] std::shared_ptr<SpanPointerHandler> hoveredHandler() const;

    // The runs of `inserts` as one parent span (offsets passed to the attribute decorator).
    [[nodiscard]] static TextSpan getTextSpan(const Node& node,
                                              const std::vector<TextInsert>& inserts,
                                              const EditorStyle& style,
                                              const SpanDecorator& blockDecorator);
    // The base style of `configuration` at the tallest run's height and font size, for a parent
    // span without a style of its own.
    [[nodiscard]] static TextSpan adjustTextSpan(const TextSpan& span,
                                                 const TextStyleConfiguration& configuration);
    // Merges the attributes of one run into `style`, in the renderer's fixed order.
    [[nodiscard]] static TextStyle applyAttributes(TextStyle style, const Attributes& attributes,
                                                   const TextStyleConfiguration& configuration);

private:
    // A run drawn by its own painter or answering the pointer, and its format's index.
    struct SpecialRun {
        int start = 0;
        int length = 0;
        int format = -1;
        std::shared_ptr<const InlineSpanPainter> painter;
        std::shared_ptr<SpanPointerHandler> handler;
        // The run's font before its fillers were spaced out (painted runs only).
        QFont font;
    };
    struct Paragraph {
        QTextLayout layout;
        qreal height = 0;
        std::vector<SpecialRun> specialRuns;
    };
    // The boxes of [start, end) on the paragraph's lines.
    [[nodiscard]] static std::vector<QRectF> runRects(const Paragraph& paragraph, int start,
                                                      int end);
    void build();
    std::unique_ptr<Paragraph> buildParagraph(const TextSpan& span, qreal width, bool singleLine,
                                              QString* textOut) const;
    [[nodiscard]] static std::optional<std::pair<QPointF, qreal>> caretPoint(const Paragraph& p,
                                                                             int offset);

    const Node* m_node;
    const EditorStyle* m_style;
    Inputs m_inputs;
    QFont m_baseFont;
    std::unique_ptr<Paragraph> m_text;
    std::unique_ptr<Paragraph> m_placeholder;
    QString m_plainText;
    bool m_hasOperations = false;
    std::optional<std::pair<int, int>> m_composing;
    std::optional<int> m_hoveredSpan;
    bool m_dirty = true;
    qreal m_width = -1;
    qreal m_height = 0;
    qreal m_naturalWidth = 0;
    std::optional<qreal> m_maxIntrinsicWidth;
    int m_layoutCount = 0;
};

} // namespace scrivlet
