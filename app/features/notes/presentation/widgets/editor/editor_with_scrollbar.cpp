/*
 * Lays a fading scrollbar over an editor whose list reports just the positions of items near the
 * viewport. ScrollbarEstimate remembers each block height it has seen, in viewport heights, and
 * uses their mean for the rest. Position changes flow through it into the thumb's size and place;
 * a drag or tap on the strip flows the other way, from a fraction of the track to a block and an
 * alignment for the scroll controller. While a drag runs, the pointer owns the scroll fraction and
 * reported positions may change the thumb's size but not its place.
 */
#include "features/notes/presentation/widgets/editor/editor_with_scrollbar.h"

#include "core/theme/app_colors_context.h"
#include "editor_state/editor_state.h"
#include "infra/pure/timer_source.h"
#include "service/scroll_controller.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>
#include <limits>

namespace varnel {

// ---- the estimate ----

double ScrollbarEstimate::heightOf(int index, double mean) const
{
    const auto it = m_itemHeights.find(index);
    return it != m_itemHeights.end() ? it->second : mean;
}

// Gives the mean and total height in viewports. With heights 0.2 and 0.4 known out of 10 blocks,
// the mean is 0.3 and the total 3.0. With nothing measured the blocks share one viewport, so there
// is nothing to scroll yet.
ScrollbarEstimate::Heights ScrollbarEstimate::computeHeights(int blockCount) const
{
    Heights result;
    if (m_itemHeights.empty()) {
        result.mean = blockCount > 0 ? 1.0 / blockCount : 0;
    } else {
        double sum = 0;
        for (const auto& [index, height] : m_itemHeights) {
            sum += height;
        }
        result.mean = sum / double(m_itemHeights.size());
    }
    double total = 0;
    for (int i = 0; i < blockCount; ++i) {
        total += heightOf(i, result.mean);
    }
    // The total is a divisor for the thumb size, so it must never be zero.
    result.total = total > 0 ? total : 1;
    return result;
}

double ScrollbarEstimate::clampThumbHeight(double thumbFraction, double trackHeight)
{
    if (trackHeight <= 0) {
        return 0;
    }
    // The thumb is at least 48 pixels high, or the whole track if that is shorter: 0.05 of a 400
    // pixel track would be 20 and becomes 48. Taking the smaller value as lower bound keeps it
    // from passing the upper one, which std::clamp does not allow.
    return std::clamp(thumbFraction * trackHeight, std::min(48.0, trackHeight), trackHeight);
}

// Turns a scroll fraction into the block at the viewport's top and the offset of its leading edge.
// The scrollable span is the total less the one viewport on screen. With heights 0.5, 1, 0.5 and 1
// the span is 2, so fraction 0.5 aims at 1.0. Block 0 ends at 0.5 and block 1 at 1.5, which gives
// block 1 at alignment -0.5.
ScrollbarEstimate::Target ScrollbarEstimate::scrollTargetAtFraction(int blockCount,
                                                                    double fraction) const
{
    const auto [mean, total] = computeHeights(blockCount);
    const double span = total - 1;
    if (span <= 0 || blockCount <= 0) {
        return {0, 0};
    }
    const double target = fraction * span;
    double start = 0;
    for (int i = 0; i < blockCount; ++i) {
        const double end = start + heightOf(i, mean);
        if (target < end) {
            return {i, -(target - start)};
        }
        start = end;
    }
    // A fraction up to 1 normally ends inside the loop. This fallback puts the last block's end at
    // the viewport's bottom: a height of 2.5 gives -1.5, and a block shorter than the viewport
    // gets 0.
    const int last = blockCount - 1;
    return {last, -std::max(heightOf(last, mean) - 1, 0.0)};
}

// Learns the heights of the visible blocks and derives the thumb from them. No result means that
// nothing usable was reported, and the caller keeps the geometry it has.
std::optional<ScrollbarEstimate::Geometry>
ScrollbarEstimate::onPositions(const std::vector<scrivlet::ItemPosition>& positions, int blockCount)
{
    if (positions.empty() || blockCount <= 0) {
        return std::nullopt;
    }
    const auto visiblePart = [](const scrivlet::ItemPosition& p) {
        return p.itemTrailingEdge - std::clamp(p.itemLeadingEdge, 0.0, 1.0);
    };
    // The same index may be reported twice; the entry showing more of the block wins. The map is
    // ordered by index, so its first entry is the topmost visible block.
    std::map<int, scrivlet::ItemPosition> visible;
    for (const auto& p : positions) {
        if (p.itemTrailingEdge <= 0 || p.itemLeadingEdge >= 1) {
            continue;
        }
        const auto it = visible.find(p.index);
        if (it == visible.end()) {
            visible.emplace(p.index, p);
        } else if (visiblePart(p) > visiblePart(it->second)) {
            it->second = p;
        }
    }
    if (visible.empty()) {
        return std::nullopt;
    }
    for (const auto& [index, p] : visible) {
        const double height = p.itemTrailingEdge - p.itemLeadingEdge;
        if (height > 0) {
            m_itemHeights[index] = height;
        }
    }
    const auto& first = visible.begin()->second;
    const auto [mean, total] = computeHeights(blockCount);
    Geometry geometry;
    geometry.thumbFraction = std::clamp(1 / total, 0.05, 1.0);
    double above = 0;
    for (int i = 0; i < first.index; ++i) {
        above += heightOf(i, mean);
    }
    // The part of the first block scrolled out above the viewport. If block 2 leads at -0.1, all
    // heights are 0.5 and the total is 5, the fraction is (1.0 + 0.1) / 4 = 0.275. A leading edge
    // below the top counts as nothing hidden.
    const double hidden = std::clamp(-first.itemLeadingEdge, 0.0, heightOf(first.index, mean));
    geometry.scrollFraction =
        total - 1 > 0 ? std::clamp((above + hidden) / (total - 1), 0.0, 1.0) : 0;
    return geometry;
}

// ---- the strip ----

class EditorWithScrollbar::Strip : public QWidget
{
public:
    explicit Strip(EditorWithScrollbar* owner) : QWidget(owner), m_owner(owner)
    {
        setObjectName(QStringLiteral("editorScrollbar"));
        setMouseTracking(true);
        setCursor(Qt::ArrowCursor);
    }

    double opacity = 0;

    QRectF thumbRect() const
    {
        const double h = height();
        const double t = ScrollbarEstimate::clampThumbHeight(m_owner->m_thumbFraction, h);
        // The thumb travels over the track less its own height, so fraction 1 rests it on the
        // bottom edge. It is 10 pixels wide with a gap of 2 on the right.
        return QRectF(width() - 2 - 10, (h - t) * m_owner->m_scrollFraction, 10, t);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        // A faded strip paints nothing but is still a shown widget, so the pointer entering it can
        // bring the thumb back.
        if (opacity <= 0) {
            return;
        }
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setOpacity(opacity);
        const auto& colors = AppColorsContext::colors(this);
        const bool strong = m_owner->m_isDragging || m_owner->m_isHovered;
        QPainterPath thumb;
        thumb.addRoundedRect(thumbRect(), 5, 5);
        painter.fillPath(thumb, AppColors::withOpacity(colors.textMuted, strong ? 0.6 : 0.3));
    }
    void enterEvent(QEnterEvent*) override { m_owner->onHover(true); }
    void leaveEvent(QEvent*) override { m_owner->onHover(false); }
    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() != Qt::LeftButton) {
            return;
        }
        m_pressY = event->position().y();
        m_moved = false;
        m_owner->onDragStart(m_pressY, height());
    }
    void mouseMoveEvent(QMouseEvent* event) override
    {
        // Mouse tracking is on, so moves also arrive with no button pressed; those are ignored
        // here.
        if (!m_owner->m_isDragging) {
            return;
        }
        // Any vertical movement turns the press into a drag for good, even if the pointer returns
        // to where it started. Sideways movement alone still counts as a tap.
        m_moved = m_moved || std::abs(event->position().y() - m_pressY) > 0;
        if (m_moved) {
            m_owner->onDragUpdate(event->position().y());
        }
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (!m_owner->m_isDragging) {
            return;
        }
        if (!m_moved && height() > 0) {
            // A tap: the point that far down the track goes to the top of the viewport.
            const double fraction = std::clamp(event->position().y() / height(), 0.0, 1.0);
            m_owner->jumpTo(
                m_owner->m_estimate.scrollTargetAtFraction(m_owner->blockCount(), fraction));
        }
        m_owner->onDragEnd();
    }

private:
    EditorWithScrollbar* m_owner;
    double m_pressY = 0;
    bool m_moved = false;
};

// ---- the wrapper ----

EditorWithScrollbar::EditorWithScrollbar(scrivlet::EditorState& editorState,
                                         scrivlet::EditorScrollController& scrollController,
                                         scrivlet::TimerSource& timers, QWidget* child,
                                         int headerItems, QWidget* parent)
    : QWidget(parent), m_editorState(editorState), m_scrollController(scrollController),
      m_timers(timers), m_child(child), m_headerItems(headerItems), m_strip(new Strip(this)),
      m_fade(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("editorWithScrollbar"));
    if (child) {
        // setParent hides a widget, hence the show. The strip is raised afterwards so that it lies
        // above the child.
        child->setParent(this);
        child->show();
    }
    m_strip->raise();
    m_strip->hide();
    m_fade->setDuration(300);
    connect(m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_strip->opacity = value.toDouble();
        m_strip->update();
    });
    m_positionsListener =
        m_scrollController.itemPositionsListener().addListener([this] { onPositionsChanged(); });
}

EditorWithScrollbar::~EditorWithScrollbar()
{
    // The listener captures this and the scroll controller is not owned here, so it must be
    // removed before the wrapper goes.
    m_scrollController.itemPositionsListener().removeListener(m_positionsListener);
    cancelHide();
}

QWidget* EditorWithScrollbar::strip() const
{
    // isHidden asks whether the strip itself was hidden, so the result does not depend on the
    // wrapper being on screen.
    return m_strip->isHidden() ? nullptr : m_strip;
}

QRectF EditorWithScrollbar::thumbRect() const
{
    return m_strip->thumbRect();
}

int EditorWithScrollbar::blockCount() const
{
    return int(m_editorState.document().root()->children().size());
}

void EditorWithScrollbar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_child) {
        m_child->setGeometry(rect());
    }
    m_strip->setGeometry(width() - stripWidth, 0, stripWidth, height());
}

void EditorWithScrollbar::updateStrip()
{
    // A document that fits or nearly fits gets no strip: a total of 1.05 viewports gives about
    // 0.952 and hides it, while 1.1 gives about 0.909 and shows it.
    const bool shown = blockCount() > 0 && m_thumbFraction < 0.95;
    m_strip->setVisible(shown);
    if (shown) {
        m_strip->raise();
    }
    m_strip->update();
}

void EditorWithScrollbar::onPositionsChanged()
{
    std::vector<scrivlet::ItemPosition> blocks;
    for (const auto& p : m_scrollController.itemPositionsListener().value()) {
        if (p.index >= m_headerItems) {
            // The list's leading header items are not blocks. With one header, list item 3 is
            // block 2; jumpTo adds the offset back.
            blocks.push_back({p.index - m_headerItems, p.itemLeadingEdge, p.itemTrailingEdge});
        }
    }
    const auto geometry = m_estimate.onPositions(blocks, blockCount());
    if (!geometry) {
        return;
    }
    if (m_isDragging) {
        // Taking the scroll fraction as well would pull the thumb away from the pointer, since it
        // is derived from estimated heights.
        if (geometry->thumbFraction != m_thumbFraction) {
            m_thumbFraction = geometry->thumbFraction;
            updateStrip();
        }
        return;
    }
    m_scrollFraction = geometry->scrollFraction;
    m_thumbFraction = geometry->thumbFraction;
    setVisibleNow(true);
    updateStrip();
    if (!m_isHovered) {
        scheduleHide();
    }
}

void EditorWithScrollbar::setVisibleNow(bool visible)
{
    if (m_isVisible == visible) {
        return;
    }
    m_isVisible = visible;
    m_fade->stop();
    // Starting from the present opacity avoids a jump when a fade is reversed: one turned back at
    // 0.4 goes on from 0.4 to 1.
    m_fade->setStartValue(m_strip->opacity);
    m_fade->setEndValue(visible ? 1.0 : 0.0);
    m_fade->start();
}

void EditorWithScrollbar::cancelHide()
{
    if (m_hideTimer != 0) {
        m_timers.cancelTimer(m_hideTimer);
        m_hideTimer = 0;
    }
}

// Starts the delay afresh, so continued scrolling keeps the thumb visible. Hover and drag are
// checked again when the timer fires, as either may have begun in the meantime.
void EditorWithScrollbar::scheduleHide()
{
    cancelHide();
    QPointer<EditorWithScrollbar> self(this);
    m_hideTimer = m_timers.startTimer(hideDelayMs, [self] {
        if (!self) {
            return;
        }
        self->m_hideTimer = 0;
        if (!self->m_isDragging && !self->m_isHovered) {
            self->setVisibleNow(false);
        }
    });
}

void EditorWithScrollbar::onHover(bool hovered)
{
    m_isHovered = hovered;
    if (hovered) {
        cancelHide();
        setVisibleNow(true);
    } else if (!m_isDragging) {
        scheduleHide();
    }
    m_strip->update();
}

void EditorWithScrollbar::onDragStart(double y, double trackHeight)
{
    m_isDragging = true;
    m_dragTrackHeight = trackHeight;
    cancelHide();
    const double t = ScrollbarEstimate::clampThumbHeight(m_thumbFraction, trackHeight);
    // Remembers where on the thumb it was gripped. On a 400 pixel track with a 100 pixel thumb at
    // fraction 0.5 the thumb starts at 150, so a press at 180 gives 30. The thumb does not move
    // until the first onDragUpdate.
    m_dragGrabOffset = y - (trackHeight - t) * m_scrollFraction;
    if (m_dragGrabOffset < 0 || m_dragGrabOffset > t) {
        // A press on the track, not on the thumb: the thumb centres under the pointer.
        m_dragGrabOffset = t / 2;
    }
    setVisibleNow(true);
    m_strip->update();
}

void EditorWithScrollbar::onDragUpdate(double y)
{
    const double h = m_dragTrackHeight;
    const int n = blockCount();
    const double t = ScrollbarEstimate::clampThumbHeight(m_thumbFraction, h);
    if (h <= 0 || n == 0 || h - t <= 0) {
        return;
    }
    // Continuing that example, the pointer at 230 gives (230 - 30) / 300, about 0.67. The check
    // above rules out a thumb that fills the track, which would divide by zero.
    const double fraction = std::clamp((y - m_dragGrabOffset) / (h - t), 0.0, 1.0);
    m_scrollFraction = fraction;
    m_strip->update();
    jumpTo(m_estimate.scrollTargetAtFraction(n, fraction));
}

void EditorWithScrollbar::onDragEnd()
{
    m_isDragging = false;
    // The pointer may still be over the strip; the timer's own check then leaves the thumb
    // visible.
    scheduleHide();
    m_strip->update();
}

void EditorWithScrollbar::jumpTo(const ScrollbarEstimate::Target& target)
{
    auto& items = m_scrollController.itemScrollController();
    if (items.isAttached()) {
        items.jumpTo(target.index + m_headerItems, target.alignment);
    }
}

} // namespace varnel
