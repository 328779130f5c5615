#pragma once

#include "editor/block_component/block_component_widget.h"
#include "extensions/services/selectable_mixin.h"
#include "render/scrivlet_rich_text.h"

#include <QPointer>

namespace scrivlet {

// The shared view of the text blocks: the padded row of a painted marker (bullet, number,
// checkbox, quote bar; none for a paragraph or heading) and the rich text, then the indented
// children for blocks that show them. It paints its own background, block highlight, inline
// selection and caret, and answers the selectable geometry from the rich text's cached layout.
class TextBlockComponentWidget : public BlockComponentWidget, public SelectableMixin
{
    Q_OBJECT

public:
    // A marker box is at least this big, with this much space after it.
    static constexpr int markerMinWidth = 26;
    static constexpr int markerMinHeight = 22;
    static constexpr int markerSpacing = 4;

    TextBlockComponentWidget(NodePtr node, EditorService* service,
                             BlockComponentConfiguration configuration);

    SelectableMixin* selectable() override { return this; }
    void setComposingRange(std::optional<std::pair<int, int>> range) override;
    [[nodiscard]] std::optional<SpanHit> pointerSpanAt(const QPointF& windowPoint) const override;
    void setHoveredSpan(std::optional<int> start) override;
    [[nodiscard]] ScrivletRichText& richText() { return m_richText; }
    [[nodiscard]] const ScrivletRichText& richText() const { return m_richText; }
    // The rich text's top-left corner in this view (the base offset).
    [[nodiscard]] QPointF richTextOrigin() const { return m_richOrigin; }
    [[nodiscard]] QRectF markerRect() const { return m_markerRect; }
    // The width the block takes without wrapping its text: its padding, the marker column and
    // the text's widest hard line (children not counted).
    [[nodiscard]] qreal maxIntrinsicWidth();
    // The direction computed at the last rebuild; none before the first.
    [[nodiscard]] std::optional<Qt::LayoutDirection> lastDirection() const
    {
        return m_lastDirection;
    }

    // SelectableMixin
    [[nodiscard]] Position start() const override;
    [[nodiscard]] Position end() const override;
    [[nodiscard]] Position getPositionInOffset(const QPointF& globalPoint) const override;
    [[nodiscard]] std::optional<QRectF>
    getCursorRectInPosition(const Position& position,
                            bool shiftWithBaseOffset = false) const override;
    [[nodiscard]] std::vector<QRectF>
    getRectsInSelection(const Selection& selection,
                        bool shiftWithBaseOffset = false) const override;
    [[nodiscard]] Selection getSelectionInRange(const QPointF& globalStart,
                                                const QPointF& globalEnd) const override;
    [[nodiscard]] QPointF localToGlobal(const QPointF& point,
                                        bool shiftWithBaseOffset = false) const override;
    [[nodiscard]] std::optional<Selection>
    getWordBoundaryInOffset(const QPointF& globalPoint) const override;
    [[nodiscard]] std::optional<Selection>
    getWordBoundaryInPosition(const Position& position) const override;
    [[nodiscard]] Qt::LayoutDirection textDirection() const override;
    [[nodiscard]] QRectF getBlockRect(bool shiftWithBaseOffset = false) const override;

protected:
    void rebuildContent() override;
    int layoutContent(int width) override;
    void paintEvent(QPaintEvent* event) override;
    [[nodiscard]] bool repaintsAfterLayout() const override { return true; }
    // The rows whose text or formats changed, when nothing else did.
    [[nodiscard]] std::optional<QRect> rebuiltArea() override;

    // What the rich text is built from: by default the configuration's and the block's text
    // styles, placeholder, alignment and the resolved direction. A block that paints its text
    // its own way (the code block's colouring) gives its own.
    [[nodiscard]] virtual ScrivletRichText::Inputs richTextInputs();
    // The space around the marker and text row: the configuration's padding by default; a block
    // that frames its text (a header above it) gives the frame's insets.
    [[nodiscard]] virtual QMargins textPadding() const;
    // The caret and the selected text's colours: the editor style's by default.
    [[nodiscard]] virtual QColor caretColor() const;
    [[nodiscard]] virtual QColor textSelectionColor() const;
    // The block's own text style, applied after the configuration's.
    [[nodiscard]] virtual TextStyle blockTextStyle() const { return {}; }
    // The hint applied under the configuration's placeholder style (a heading's size).
    [[nodiscard]] virtual TextStyle blockPlaceholderStyle() const { return {}; }
    [[nodiscard]] virtual QString placeholderText() const;
    // The marker's natural size; empty for none.
    [[nodiscard]] virtual QSizeF markerSize() const { return {}; }
    // Whether the marker runs the whole height of the text (the quote bar).
    [[nodiscard]] virtual bool stretchesMarker() const { return false; }
    virtual void paintMarker(QPainter&, const QRectF&) const {}
    // A widget that stands in for the painted marker (a host's icon builder); may be null.
    void setMarkerWidget(QWidget* widget);
    // Where the block key's box starts in the view: the block highlight starts there.
    [[nodiscard]] virtual QPointF blockKeyOffset() const { return {}; }
    // Whether the padded box paints the background (a heading and quote always do).
    [[nodiscard]] bool hasMarker() const { return !markerSize().isEmpty() || m_markerWidget; }

    [[nodiscard]] Qt::LayoutDirection calculateTextDirection();

private:
    // The marker's size as laid out (the host's marker widget stands in when given); empty for
    // none.
    [[nodiscard]] QSizeF shownMarkerSize() const;
    [[nodiscard]] static qreal markerBoxWidth(const QSizeF& marker);

    ScrivletRichText m_richText;
    std::optional<Qt::LayoutDirection> m_lastDirection;
    QPointF m_richOrigin;
    QRectF m_markerRect;
    QRect m_contentRect;
    QPointer<QWidget> m_markerWidget;
    // How the view stood when it was last rebuilt, to tell what the rebuild changed.
    struct BeforeRebuild {
        QPointF richOrigin;
        QRectF markerRect;
        QRect contentRect;
        int layoutCount = 0;
        Attributes attributes; // all but the text
    };
    std::optional<BeforeRebuild> m_beforeRebuild;
};

} // namespace scrivlet
