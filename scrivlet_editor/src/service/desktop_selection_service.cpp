/*
 * Turns pointer input over the editor into selections, hover marks, span taps and drop indicators.
 * Mouse events enter through handleMouseEvent and feed the gesture detector, whose callbacks find
 * the block under the point and write a selection to the editor state. Points called global here
 * are in the coordinates of the view's window, as are the block rectangles they are compared with.
 * The service also keeps its own current selection and the state of a running drag, and drops both
 * when the editor's selection becomes null. Delayed work holds a weak pointer to m_alive to notice
 * that the service is gone.
 */
#include "service/desktop_selection_service.h"

#include "editor/block_component/block_component_widget.h"
#include "editor_state/editor_state.h"
#include "extensions/command/node_navigation.h"
#include "extensions/services/editor_services.h"
#include "extensions/services/selectable_mixin.h"
#include "infra/pure/debounce.h"
#include "infra/pure/scrivlet_editor_log.h"
#include "list_and_overlay/overlay_host.h"
#include "service/editor_service.h"
#include "service/scroll_controller.h"

#include <QGraphicsOpacityEffect>
#include <QGuiApplication>
#include <QMouseEvent>
#include <algorithm>

namespace scrivlet {

namespace {

// One debounce per service: a resize of one editor never cancels another's refresh.
QString nextMetricsDebounceKey()
{
    // The counter is shared by all services and only grows, so a key is not used again after its
    // service is destroyed.
    static quint64 services = 0;
    return QStringLiteral("didChangeMetrics - update selection ") + QString::number(++services);
}

// Null when the editor has no services or no scroll service; callers then leave out the scrolling
// part.
ScrivletScrollService* scrollServiceOf(const EditorState& editorState)
{
    EditorServices* services = editorServicesOf(editorState);
    return services ? services->scrollService() : nullptr;
}

QString rectText(const QRectF& r)
{
    return QStringLiteral("rect from (%1, %2) to (%3, %4)")
        .arg(r.left())
        .arg(r.top())
        .arg(r.right())
        .arg(r.bottom());
}

} // namespace

DesktopSelectionService::DesktopSelectionService(EditorState& editorState, EditorService& service,
                                                 EditorScrollController& scrollController,
                                                 QWidget* view, TimerSource* timers)
    : m_editorState(editorState), m_service(service), m_scrollController(scrollController),
      m_view(view), m_timers(timers), m_gestures(timers),
      m_metricsDebounceKey(nextMetricsDebounceKey())
{
    m_gestures.onTapDown = [this](const TapDetails& d) { onTapDown(d); };
    m_gestures.onDoubleTapDown = [this](const TapDetails& d) { onDoubleTapDown(d); };
    m_gestures.onTripleTapDown = [this](const TapDetails& d) { onTripleTapDown(d); };
    m_gestures.onSecondaryTapDown = [this](const TapDetails& d) { onSecondaryTapDown(d); };
    m_gestures.onPanStart = [this](const QPointF& p) { onPanStart(p); };
    m_gestures.onPanUpdate = [this](const QPointF& p) { onPanUpdate(p); };
    m_gestures.onPanEnd = [this] { onPanEnd(); };
    // Only a null selection matters here. clearSelection does not write to the editor state, so
    // this listener cannot set off another round of notifications.
    m_selectionListener = m_editorState.selectionNotifier().addListener([this] {
        if (!m_editorState.selection())
            clearSelection();
    });
    m_scrollListener = m_editorState.addScrollViewScrolledListener([this] { onScrolled(); });
}

// The listeners and the pending refresh capture `this`, so they are withdrawn before the members
// go away.
DesktopSelectionService::~DesktopSelectionService()
{
    *m_alive = false;
    clearSelection();
    Debounce::cancel(m_metricsDebounceKey);
    m_editorState.selectionNotifier().removeListener(m_selectionListener);
    m_editorState.removeScrollViewScrolledListener(m_scrollListener);
    m_currentSelection.dispose();
    removeDropTarget();
}

std::vector<QRectF> DesktopSelectionService::selectionRects() const
{
    return selectionRectsOf(m_editorState);
}

void DesktopSelectionService::updateSelection(std::optional<Selection> selection)
{
    // The service's own copy is set first, so listeners called by the editor state already find it
    // up to date. A null selection comes back through the selection listener, which also ends any
    // drag.
    m_currentSelection.setValue(selection);
    m_editorState.updateSelectionWithReason(std::move(selection), SelectionUpdateReason::uiEvent);
}

// Clears only what this service holds; the editor state keeps its selection.
void DesktopSelectionService::clearSelection()
{
    resetDrag();
    m_anchor.reset();
    m_currentSelection.setValue(std::nullopt);
}

void DesktopSelectionService::resetDrag()
{
    m_dragging = false;
    m_panStart.reset();
    m_panStartScroll.reset();
    // The anchor goes with the drag, so a Shift tap after a finished drag finds none and acts as a
    // plain tap.
    m_anchor.reset();
    m_lastPanPoint.reset();
}

void DesktopSelectionService::registerGestureInterceptor(SelectionGestureInterceptor interceptor)
{
    m_interceptors.push_back(std::move(interceptor));
}

void DesktopSelectionService::unregisterGestureInterceptor(const QString& key)
{
    std::erase_if(m_interceptors, [&key](const auto& entry) { return entry.key == key; });
}

NodeList DesktopSelectionService::getVisibleNodes() const
{
    const auto [first, last] = m_scrollController.visibleRangeNotifier().value();
    NodeList nodes;
    // A negative last index means that nothing is visible.
    if (last < 0)
        return nodes;
    const NodeList children = m_editorState.document().root()->children();
    // The range includes its last index and is widened by one node at the front: 3 to 5 gives
    // children 2 to 5, and 0 to 2 starts at 0. The size check covers a range measured before the
    // document became shorter.
    for (int i = std::max(first - 1, 0); i <= last && i < int(children.size()); ++i)
        nodes.push_back(children[std::size_t(i)]);
    return nodes;
}

QRectF DesktopSelectionService::rectOf(const Node& node, QHash<QString, QRectF>& cache) const
{
    // One lookup asks for the same rectangle many times, and mapping a widget to its window walks
    // up its parents, so results are kept by node id.
    const auto it = cache.constFind(node.id());
    if (it != cache.constEnd())
        return it.value();
    // A node without a view gets a null rectangle, which contains no point. It is cached like the
    // others.
    QRectF rect;
    if (BlockComponentWidget* view = m_service.viewOf(&node)) {
        if (QWidget* window = view->window())
            rect = QRectF(QPointF(view->mapTo(window, QPoint(0, 0))), QSizeF(view->size()));
    }
    cache.insert(node.id(), rect);
    return rect;
}

bool DesktopSelectionService::hiddenByOpacity(const Node& node) const
{
    BlockComponentWidget* view = m_service.viewOf(&node);
    if (!view)
        return false;
    // Starts at the parent, so an effect on the view itself does not count. One fully transparent
    // ancestor is enough to hide the node.
    for (QWidget* w = view->parentWidget(); w; w = w->parentWidget()) {
        auto* effect = qobject_cast<QGraphicsOpacityEffect*>(w->graphicsEffect());
        if (effect && effect->isEnabled() && effect->opacity() == 0)
            return true;
    }
    return false;
}

// Picks the block for a point even when no block contains it. The list is searched vertically,
// then horizontally among blocks with the same bottom edge, and then the search goes on in the
// children of the chosen block. The list must be ordered by bottom edge, or the binary search
// gives a wrong neighbour.
NodePtr DesktopSelectionService::nodeInOffset(const NodeList& sorted, const QPointF& point, int end,
                                              QHash<QString, QRectF>& cache) const
{
    if (sorted.empty())
        return nullptr;
    end = std::clamp(end, 0, int(sorted.size()) - 1);
    auto& log = ScrivletEditorLog::selection();
    const bool logging = log.isLoggable(ScrivletEditorLog::fineLevel);
    // Prefers the first rectangle that contains the point. Otherwise it finds the first one the
    // order test no longer places before the point: with bottoms 20, 50 and 90 and y = 60 the
    // result is index 2. For y = 100 the search ends at 3 and is clamped back to 2.
    const auto closeIndex = [&](const NodeList& list, int last, auto orderTest) {
        for (int i = 0; i <= last; ++i) {
            const QRectF rect = rectOf(*list[std::size_t(i)], cache);
            const bool match = rect.contains(point);
            if (logging)
                log.debug(QStringLiteral("nodeInOffset: %1, rect: %2, point: (%3, %4), "
                                         "isMatch: %5")
                              .arg(i)
                              .arg(rectText(rect))
                              .arg(point.x())
                              .arg(point.y())
                              .arg(match ? QStringLiteral("true") : QStringLiteral("false")));
            if (match)
                return i;
        }
        int lo = 0;
        int hi = last;
        while (lo <= hi) {
            const int mid = lo + (hi - lo) / 2;
            if (orderTest(rectOf(*list[std::size_t(mid)], cache)))
                lo = mid + 1;
            else
                hi = mid - 1;
        }
        return std::clamp(lo, 0, last);
    };
    const int k =
        closeIndex(sorted, end, [&point](const QRectF& r) { return r.bottom() <= point.y(); });
    // Blocks with the same bottom edge count as one row, such as columns side by side. The exact
    // comparison works because the edges come from whole-pixel widget geometry.
    const double bottom = rectOf(*sorted[std::size_t(k)], cache).bottom();
    NodeList row;
    for (const auto& node : sorted)
        if (rectOf(*node, cache).bottom() == bottom)
            row.push_back(node);
    NodePtr chosen = sorted[std::size_t(k)];
    if (row.size() >= 2) {
        // Within the row the same search runs on the right edges, so a point between two blocks
        // goes to the one on its right.
        const int j = closeIndex(row, int(row.size()) - 1,
                                 [&point](const QRectF& r) { return r.right() <= point.x(); });
        chosen = row[std::size_t(j)];
    } else if (row.size() == 1) {
        chosen = row.front();
    }
    const NodeList children = chosen->children();
    if (children.empty())
        return chosen;
    // A point above the first child lies in the parent's own content, so the parent is the answer.
    if (rectOf(*children.front(), cache).top() > point.y())
        return chosen;
    NodeList ordered = children;
    // The recursive call needs this order: bottom edges for the vertical search, left edges for
    // the search within a row. Document order does not give it for children laid out side by side.
    std::stable_sort(ordered.begin(), ordered.end(), [&](const NodePtr& a, const NodePtr& b) {
        const QRectF ra = rectOf(*a, cache);
        const QRectF rb = rectOf(*b, cache);
        if (ra.bottom() != rb.bottom())
            return ra.bottom() < rb.bottom();
        return ra.left() < rb.left();
    });
    // Children under a fully transparent ancestor still have geometry and would otherwise catch
    // the point. If none remain, the parent is chosen.
    std::erase_if(ordered, [this](const NodePtr& n) { return hiddenByOpacity(*n); });
    if (ordered.empty())
        return chosen;
    return nodeInOffset(ordered, point, int(ordered.size()) - 1, cache);
}

NodePtr DesktopSelectionService::getNodeInOffset(const QPointF& global)
{
    const NodeList candidates = getVisibleNodes();
    if (candidates.empty())
        return nullptr;
    // The cache lives for one lookup only, since scrolling or layout may move the blocks before
    // the next.
    QHash<QString, QRectF> cache;
    return nodeInOffset(candidates, global, int(candidates.size()) - 1, cache);
}

SelectableMixin* DesktopSelectionService::selectableUnder(const QPointF& global, NodePtr* node)
{
    const NodePtr found = getNodeInOffset(global);
    // The node is handed out even when it has no selectable, and is null when nothing was found.
    if (node)
        *node = found;
    return found ? m_service.selectableOf(found.get()) : nullptr;
}

// A miss also clears the service's selection and drag state, so this is more than a query.
std::optional<Position> DesktopSelectionService::getPositionInOffset(const QPointF& global)
{
    SelectableMixin* selectable = selectableUnder(global);
    if (!selectable) {
        clearSelection();
        return std::nullopt;
    }
    return selectable->getPositionInOffset(global);
}

void DesktopSelectionService::onTapDown(const TapDetails& details)
{
    for (const auto& interceptor : m_interceptors) {
        // An interceptor without canTap agrees to the tap. The first one that refuses ends the
        // loop and removes the selection.
        if (interceptor.canTap && !interceptor.canTap(details.globalPosition)) {
            updateSelection(std::nullopt);
            return;
        }
    }
    SelectableMixin* selectable = selectableUnder(details.globalPosition);
    if (!selectable) {
        clearSelection();
        return;
    }
    const Position position = selectable->getPositionInOffset(details.globalPosition);
    Selection selection;
    // The anchor is left alone here, so several Shift taps in a row all extend from the same
    // place. The end may lie before the anchor, which gives a backward selection.
    if (details.modifiers.testFlag(Qt::ShiftModifier) && m_anchor) {
        selection = Selection{*m_anchor, position};
    } else {
        // A block whose cursor is not a vertical line has no place for a caret inside it, so a tap
        // selects it from start to end. The anchor is still the tapped position.
        selection = selectable->cursorStyle() == CursorStyle::verticalLine
                        ? Selection::collapsed(position)
                        : Selection{selectable->start(), selectable->end()};
        m_anchor = position;
    }
    updateSelection(selection);
}

void DesktopSelectionService::onDoubleTapDown(const TapDetails& details)
{
    SelectableMixin* selectable = selectableUnder(details.globalPosition);
    // A block may have no word at the point; that is treated like a miss.
    const auto word =
        selectable ? selectable->getWordBoundaryInOffset(details.globalPosition) : std::nullopt;
    if (!word) {
        clearSelection();
        return;
    }
    updateSelection(*word);
}

void DesktopSelectionService::onTripleTapDown(const TapDetails& details)
{
    SelectableMixin* selectable = selectableUnder(details.globalPosition);
    if (!selectable) {
        clearSelection();
        return;
    }
    updateSelection(Selection{selectable->start(), selectable->end()});
}

void DesktopSelectionService::onSecondaryTapDown(const TapDetails& details)
{
    std::optional<Selection> selection = m_editorState.selection();
    NodePtr node;
    SelectableMixin* selectable = selectableUnder(details.globalPosition, &node);
    if (!selectable) {
        clearSelection();
        return;
    }
    const Position position = selectable->getPositionInOffset(details.globalPosition);
    if (!selection) {
        selection = Selection::collapsed(position);
    } else if (!selection->isCollapsed()) {
        // The test goes by whole nodes, not characters: with characters 2 to 5 of a paragraph
        // selected, a secondary tap at character 9 still keeps the selection. A tap on a node
        // outside it collapses the selection to that point.
        const NodeList nodes = m_editorState.getNodesInSelection(*selection);
        const bool inside = std::any_of(nodes.begin(), nodes.end(), [&node](const NodePtr& n) {
            return n.get() == node.get();
        });
        if (!inside)
            selection = Selection::collapsed(position);
    }
    // The transaction reason keeps the keyboard service from requesting the focus, which it does
    // only for uiEvent changes.
    m_editorState.updateSelectionWithReason(
        selection, SelectionUpdateReason::transaction,
        QVariantMap{{QStringLiteral("selectionExtraInfoDisableToolbar"), true}});
}

void DesktopSelectionService::onPanStart(const QPointF& global)
{
    // Must come first, since it resets the very drag fields that are filled in below.
    clearSelection();
    m_panStart = global;
    // The scroll offset is stored with the start point, so that the point can follow the content
    // when the view scrolls during the drag.
    if (ScrivletScrollService* scroll = scrollServiceOf(m_editorState))
        m_panStartScroll = scroll->dy();
    m_anchor = getPositionInOffset(global);
    if (!m_anchor) {
        resetDrag();
        return;
    }
    m_lastPanPoint = global;
    m_dragging = true;
}

void DesktopSelectionService::onPanUpdate(const QPointF& global)
{
    // A drag ends early when the selection is cleared from elsewhere; later moves of the same
    // gesture then do nothing.
    if (!m_dragging || !m_panStart || !m_anchor)
        return;
    m_lastPanPoint = global;
    updateSelectionDuringDrag(global);
    // The scrolling started here comes back through onScrolled, which keeps extending the
    // selection while the pointer rests.
    if (ScrivletScrollService* scroll = scrollServiceOf(m_editorState))
        scroll->startAutoScroll(global, 200, std::nullopt, 2);
}

void DesktopSelectionService::updateSelectionDuringDrag(const QPointF& point)
{
    if (!m_dragging || !m_anchor || !m_panStart)
        return;
    QPointF start = *m_panStart;
    ScrivletScrollService* scroll = scrollServiceOf(m_editorState);
    // Moves the start point along with the scrolled content. With a start at y = 300 and an offset
    // that went from 100 to 160, the start is now at 240, above where the button went down.
    if (m_panStartScroll && scroll)
        start += QPointF(0, *m_panStartScroll - scroll->dy());
    SelectableMixin* selectable = selectableUnder(point);
    if (!selectable)
        return;
    // Only the end is taken from the block under the pointer. The start stays the stored anchor,
    // which may belong to another block or one scrolled out of view.
    const Position end = selectable->getSelectionInRange(start, point).end;
    const Selection candidate{*m_anchor, end};
    // Many small moves stay on the same character; returning here spares the editor a notification
    // for each.
    if (m_currentSelection.value() == candidate)
        return;
    m_currentSelection.setValue(candidate);
    m_editorState.updateSelectionWithReason(candidate, SelectionUpdateReason::uiEvent,
                                            QVariantMap{{selectionExtendedFromAnchorKey, true}});
}

void DesktopSelectionService::onPanEnd()
{
    if (ScrivletScrollService* scroll = scrollServiceOf(m_editorState))
        scroll->stopAutoScroll();
    resetDrag();
}

void DesktopSelectionService::onScrolled()
{
    if (!m_view || !m_dragging || !m_lastPanPoint)
        return;
    std::weak_ptr<bool> alive = m_alive;
    // The blocks may not have moved yet when the scroll is reported, so the hit test waits for the
    // next frame. The drag can end or the service can be destroyed before then, hence the second
    // round of checks.
    m_editorState.scheduleAfterNextFrame([this, alive] {
        if (alive.expired() || !m_view || !m_dragging || !m_lastPanPoint || !m_panStart ||
            !m_anchor)
            return;
        updateSelectionDuringDrag(*m_lastPanPoint);
        // Continues only after the selection has been extended, so scrolling and selecting take
        // turns.
        if (AutoScroller* scroller = m_scrollController.autoScroller())
            scroller->continueToAutoScroll();
    });
}

std::optional<DropTargetRenderData>
DesktopSelectionService::getDropTargetRenderData(const QPointF& global)
{
    NodePtr node;
    SelectableMixin* selectable = selectableUnder(global, &node);
    if (!selectable)
        return std::nullopt;
    const QRectF block = selectable->getBlockRect();
    const QPointF topLeft = selectable->localToGlobal(block.topLeft());
    const QPointF bottomLeft = selectable->localToGlobal(block.bottomLeft());
    const auto squared = [&global](const QPointF& p) {
        const QPointF d = global - p;
        return d.x() * d.x() + d.y() * d.y();
    };
    const Path path = node->path();
    // The nearer left corner decides between dropping before or after the block. With a top at
    // 100, a bottom at 140 and a pointer straight below the top corner at 110, 100 is less than
    // 900, so the block's own path is used. A tie goes to the next path.
    return DropTargetRenderData{squared(topLeft) < squared(bottomLeft) ? path : path.next(), node};
}

void DesktopSelectionService::renderDropTargetForOffset(const QPointF& global,
                                                        const DropIndicatorBuilder& builder)
{
    // The old indicator goes first, even if no new one follows, so at most one is shown and none
    // stays behind over an empty place.
    removeDropTarget();
    NodePtr node;
    if (!selectableUnder(global, &node) || !builder || !m_view)
        return;
    QWidget* indicator = builder(DragAreaBuilderData{node, global});
    if (!indicator)
        return;
    OverlayHost::Options options;
    options.dismissible = false;
    options.modal = false;
    // The indicator's place is fixed when it is built: the host lays every entry out again
    // whenever another comes or goes, and by then the indicator's own geometry is relative to
    // its entry.
    const QRect at = indicator->geometry();
    OverlayHost::of(m_view)->insert(
        indicator, [at](const QSize&, QWidget*) { return at; }, options);
    m_dropTarget = indicator;
}

void DesktopSelectionService::removeDropTarget()
{
    // Uses find and checks for null, since there may be no overlay host.
    if (m_dropTarget && m_view)
        if (OverlayHost* host = OverlayHost::find(m_view))
            host->remove(m_dropTarget);
    m_dropTarget.clear();
}

void DesktopSelectionService::didChangeMetrics()
{
    if (!m_currentSelection.value())
        return;
    std::weak_ptr<bool> alive = m_alive;
    Debounce::debounce(m_metricsDebounceKey, 100, [this, alive] {
        if (alive.expired())
            return;
        // The selection is read again when the delay ends, so one changed in the meantime is not
        // overwritten with an old value. If it was cleared, nothing is sent.
        if (const auto selection = m_currentSelection.value())
            updateSelection(selection);
    });
}

std::optional<DesktopSelectionService::PointerSpanUnder>
DesktopSelectionService::pointerSpanUnder(const QPointF& global)
{
    const NodePtr node = getNodeInOffset(global);
    BlockComponentWidget* view = node ? m_service.viewOf(node.get()) : nullptr;
    if (!view)
        return std::nullopt;
    // The lookup returns the closest block even for a point outside it, so the view itself has to
    // confirm that a span lies there.
    auto hit = view->pointerSpanAt(global);
    if (!hit)
        return std::nullopt;
    return PointerSpanUnder{view, std::move(*hit)};
}

void DesktopSelectionService::hoverAt(const std::optional<QPointF>& global)
{
    const auto under = global ? pointerSpanUnder(*global) : std::nullopt;
    // The old view is cleared only when the pointer has left it; a move between two spans of one
    // view just sets the new start. A call without a point clears the mark.
    if (m_hoveredView && (!under || under->view != m_hoveredView))
        m_hoveredView->setHoveredSpan(std::nullopt);
    m_hoveredView = under ? under->view : nullptr;
    if (under)
        under->view->setHoveredSpan(under->hit.start);
}

void DesktopSelectionService::pointerHovered(const QPointF& screenPoint)
{
    const QWidget* window = m_view ? m_view->window() : nullptr;
    // Hover marks stay as they are while a button is held, so a drag does not light up the spans
    // it crosses.
    if (!window || QGuiApplication::mouseButtons() != Qt::NoButton)
        return;
    hoverAt(QPointF(window->mapFromGlobal(screenPoint)));
}

bool DesktopSelectionService::handleMouseEvent(QMouseEvent* event)
{
    const QWidget* window = m_view ? m_view->window() : nullptr;
    if (!window)
        return false;
    const QPointF point = QPointF(window->mapFromGlobal(event->globalPosition()));
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        // Taps are counted by the detector's own windows; a double-click event only stands for
        // the press it replaces.
        const bool press = event->type() == QEvent::MouseButtonPress || !m_sawPress;
        // A usual double click arrives as press, release, double-click, release. The first release
        // clears m_sawPress, so the double-click event counts as the second press. One that
        // follows a press without a release is swallowed.
        m_sawPress = event->type() == QEvent::MouseButtonPress;
        if (!press)
            return true;
        m_pressedSpan.reset();
        m_pressDragged = false;
        // Looked up before the detector sees the press, because its tap callback may change the
        // selection and rebuild the block's text.
        if (event->button() == Qt::LeftButton)
            if (const auto under = pointerSpanUnder(point))
                m_pressedSpan = std::make_pair(under->view, under->hit.start);
        m_gestures.pointerDown(point, event->button(), event->modifiers());
        return true;
    }
    case QEvent::MouseMove:
        m_gestures.pointerMove(point);
        // Once set, this stays set until the next press, so a drag that returns to its starting
        // span does not activate it.
        m_pressDragged = m_pressDragged || m_gestures.isDragging();
        // Plain moves are left to other handlers; only those of a drag are consumed.
        return m_gestures.isDragging();
    case QEvent::MouseButtonRelease: {
        m_sawPress = false;
        m_gestures.pointerUp(point);
        // Taking the value out makes sure that one press activates a span at most once.
        const auto pressed = std::exchange(m_pressedSpan, std::nullopt);
        if (pressed && !m_pressDragged && event->button() == Qt::LeftButton) {
            // The run is looked up again: the press may have rebuilt its block's text.
            const auto under = pointerSpanUnder(point);
            // Press and release must meet the same span of the same view; pressing on one link and
            // releasing on another does nothing.
            if (under && under->view == pressed->first && under->hit.start == pressed->second)
                under->hit.handler->onTapUp(SpanTap{point, event->modifiers()});
        }
        return true;
    }
    default:
        return false;
    }
}

} // namespace scrivlet
