/*
 * Scrolls the page and keeps the selection in view. The platform service forwards to the scroll
 * controller, and the widget service wraps it and listens for selection changes. After a change it
 * waits for the next frame, then jumps if the target is unbuilt or far off, and looks again a
 * frame later, as a jump changes the layout. Once the target is near, the edge auto-scroller takes
 * over. Waiting steps share a flag that drops them when the service is destroyed.
 */
#include "service/scroll_service.h"

#include "editor_state/editor_state.h"
#include "extensions/command/node_navigation.h"
#include "infra/pure/scrivlet_editor_log.h"
#include "list_and_overlay/positioned_list.h"
#include "service/scroll_controller.h"

#include <QWidget>

#include <algorithm>
#include <cmath>

namespace scrivlet {

namespace {
constexpr int scrollDurationMs = 150;
// Jumps after the first, while estimated heights become measured ones.
constexpr int maxFollowUpJumps = 3;
} // namespace

DesktopScrollService::DesktopScrollService(EditorState& editorState,
                                           EditorScrollController& controller)
    : m_editorState(editorState), m_controller(controller)
{}

double DesktopScrollService::dy() const
{
    return m_controller.offsetNotifier().value();
}

std::optional<double> DesktopScrollService::onePageHeight() const
{
    const ScrollablePositionedList* list = m_controller.list();
    // Before the first layout there is no usable height, so callers get no value instead of 0.
    if (!list || !list->hasLayout())
        return std::nullopt;
    return list->height();
}

double DesktopScrollService::minScrollExtent() const
{
    const ScrollablePositionedList* list = m_controller.list();
    return list ? list->minScrollExtent() : 0;
}

double DesktopScrollService::maxScrollExtent() const
{
    const ScrollablePositionedList* list = m_controller.list();
    return list ? list->maxScrollExtent() : 0;
}

void DesktopScrollService::scrollTo(double dy, int durationMs)
{
    Q_UNUSED(durationMs);
    // Without a list both extents are 0, so the target becomes 0 whatever was asked for.
    m_controller.animateTo(std::clamp(dy, minScrollExtent(), maxScrollExtent()));
}

void DesktopScrollService::jumpTo(int index)
{
    m_controller.jumpTo(index);
}

void DesktopScrollService::jumpToTop()
{
    m_controller.jumpToTop();
}

void DesktopScrollService::jumpToBottom()
{
    m_controller.jumpToBottom();
}

void DesktopScrollService::startAutoScroll(const QPointF& offset, std::optional<double> edgeOffset,
                                           std::optional<AxisDirection> direction,
                                           std::optional<int> durationMs)
{
    if (AutoScroller* scroller = m_controller.autoScroller())
        scroller->startAutoScroll(offset, edgeOffset.value_or(200), direction,
                                  durationMs.value_or(80));
}

void DesktopScrollService::stopAutoScroll()
{
    if (AutoScroller* scroller = m_controller.autoScroller())
        scroller->stopAutoScroll();
}

void DesktopScrollService::enable()
{
    ScrivletEditorLog::scroll().debug(QStringLiteral("enable scroll service"));
}

void DesktopScrollService::disable()
{
    ScrivletEditorLog::scroll().debug(QStringLiteral("disable scroll service"));
}

ScrollServiceWidget::ScrollServiceWidget(EditorState& editorState,
                                         EditorScrollController& controller)
    : m_editorState(editorState), m_controller(controller), m_platform(editorState, controller)
{
    m_selectionListener =
        m_editorState.selectionNotifier().addListener([this] { onSelectionChanged(); });
}

ScrollServiceWidget::~ScrollServiceWidget()
{
    *m_alive = false;
    m_editorState.selectionNotifier().removeListener(m_selectionListener);
}

void ScrollServiceWidget::scrollTo(double dy, int durationMs)
{
    Q_UNUSED(durationMs);
    m_platform.scrollTo(dy, scrollDurationMs);
}

void ScrollServiceWidget::startAutoScroll(const QPointF& offset, std::optional<double> edgeOffset,
                                          std::optional<AxisDirection> direction,
                                          std::optional<int> durationMs)
{
    // The edge offset is filled in here, so the platform's own default of 200 does not apply to
    // calls made through this class.
    m_platform.startAutoScroll(offset, edgeOffset.value_or(100), direction, durationMs);
}

void ScrollServiceWidget::onSelectionChanged()
{
    const auto selection = m_editorState.selection();
    if (!selection || m_editorState.selectionUpdateReason() == SelectionUpdateReason::selectAll)
        return;
    const auto& extra = m_editorState.selectionExtraInfo();
    // The flag and the selection are copied now because the step runs a frame later, when the
    // editor state may hold others.
    const bool extended = extra && extra->value(selectionExtendedFromAnchorKey).toBool();
    afterNextFrame(
        [this, selection = *selection, extended] { scrollSelectionIntoView(selection, extended); });
}

void ScrollServiceWidget::afterNextFrame(std::function<void()> step)
{
    // The step usually captures this, and the editor state may run it after the service is gone.
    // The destructor sets the flag to false and releases it, and either one makes the step be
    // skipped.
    std::weak_ptr<bool> alive = m_alive;
    m_editorState.scheduleAfterNextFrame([alive, step = std::move(step)] {
        const auto flag = alive.lock();
        if (flag && *flag)
            step();
    });
}

bool ScrollServiceWidget::jumpToUnbuiltBlock(const Position& position)
{
    const ScrollablePositionedList* list = m_controller.list();
    // False also covers the cases where no jump is possible: no list, an empty path, an unattached
    // controller or a path without a node. Callers then go on to use the rectangles.
    if (!list || position.path.isEmpty() || !m_controller.itemScrollController().isAttached() ||
        !m_editorState.getNodeAtPath(position.path))
        return false;
    // A header occupies item 0.
    const int item = position.path[0] + (m_editorState.showHeader ? 1 : 0);
    if (list->itemWidget(item))
        return false;
    m_controller.itemScrollController().jumpTo(item, 0);
    return true;
}

bool ScrollServiceWidget::jumpNear(const QPointF& point)
{
    ScrollablePositionedList* list = m_controller.list();
    if (!list)
        return false;
    const QWidget* window = list->window();
    // The view's top is taken in window coordinates so that it can be compared with the point.
    const double viewTop = window ? list->mapTo(window, QPoint(0, 0)).y() : 0;
    const double viewHeight = list->height();
    const double edge = m_editorState.autoScrollEdgeOffset;
    // A square of side edge around the point has to fit in the view. With edge 100, a view from 0
    // to 600 and a point at y 2000, its bottom is 2050 and delta 1450, more than 600, so the list
    // jumps and the point lands at 550. A point at 1000 gives 450, which is left to the
    // auto-scroller.
    const QRectF area(point.x() - edge / 2, point.y() - edge / 2, edge, edge);
    double delta = 0;
    if (area.bottom() > viewTop + viewHeight)
        delta = area.bottom() - (viewTop + viewHeight);
    else if (area.top() < viewTop)
        delta = area.top() - viewTop;
    if (std::abs(delta) <= viewHeight)
        return false;
    // A running auto-scroll would keep moving the list after the jump, so it is stopped first.
    if (AutoScroller* scroller = m_controller.autoScroller())
        scroller->stopAutoScroll();
    list->setScrollOffset(list->scrollOffset() + delta);
    return true;
}

void ScrollServiceWidget::refineAfterJump(bool firstRect, int jumpsLeft)
{
    // Read afresh, since the selection may have changed or gone during the frame.
    const auto selection = m_editorState.selection();
    if (!selection)
        return;
    // Each further jump passes on one less, so starting from 3 there are at most three; at 0 both
    // jumps are skipped and the auto-scroller finishes the way.
    if (jumpsLeft > 0 && jumpToUnbuiltBlock(selection->end)) {
        afterNextFrame([this, firstRect, jumpsLeft] { refineAfterJump(firstRect, jumpsLeft - 1); });
        return;
    }
    const std::vector<QRectF> rects = selectionRectsOf(m_editorState);
    if (rects.empty())
        return;
    const QRectF target = firstRect ? rects.front() : rects.back();
    const QPointF point(target.right(), target.center().y());
    if (jumpsLeft > 0 && jumpNear(point)) {
        afterNextFrame([this, firstRect, jumpsLeft] { refineAfterJump(firstRect, jumpsLeft - 1); });
        return;
    }
    startAutoScroll(point, m_editorState.autoScrollEdgeOffset, std::nullopt, 0);
}

void ScrollServiceWidget::scrollSelectionIntoView(const Selection& selection,
                                                  bool extendedFromAnchor)
{
    const AutoScroller* scroller = m_controller.autoScroller();
    // While a drag is auto-scrolling, a jump would fight with it, so this change neither scrolls
    // nor updates m_lastSelection.
    const bool dragScrolling = scroller && scroller->isAutoScrolling();
    // The end of a long paste lies far past the blocks the list keeps built.
    if (!dragScrolling && jumpToUnbuiltBlock(selection.end)) {
        // Recorded on this path too, so the next change is compared with this selection. The jump
        // went to the selection's end, so the follow-up aims at the last rectangle.
        m_lastSelection = selection;
        afterNextFrame([this] { refineAfterJump(false, maxFollowUpJumps); });
        return;
    }
    const std::vector<QRectF> rects = selectionRectsOf(m_editorState);
    if (rects.empty())
        return;
    if (dragScrolling)
        return;
    QRectF target = rects.back();
    bool firstRect = false;
    // m_lastSelection still holds the earlier selection here and is replaced only after the test.
    // The first rectangle is the target when that one was single and this one is forward and
    // extended from its anchor; otherwise it is the last.
    if (m_lastSelection && m_lastSelection->isSingle() && extendedFromAnchor &&
        selection.isForward()) {
        target = rects.front();
        firstRect = true;
    }
    m_lastSelection = selection;
    const QPointF point(target.right(), target.center().y());
    // The choice of rectangle goes along with the follow-up, which measures it again in the new
    // layout.
    if (jumpNear(point)) {
        afterNextFrame([this, firstRect] { refineAfterJump(firstRect, maxFollowUpJumps); });
        return;
    }
    startAutoScroll(point, m_editorState.autoScrollEdgeOffset, std::nullopt, 0);
}

} // namespace scrivlet
