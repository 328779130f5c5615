/*
 * Follows the page's list through two subscriptions, one summing scroll deltas into an offset and
 * one turning item positions into a visible index range. Jumps and animations go out through the
 * item and offset controllers. Binding a list also creates its auto-scroller, and disposing ends
 * the subscriptions before the notifiers go.
 */
#include "service/scroll_controller.h"

#include "editor_state/editor_state.h"

#include <algorithm>

namespace scrivlet {

EditorScrollController::EditorScrollController(EditorState& editorState)
    : m_editorState(editorState)
{
    m_deltaSubscription =
        m_deltas->subscribe([this](double delta) { m_offset.setValue(m_offset.value() + delta); });
    m_positionsListener = m_positions->addListener([this] { updateVisibleRange(); });
}

EditorScrollController::~EditorScrollController()
{
    dispose();
}

void EditorScrollController::dispose()
{
    // The destructor calls this again after an explicit dispose(), so the second call must do
    // nothing.
    if (m_disposed)
        return;
    m_disposed = true;
    if (m_autoScroller)
        m_autoScroller->stopAutoScroll();
    m_deltas->unsubscribe(m_deltaSubscription);
    m_positions->removeListener(m_positionsListener);
    m_positions->dispose();
    m_offset.dispose();
    m_range.dispose();
}

void EditorScrollController::updateVisibleRange()
{
    const auto& positions = m_positions->value();
    if (positions.empty()) {
        m_range.setValue({-1, -1});
        return;
    }
    // Edges are fractions of the view, 0 at its start and 1 at its end. The positions need no
    // order: first has the smallest trailing edge above 0, last the largest leading edge below 1.
    const ItemPosition* first = nullptr;
    const ItemPosition* last = nullptr;
    for (const auto& p : positions) {
        if (p.itemTrailingEdge > 0 && (!first || p.itemTrailingEdge < first->itemTrailingEdge))
            first = &p;
        if (p.itemLeadingEdge < 1 && (!last || p.itemLeadingEdge > last->itemLeadingEdge))
            last = &p;
    }
    const int firstIndex = first ? first->index : -1;
    int lastIndex = last ? last->index : -1;
    // A header is item 0, so item i shows block i - 1.
    if (m_editorState.showHeader)
        lastIndex -= 1;
    m_range.setValue({firstIndex, lastIndex});
}

void EditorScrollController::animateTo(double offset)
{
    if (m_list)
        offset = std::clamp(offset, m_list->minScrollExtent(), m_list->maxScrollExtent());
    m_offsets.animateTo(offset);
}

void EditorScrollController::jumpTo(double value)
{
    // The fraction is dropped, and a negative index that passes the range check goes to item 0.
    const int index = int(value);
    const auto [first, last] = m_range.value();
    if (first <= index && index <= last)
        return;
    m_items.jumpTo(std::max(index, 0), 0);
}

void EditorScrollController::jumpToTop()
{
    m_items.jumpTo(0);
}

void EditorScrollController::jumpToBottom()
{
    m_items.jumpTo(int(m_editorState.document().root()->children().size()) - 1);
}

void EditorScrollController::updateAutoScroller(ScrollablePositionedList* list, TimerSource* timers)
{
    // Binding the same list again keeps its auto-scroller, so a repeated layout does not stop a
    // running scroll.
    if (m_list == list && m_autoScroller)
        return;
    if (m_autoScroller)
        m_autoScroller->stopAutoScroll();
    m_list = list;
    EditorState* state = &m_editorState;
    m_autoScroller = list ? std::make_unique<AutoScroller>(
                                list, [state] { state->notifyScrollViewScrolled(); }, timers)
                          : nullptr;
}

} // namespace scrivlet
