#include "service/scroll_service.h"

#include "editor_state/editor_state.h"
#include "extensions/command/node_navigation.h"
#include "infra/pure/scrivlet_editor_log.h"
#include "service/scroll_controller.h"

#include <algorithm>

namespace scrivlet {

namespace {
constexpr int scrollDurationMs = 150;
const QString leftHandleMode = QStringLiteral("MobileSelectionDragMode.leftSelectionHandle");
const QString rightHandleMode = QStringLiteral("MobileSelectionDragMode.rightSelectionHandle");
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
    m_platform.startAutoScroll(offset, edgeOffset.value_or(100), direction, durationMs);
}

void ScrollServiceWidget::onSelectionChanged()
{
    const auto selection = m_editorState.selection();
    if (!selection || m_editorState.selectionUpdateReason() == SelectionUpdateReason::selectAll)
        return;
    const auto& extra = m_editorState.selectionExtraInfo();
    const bool extended = extra && extra->value(selectionExtendedFromAnchorKey).toBool();
    std::weak_ptr<bool> alive = m_alive;
    m_editorState.scheduleAfterNextFrame([this, alive, selection = *selection, extended] {
        if (alive.expired() || !*alive.lock())
            return;
        scrollSelectionIntoView(selection, extended);
    });
}

void ScrollServiceWidget::scrollSelectionIntoView(const Selection& selection,
                                                  bool extendedFromAnchor)
{
    const std::vector<QRectF> rects = selectionRectsOf(m_editorState);
    if (rects.empty())
        return;
    QString dragMode;
    if (const auto& extra = m_editorState.selectionExtraInfo())
        dragMode = extra->value(QStringLiteral("selection_drag_mode")).toString();
    const AutoScroller* scroller = m_controller.autoScroller();
    if (scroller && scroller->isAutoScrolling())
        return;
    QRectF target = rects.back();
    std::optional<AxisDirection> direction;
    if (dragMode == leftHandleMode) {
        target = rects.front();
        direction = AxisDirection::up;
    } else if (dragMode == rightHandleMode) {
        target = rects.back();
        direction = AxisDirection::down;
    } else if (m_lastSelection && m_lastSelection->isSingle() && extendedFromAnchor &&
               selection.isForward()) {
        target = rects.front();
    }
    m_lastSelection = selection;
    const QPointF point(target.right(), target.center().y());
    startAutoScroll(point, m_editorState.autoScrollEdgeOffset, direction, 0);
}

} // namespace scrivlet
