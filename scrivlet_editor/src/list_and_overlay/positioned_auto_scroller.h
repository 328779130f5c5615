#pragma once

#include "extensions/services/scrivlet_scroll_service.h"
#include "infra/pure/timer_source.h"

#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <functional>
#include <optional>

namespace scrivlet {

class ScrollablePositionedList;

// Scrolls the list in small smoothed steps while a target rectangle sticks out of its view.
class EdgeDraggingAutoScroller
{
public:
    EdgeDraggingAutoScroller(ScrollablePositionedList* list, std::function<void()> onScrolled,
                             TimerSource* timers = nullptr, double velocityScalar = 0.15,
                             double minimumStep = 0.07, double maximumStep = 3.5);
    virtual ~EdgeDraggingAutoScroller();

    // `target` is in window coordinates; it is remembered relative to the scroll origin.
    void startAutoScrollIfNecessary(const QRectF& target, std::optional<int> durationMs);
    void stopAutoScroll();
    [[nodiscard]] bool isAutoScrolling() const { return m_scrolling; }
    [[nodiscard]] ScrollablePositionedList* list() const { return m_list.data(); }
    // The target relative to the scroll origin.
    [[nodiscard]] const QRectF& dragTarget() const { return m_target; }

private:
    void step();
    [[nodiscard]] double smooth(double overlap);

    QPointer<ScrollablePositionedList> m_list;
    std::function<void()> m_onScrolled;
    TimerSource* m_timers;
    double m_velocityScalar;
    double m_minimumStep;
    double m_maximumStep;
    QRectF m_target;
    std::optional<int> m_durationMs;
    std::optional<double> m_lastStep;
    bool m_scrolling = false;
    TimerSource::TimerId m_timer = 0;
    QMetaObject::Connection m_userScroll;
};

// The editor's auto-scroller: scrolls until the area around a point is in view.
class AutoScroller : public EdgeDraggingAutoScroller
{
public:
    using EdgeDraggingAutoScroller::EdgeDraggingAutoScroller;

    // Upwards the area hangs below the point; otherwise it is a square centred on the point.
    void startAutoScroll(const QPointF& point, double edgeOffset = 200,
                         std::optional<AxisDirection> direction = std::nullopt,
                         std::optional<int> durationMs = std::nullopt);
    // Repeats the last request, so that a resting pointer keeps scrolling.
    void continueToAutoScroll();
    void stopAutoScroll();

private:
    std::optional<QPointF> m_point;
    std::optional<int> m_durationMs;
    std::optional<double> m_edgeOffset;
    std::optional<AxisDirection> m_direction;
};

} // namespace scrivlet
