#pragma once

#include "list_and_overlay/positioned_auto_scroller.h"
#include "list_and_overlay/positioned_list.h"
#include "scrivlet/core/value_notifier.h"

#include <QObject>
#include <QPointer>
#include <memory>
#include <utility>

namespace scrivlet {

class EditorState;
class TimerSource;

// The scroll controller of one open note: it tracks the offset (the sum of the list's deltas)
// and the visible item range, and jumps or animates the page's list. The page binds its list
// (and with it the edge auto-scroller) when it lays out its items.
class EditorScrollController
{
public:
    explicit EditorScrollController(EditorState& editorState);
    ~EditorScrollController();
    EditorScrollController(const EditorScrollController&) = delete;
    EditorScrollController& operator=(const EditorScrollController&) = delete;

    [[nodiscard]] EditorState& editorState() const { return m_editorState; }
    [[nodiscard]] ValueNotifier<double>& offsetNotifier() { return m_offset; }
    [[nodiscard]] ValueNotifier<std::pair<int, int>>& visibleRangeNotifier() { return m_range; }
    [[nodiscard]] ItemScrollController& itemScrollController() { return m_items; }
    [[nodiscard]] ScrollOffsetController& scrollOffsetController() { return m_offsets; }
    [[nodiscard]] ItemPositionsNotifier& itemPositionsListener() { return *m_positions; }
    [[nodiscard]] ScrollOffsetNotifier& scrollOffsetListener() { return *m_deltas; }

    // Animates to `offset` clamped to the list's extents (the same as the scroll service's).
    void animateTo(double offset);
    // Jumps to the item `value` unless it is in the visible range.
    void jumpTo(double value);
    void jumpToTop();
    void jumpToBottom();
    void dispose();

    // The list whose scrollable the auto-scroller follows; a new list makes a new auto-scroller
    // (the old one stops). Scroll steps notify the editor state's scroll listeners.
    void updateAutoScroller(ScrollablePositionedList* list, TimerSource* timers);
    [[nodiscard]] AutoScroller* autoScroller() const { return m_autoScroller.get(); }
    [[nodiscard]] ScrollablePositionedList* list() const { return m_list.data(); }

private:
    void updateVisibleRange();

    EditorState& m_editorState;
    ValueNotifier<double> m_offset{0.0};
    ValueNotifier<std::pair<int, int>> m_range{{-1, -1}};
    ItemScrollController m_items;
    ScrollOffsetController m_offsets;
    std::unique_ptr<ItemPositionsNotifier> m_positions = ItemPositionsNotifier::create();
    std::unique_ptr<ScrollOffsetNotifier> m_deltas = ScrollOffsetNotifier::create();
    int m_deltaSubscription = 0;
    int m_positionsListener = 0;
    QPointer<ScrollablePositionedList> m_list;
    std::unique_ptr<AutoScroller> m_autoScroller;
    bool m_disposed = false;
};

} // namespace scrivlet
