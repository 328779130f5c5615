#pragma once

#include "editor/block_component/block_component_configuration.h"
#include "render/editor_style.h"
#include "scrivlet/core/node.h"
#include "scrivlet/core/selection.h"

#include <QFont>
#include <QPainter>
#include <QTextLayout>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace scrivlet {

// The rich text of one text block: its delta as styled runs in cached QTextLayouts (one per
// piece between hard line breaks), the grey placeholder under it, and the geometry the block's
// selectable answers from those layouts.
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
    // How many pieces between hard line breaks were laid out anew, over all layouts.
    [[nodiscard]] int segmentLayoutCount() const { return m_segmentLayoutCount; }
    // The rows [top, bottom) that the last layout drew differently from the one before, in the
    // text's coordinates; none when it may differ anywhere (a first layout, a new width or
    // style, a shown or hidden placeholder).
    [[nodiscard]] std::optional<std::pair<qreal, qreal>> changedRows() const
    {
        return m_text ? m_text->changedRows : std::nullopt;
    }

    // Only the lines that meet `clip` (in the painter's coordinates; none: all) are drawn.
    void paint(QPainter& painter, const QPointF& origin, const QRectF& clip = {}) const;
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
    // The text up to and with one hard line break (or to the end), laid out on its own: a change
    // in a long block lays out again only the pieces it touched, and painting and the geometry
    // answers visit only the pieces they need. Line breaking never crosses a hard break, so the
    // pieces lay out as one layout of the whole text would.
    struct Segment {
        // Its first character's offset in the text, and its length with the closing break.
        int start = 0;
        int length = 0;
        // The paragraph's first line (its ascent may go without the leading).
        bool first = false;
        // Its top in the paragraph; its lines are placed from 0.
        qreal top = 0;
        qreal height = 0;
        qreal naturalWidth = 0;
        // The leading below its last line.
        qreal bottomLeading = 0;
        QList<QTextLayout::FormatRange> formats;
        std::unique_ptr<QTextLayout> layout;
        std::optional<qreal> maxIntrinsicWidth;
    };
    // What every segment of a paragraph is laid out with, beside its own text and formats.
    struct LayoutKey {
        qreal width = -1;
        QFont font;
        Qt::LayoutDirection direction = Qt::LeftToRight;
        Qt::Alignment alignment;
        bool singleLine = false;
        double strut = 0;
        TextStyleConfiguration::LeadingDistribution leading{};
        bool heightOnFirstAscent = false;
        bool operator==(const LayoutKey&) const = default;
    };
    struct Paragraph {
        LayoutKey key;
        // The text and formats laid out, to tell what the next layout can keep.
        QString text;
        QList<QTextLayout::FormatRange> formats;
        std::vector<Segment> segments;
        qreal height = 0;
        qreal naturalWidth = 0;
        std::vector<SpecialRun> specialRuns;
        // [top, bottom) of what differs from the layout it was built from; none: everything.
        std::optional<std::pair<qreal, qreal>> changedRows;
    };
    // The boxes of [start, end) on the paragraph's lines.
    [[nodiscard]] static std::vector<QRectF> runRects(const Paragraph& paragraph, int start,
                                                      int end);
    // The segment holding `offset` (a break's offset belongs to the line it ends).
    [[nodiscard]] static const Segment& segmentAt(const Paragraph& paragraph, int offset);
    void build();
    // Reuses the segments of `previous` whose text, formats and layout inputs are unchanged.
    std::unique_ptr<Paragraph> buildParagraph(const TextSpan& span, qreal width, bool singleLine,
                                              QString* textOut, Paragraph* previous);
    void layoutSegment(Segment& segment, const QString& text, const LayoutKey& key, bool last);
    // An equal format laid out before, so that unchanged segments compare equal at once.
    QTextCharFormat sharedFormat(const QTextCharFormat& format);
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
    int m_segmentLayoutCount = 0;
    // The formats of the last layouts, shared by their equal successors.
    QList<QTextCharFormat> m_formats;
};

} // namespace scrivlet
