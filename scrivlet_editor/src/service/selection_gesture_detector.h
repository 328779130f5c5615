#pragma once

#include "infra/pure/timer_source.h"

#include <QPointF>
#include <functional>

namespace scrivlet {

// A press as the selection gestures see it: its window point and the modifiers held.
struct TapDetails {
    QPointF globalPosition;
    Qt::KeyboardModifiers modifiers;
};

// Counts primary presses into single, double and triple taps by its own windows, both timed
// from the first press: a second press within 300 ms is a double tap, a third within 500 ms a
// triple tap. A press that moves past the drag distance becomes a drag that starts at the press.
class SelectionGestureDetector
{
public:
    static constexpr int doubleTapWindowMs = 300;
    static constexpr int tripleTapWindowMs = 500;

    explicit SelectionGestureDetector(TimerSource* timers = nullptr, int dragDistance = -1);
    ~SelectionGestureDetector();
    SelectionGestureDetector(const SelectionGestureDetector&) = delete;
    SelectionGestureDetector& operator=(const SelectionGestureDetector&) = delete;

    std::function<void(const TapDetails&)> onTapDown;
    std::function<void(const TapDetails&)> onDoubleTapDown;
    std::function<void(const TapDetails&)> onTripleTapDown;
    std::function<void(const TapDetails&)> onSecondaryTapDown;
    std::function<void(const QPointF& global)> onPanStart;
    std::function<void(const QPointF& global)> onPanUpdate;
    std::function<void()> onPanEnd;

    void pointerDown(const QPointF& global, Qt::MouseButton button,
                     Qt::KeyboardModifiers modifiers);
    void pointerMove(const QPointF& global);
    void pointerUp(const QPointF& global);
    // The pointer went away (grab lost): a running drag calls nothing more.
    void cancel();
    [[nodiscard]] bool isDragging() const { return m_dragging; }

private:
    void primaryTapDown(const TapDetails& details);

    TimerSource* m_timers;
    int m_dragDistance;
    bool m_doubleTap = false;
    int m_tapCount = 0;
    TimerSource::TimerId m_doubleTapTimer = 0;
    TimerSource::TimerId m_tripleTapTimer = 0;
    bool m_pressed = false;
    bool m_dragging = false;
    QPointF m_downPoint;
};

} // namespace scrivlet
