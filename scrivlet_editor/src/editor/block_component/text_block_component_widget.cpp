/*
 * Lays out, paints and answers geometry queries for a block made of an optional marker beside rich
 * text. A rebuild goes through rebuildContent, which snapshots the old state and gives the rich
 * text new inputs; layoutContent then wraps the text and fixes the marker box and the text origin;
 * rebuiltArea compares the outcome with the snapshot to narrow the repaint. Painting and the
 * position queries read that stored geometry, so they describe the latest layout. Three coordinate
 * spaces meet here: window points, view points, and points relative to m_richOrigin.
 */
#include "editor/block_component/text_block_component_widget.h"

#include "editor/block_component/block_component_direction.h"
#include "editor_state/editor_state.h"
#include "render/caret_controller.h"
#include "render/selection_area_painter.h"
#include "service/editor_service.h"
#include "service/editor_view_host.h"

#include <QPainter>
#include <QPainterPath>
#include <cmath>
#include <utility>

namespace scrivlet {

void TextBlockComponentWidget::setComposingRange(std::optional<std::pair<int, int>> range)
{
    // An unchanged range ends here, so repeated input method updates cost no repaint.
    if (m_richText.composingRange() == range)
        return;
    m_richText.setComposingRange(range);
    update();
}

std::optional<SpanHit> TextBlockComponentWidget::pointerSpanAt(const QPointF& windowPoint) const
{
    // The rich text knows nothing of padding or marker, so the window point is first mapped into
    // the view and then shifted by the text origin.
    const QPointF local = QPointF(mapFrom(window(), windowPoint)) - m_richOrigin;
    return m_richText.pointerSpanAt(local);
}

void TextBlockComponentWidget::setHoveredSpan(std::optional<int> start)
{
    // The rich text reports whether the hovered span changed; without a change the cursor is left
    // alone too.
    if (!m_richText.setHoveredSpan(start))
        return;
    const auto handler = m_richText.hoveredHandler();
    setCursor(handler ? handler->cursor() : Qt::IBeamCursor);
    update();
}

namespace {

const EditorStyle& styleOf(EditorService* service)
{
    // Static, because the constructor hands the address of this style to the rich text, which
    // outlives the call.
    static const EditorStyle fallback = EditorStyle::desktop();
    return service ? service->editorStyle() : fallback;
}

} // namespace

// The base class has taken the node by move, so the rich text must read it back through
// this->node(); the parameter of the same name is already emptied.
TextBlockComponentWidget::TextBlockComponentWidget(NodePtr node, EditorService* service,
                                                   BlockComponentConfiguration configuration)
    : BlockComponentWidget(std::move(node), service, std::move(configuration)),
      m_richText(this->node().get(), &styleOf(service))
{
    setCursor(Qt::IBeamCursor);
}

QString TextBlockComponentWidget::placeholderText() const
{
    return configuration().placeholderText(*node());
}

Qt::LayoutDirection TextBlockComponentWidget::calculateTextDirection()
{
    // The previous direction is an input as well as the result's destination, so m_lastDirection
    // may only be overwritten at the end, after the comparison below.
    const Qt::LayoutDirection direction =
        calculateNodeDirection(*node(), m_lastDirection, service());
    Node* parent = node()->parent();
    // A parent that itself has a parent is a real block, not the root of the document. An empty
    // m_lastDirection differs from any direction, so the first calculation also notifies the
    // parent.
    const bool nested = parent && parent->parent();
    if (nested && m_lastDirection != direction &&
        node()->attributesRef().string("textDirection") == QLatin1String("auto") && service() &&
        service()->host()) {
        // The parent indents its children by its first child's direction.
        QPointer<BlockComponentWidget> parentView = service()->viewOf(parent);
        // Deferred, since this runs while the child itself is being rebuilt. The QPointer turns
        // the callback into a no-op if the parent's view is destroyed before the frame ends.
        service()->host()->scheduleAfterNextFrame([parentView] {
            if (parentView)
                parentView->markDirty();
        });
    }
    m_lastDirection = direction;
    return direction;
}

ScrivletRichText::Inputs TextBlockComponentWidget::richTextInputs()
{
    const auto& config = configuration();
    const Node& n = *node();
    ScrivletRichText::Inputs inputs;
    inputs.textDirection = calculateTextDirection();
    // An alignment set on the node wins over the configuration's default.
    const auto align = blockAlignment(n);
    inputs.textAlign = align ? *align : config.textAlign(n);
    inputs.placeholderText = placeholderText();
    const TextStyle configStyle = config.textStyle(n);
    const TextStyle ownStyle = blockTextStyle();
    // Both styles are captured by value, so the decorator keeps the styles as they stood at this
    // rebuild; a later change shows up after the next one.
    inputs.textSpanDecorator = [configStyle, ownStyle](const TextSpan& span) {
        TextSpan s = span;
        s.style = s.style.value_or(TextStyle{}).combine(configStyle).combine(ownStyle);
        return s;
    };
    const TextStyle placeholderStyle = config.placeholderTextStyle(n);
    const TextStyle ownPlaceholder = blockPlaceholderStyle();
    inputs.placeholderTextSpanDecorator = [placeholderStyle, ownPlaceholder](const TextSpan& span) {
        TextSpan s = span;
        // The order is the reverse of the text decorator's: here the block's own style is combined
        // before the configuration's.
        s.style = s.style.value_or(TextStyle{}).combine(ownPlaceholder).combine(placeholderStyle);
        return s;
    };
    return inputs;
}

namespace {

// Copies every attribute but "delta", so that comparing two results ignores an edit of the text
// while still noticing any other changed attribute.
Attributes withoutText(const Attributes& attributes)
{
    Attributes rest;
    for (const auto& key : attributes.keys())
        if (key != "delta")
            rest.set(key, attributes.value(key));
    return rest;
}

} // namespace

void TextBlockComponentWidget::rebuildContent()
{
    // Taken before the inputs are replaced, as rebuiltArea needs the geometry and layout count
    // from before this rebuild.
    m_beforeRebuild = BeforeRebuild{m_richOrigin, m_markerRect, m_contentRect,
                                    m_richText.layoutCount(), withoutText(node()->attributesRef())};
    m_richText.setBaseFont(font());
    m_richText.setInputs(richTextInputs());
}

std::optional<QRect> TextBlockComponentWidget::rebuiltArea()
{
    // The snapshot is consumed, so each one serves a single comparison; a second call without a
    // rebuild returns nullopt.
    const auto before = std::exchange(m_beforeRebuild, std::nullopt);
    // One new layout of the text, which kept some of its lines, and nothing else moved.
    const auto rows = m_richText.changedRows();
    // Any doubt gives nullopt, meaning no narrowed area. The count must have grown by exactly one,
    // because the changed rows compare one layout with the one just before it. Blocks with a
    // marker are excluded altogether.
    if (!before || !rows || rows->second <= rows->first ||
        m_richText.layoutCount() != before->layoutCount + 1 || hasMarker() ||
        m_richOrigin != before->richOrigin || m_markerRect != before->markerRect ||
        m_contentRect != before->contentRect ||
        !(withoutText(node()->attributesRef()) == before->attributes))
        return std::nullopt;
    const qreal top = m_richOrigin.y() + rows->first;
    // The strip spans the full width and gets one extra pixel above and below. With the text
    // origin at y 4 and changed rows 20 to 40, it covers y 24 to 44 and grows to 23 to 45, then is
    // clipped to the view.
    const QRect area = QRectF(0, top, width(), rows->second - rows->first).toAlignedRect();
    return area.adjusted(0, -1, 0, 1) & rect();
}

QMargins TextBlockComponentWidget::textPadding() const
{
    return configuration().padding(*node());
}

QColor TextBlockComponentWidget::caretColor() const
{
    return styleOf(service()).cursorColor;
}

QColor TextBlockComponentWidget::textSelectionColor() const
{
    return styleOf(service()).selectionColor;
}

void TextBlockComponentWidget::setMarkerWidget(QWidget* widget)
{
    // Deletion is deferred because the old widget may be the one whose event led here. Passing
    // null just removes the marker widget.
    if (m_markerWidget)
        m_markerWidget->deleteLater();
    m_markerWidget = widget;
    if (widget) {
        // Reparenting hides a QWidget, hence the explicit show() after it.
        widget->setParent(this);
        widget->show();
    }
}

QSizeF TextBlockComponentWidget::shownMarkerSize() const
{
    // A non-empty painted size wins; the widget's size hint counts when markerSize() is empty.
    const QSizeF marker = markerSize();
    return m_markerWidget && marker.isEmpty() ? QSizeF(m_markerWidget->sizeHint()) : marker;
}

qreal TextBlockComponentWidget::markerBoxWidth(const QSizeF& marker)
{
    // A marker 22 wide gets a box of 26, which with the spacing of 4 makes a column of 30.
    return marker.isEmpty() ? 0 : std::max<qreal>(markerMinWidth, marker.width());
}

qreal TextBlockComponentWidget::maxIntrinsicWidth()
{
    // Lets the width be asked for before the first rebuild: a missing decorator shows that the
    // inputs were not filled in yet.
    if (!m_richText.isLaidOut() && m_richText.inputs().textSpanDecorator == nullptr)
        rebuildContent();
    const QMargins padding = textPadding();
    const QSizeF marker = shownMarkerSize();
    const qreal markerColumn = marker.isEmpty() ? 0 : markerBoxWidth(marker) + markerSpacing;
    return padding.left() + padding.right() + markerColumn + m_richText.maxIntrinsicWidth();
}

int TextBlockComponentWidget::layoutContent(int width)
{
    if (!m_richText.isLaidOut() && m_richText.inputs().textSpanDecorator == nullptr)
        rebuildContent();
    const Node& n = *node();
    const QMargins padding = textPadding();
    const auto align = blockAlignment(n);
    const bool rtl = m_richText.inputs().textDirection == Qt::RightToLeft;
    // Kept at 1 or more, so padding wider than the view cannot produce a zero or negative wrapping
    // width.
    const int available = qMax(1, width - padding.left() - padding.right());

    const QSizeF marker = shownMarkerSize();
    const bool withMarker = !marker.isEmpty();
    const qreal markerBoxWidth = this->markerBoxWidth(marker);
    const qreal markerColumn = withMarker ? markerBoxWidth + markerSpacing : 0;
    qreal textWidth = std::max<qreal>(1, available - markerColumn);
    // The first pass uses the full width; its natural width then decides whether an aligned row
    // can shrink.
    qreal textHeight = m_richText.layout(textWidth);
    qreal rowX = 0;
    if (align) {
        // An aligned row keeps its natural width and stands left, centred or right.
        const qreal natural = std::min(textWidth, std::ceil(m_richText.naturalWidth()) + 1);
        // Laid out again at the narrower width so lines are placed inside the shrunken row. With
        // 400 available, a marker column of 30 and a natural width of 99.2, the text gets 101 and
        // the row 131; centred it starts at 134.5, right-aligned at 269.
        if (natural < textWidth) {
            textWidth = natural;
            textHeight = m_richText.layout(textWidth);
        }
        const qreal rowWidth = markerColumn + textWidth;
        if (*align == TextAlign::center)
            rowX = (available - rowWidth) / 2;
        else if (*align == TextAlign::right)
            rowX = available - rowWidth;
    }
    // The marker box is at least as tall as the first line, so a marker centred in its box lines
    // up with that line and not with the middle of a long paragraph.
    const qreal firstLine = std::max<qreal>(m_richText.firstLineHeight(), 0);
    qreal markerHeight =
        withMarker ? std::max<qreal>({qreal(markerMinHeight), marker.height(), firstLine}) : 0;
    const qreal rowHeight = std::max(textHeight, markerHeight);
    // Must follow rowHeight, which is itself computed from the unstretched marker height.
    if (stretchesMarker())
        markerHeight = rowHeight;
    const qreal left = padding.left() + rowX;
    // Right-to-left mirrors the row: the text comes first from the left and the marker stands
    // after it, with the same spacing between them.
    if (rtl) {
        m_richOrigin = QPointF(left, padding.top());
        m_markerRect = withMarker ? QRectF(left + textWidth + markerSpacing, padding.top(),
                                           markerBoxWidth, markerHeight)
                                  : QRectF();
    } else {
        m_markerRect =
            withMarker ? QRectF(left, padding.top(), markerBoxWidth, markerHeight) : QRectF();
        m_richOrigin = QPointF(left + markerColumn, padding.top());
    }
    // The widget keeps its hinted size and is centred on the box, so it is not stretched even when
    // the box is.
    if (m_markerWidget) {
        const QSize hint = m_markerWidget->sizeHint();
        const QPointF c = m_markerRect.center();
        m_markerWidget->setGeometry(QRectF(c.x() - hint.width() / 2.0, c.y() - hint.height() / 2.0,
                                           hint.width(), hint.height())
                                        .toRect());
    }
    // Rounded up, so a fractional text height does not lose its last pixel row.
    const int height = int(std::ceil(padding.top() + rowHeight + padding.bottom()));
    m_contentRect = QRect(0, 0, width, height);
    return height;
}

// Paints back to front: background, block highlight, marker, inline selection, text, caret. Moving
// the selection after the text would tint the glyphs. Without a service there is no editor state,
// so selection and caret are skipped.
void TextBlockComponentWidget::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    const auto& style = styleOf(service());
    if (const auto bg = blockBackgroundColor(*node()); bg && bg->alpha() > 0)
        painter.fillRect(rect(), *bg);

    const Path path = node()->path();
    const auto& selection = service() ? editorState().selection() : std::nullopt;
    const bool blockSelection = service() && editorState().selectionType() == SelectionType::block;
    if (selection && blockSelection && path.inSelection(selection, true)) {
        const QMargins margin = configuration().blockSelectionAreaMargin(*node());
        QPainterPath highlight;
        highlight.addRoundedRect(getBlockRect(true).marginsRemoved(QMarginsF(margin)), 4, 4);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(highlight, style.selectionColor);
        painter.setRenderHint(QPainter::Antialiasing, false);
    }
    // A marker widget draws itself as a child, so painting here as well would show two markers.
    if (!m_markerRect.isEmpty() && !m_markerWidget)
        paintMarker(painter, m_markerRect);
    if (selection && !blockSelection && !selection->isCollapsed()) {
        auto rects = getRectsInSelection(*selection, true);
        // A lone zero-width rectangle has nothing to fill and is dropped.
        if (!(rects.size() == 1 && rects.front().width() == 0))
            SelectionAreaPainter{std::move(rects), textSelectionColor()}.paint(painter);
    }
    m_richText.paint(painter, m_richOrigin, event->rect());
    if (service() && service()->host() && service()->host()->caret().isShownIn(this)) {
        const QRectF caret = service()->host()->caret().rect();
        const QColor color = caretColor();
        // A covering caret lies over the text, so its alpha is replaced by 51 of 255, a fifth, to
        // keep the character readable.
        painter.fillRect(caret, cursorStyle() == CursorStyle::cover
                                    ? QColor(color.red(), color.green(), color.blue(), 51)
                                    : color);
    }
}

Position TextBlockComponentWidget::start() const
{
    return {node()->path(), 0};
}

Position TextBlockComponentWidget::end() const
{
    // A node without a delta ends where it starts, at offset 0.
    const auto delta = node()->delta();
    return {node()->path(), delta ? int(delta->length()) : 0};
}

Position TextBlockComponentWidget::getPositionInOffset(const QPointF& globalPoint) const
{
    // Despite the parameter's name, the point is in window coordinates, the same space
    // localToGlobal returns. It is rounded to whole pixels before mapping.
    const QPointF local = QPointF(mapFrom(window(), globalPoint.toPoint())) - m_richOrigin;
    return {node()->path(), m_richText.offsetAt(local)};
}

std::optional<QRectF> TextBlockComponentWidget::getCursorRectInPosition(const Position& position,
                                                                        bool shift) const
{
    auto rect = m_richText.caretRect(position.offset);
    // Unshifted rectangles are relative to the text's corner; shifted ones are in view
    // coordinates, as painting needs.
    if (rect && shift)
        rect->translate(m_richOrigin);
    return rect;
}

std::vector<QRectF> TextBlockComponentWidget::getRectsInSelection(const Selection& selection,
                                                                  bool shift) const
{
    auto rects = m_richText.rectsInSelection(selection, node()->path());
    if (shift)
        for (auto& r : rects)
            r.translate(m_richOrigin);
    return rects;
}

Selection TextBlockComponentWidget::getSelectionInRange(const QPointF& globalStart,
                                                        const QPointF& globalEnd) const
{
    const Path path = node()->path();
    if (!node()->delta())
        return Selection::collapsed({path, 0});
    // The two ends keep the order given, so a backward drag yields a selection whose end lies
    // before its start.
    return {getPositionInOffset(globalStart), getPositionInOffset(globalEnd)};
}

QPointF TextBlockComponentWidget::localToGlobal(const QPointF& point, bool shift) const
{
    // The flag says that the point already includes the text origin, so here the origin is added
    // when shift is false, the opposite of the rectangle queries.
    const QPointF inView = shift ? point : point + m_richOrigin;
    return QPointF(mapTo(window(), QPoint(0, 0))) + inView;
}

std::optional<Selection>
TextBlockComponentWidget::getWordBoundaryInOffset(const QPointF& globalPoint) const
{
    const QPointF local = QPointF(mapFrom(window(), globalPoint.toPoint())) - m_richOrigin;
    // Before the first layout no point can be matched to a character, so the word at offset 0 is
    // used.
    const int offset = m_richText.isLaidOut() ? m_richText.offsetAt(local) : 0;
    const auto [s, e] = m_richText.wordBoundary(offset);
    return Selection::single(node()->path(), s, e);
}

std::optional<Selection>
TextBlockComponentWidget::getWordBoundaryInPosition(const Position& position) const
{
    const auto [s, e] = m_richText.wordBoundary(position.offset);
    return Selection::single(node()->path(), s, e);
}

Qt::LayoutDirection TextBlockComponentWidget::textDirection() const
{
    // Left to right until the first rebuild has resolved a direction.
    return m_lastDirection.value_or(Qt::LeftToRight);
}

QRectF TextBlockComponentWidget::getBlockRect(bool shift) const
{
    const QPointF offset = blockKeyOffset();
    // The offset trims the left and top while the right and bottom edges stay on the view's: an
    // offset of (0, 10) in a 300 by 50 view gives 300 by 40.
    const QSizeF size(width() - offset.x(), height() - offset.y());
    return shift ? QRectF(offset, size) : QRectF(QPointF(), size);
}

} // namespace scrivlet
