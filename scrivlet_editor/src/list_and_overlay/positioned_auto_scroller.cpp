/*
 * Scrolls a list in small timed steps while a target rectangle sticks out of its view. A start
 * call stores the target in scroll coordinates and takes a step; a step that moves the list arms a
 * timer, whose callback first tells the owner and then takes the next step. AutoScroller builds
 * the target from a point and remembers it, so that the owner can repeat the request after a
 * scroll.
 */
#include "list_and_overlay/positioned_auto_scroller.h"

#include "list_and_overlay/positioned_list.h"

#include <QDebug>
#include <algorithm>
#include <cmath>
#include <exception>

namespace scrivlet {

namespace {
constexpr double maxOverlap = 20;
constexpr double negligible = 1e-10;
} // namespace

EdgeDraggingAutoScroller::EdgeDraggingAutoScroller(ScrollablePositionedList* list,
                                                   std::function<void()> onScrolled,
                                                   TimerSource* timers, double velocityScalar,
                                                   double minimumStep, double maximumStep)
    : m_list(list), m_onScrolled(std::move(onScrolled)),
      m_timers(timers ? timers : &TimerSource::system()), m_velocityScalar(velocityScalar),
      m_minimumStep(minimumStep), m_maximumStep(maximumStep)
{
    // The wheel, a jump or Ctrl+Home win over a running auto-scroll; a drag that goes on asks
    // again with its next pointer move.
    if (list)
        m_userScroll = QObject::connect(list, &ScrollablePositionedList::scrollRequested, list,
                                        [this] { stopAutoScroll(); });
}

// The list and the timer source can outlive this object, and both may hold a callback that
// captures it.
EdgeDraggingAutoScroller::~EdgeDraggingAutoScroller()
{
    QObject::disconnect(m_userScroll);
    if (m_timer)
        m_timers->cancelTimer(m_timer);
}

void EdgeDraggingAutoScroller::startAutoScrollIfNecessary(const QRectF& target,
                                                          std::optional<int> durationMs)
{
    if (!m_list)
        return;
    // Adding the offset ties the target to the content: at offset 300 a window top of 50 is stored
    // as 350.
    m_target = target.translated(0, m_list->scrollOffset());
    m_durationMs = durationMs;
    // The pending timer step picks up the new target; another step() here would start a second
    // chain of timers.
    if (m_scrolling)
        return;
    step();
}

void EdgeDraggingAutoScroller::stopAutoScroll()
{
    m_scrolling = false;
    m_lastStep.reset();
    m_durationMs.reset();
    if (m_timer) {
        m_timers->cancelTimer(m_timer);
        m_timer = 0;
    }
}

double EdgeDraggingAutoScroller::smooth(double overlap)
{
    if (overlap <= negligible)
        return 0;
    double v = std::clamp(m_velocityScalar * overlap, m_minimumStep, m_maximumStep);
    // Moves 35% of the way to the new speed: with the default scalar, after a step of 3 an overlap
    // of 4 asks for 0.6 and gets 3 - 2.4 * 0.35 = 2.16.
    if (m_lastStep)
        v = *m_lastStep + (v - *m_lastStep) * 0.35;
    m_lastStep = v;
    return v;
}

void EdgeDraggingAutoScroller::step()
{
    m_timer = 0;
    try {
        if (!m_list) {
            m_scrolling = false;
            return;
        }
        m_scrolling = true;
        ScrollablePositionedList& list = *m_list;
        const QWidget* window = list.window();
        const double viewTop = window ? list.mapTo(window, QPoint(0, 0)).y() : 0;
        const double current = list.scrollOffset();
        const double minimum = list.minScrollExtent();
        const double maximum = list.maxScrollExtent();
        const double viewStart = viewTop + current;
        const double viewEnd = viewStart + list.height();
        std::optional<double> next;
        if (m_target.top() < viewStart && current > minimum)
            next = std::max(minimum,
                            current - smooth(std::min(viewStart - m_target.top(), maxOverlap)));
        else if (m_target.bottom() > viewEnd && current < maximum)
            next = std::min(maximum,
                            current + smooth(std::min(m_target.bottom() - viewEnd, maxOverlap)));
        if (!next) {
            m_scrolling = false;
            return;
        }
        const double stepSize = *next - current;
        // The end of the list can cut a step short; it is then retried at the minimum size and
        // clamped again, and the scroll ends when that gains nothing.
        if (stepSize == 0 || std::abs(stepSize) < m_minimumStep) {
            if (std::abs(stepSize) <= negligible) {
                m_scrolling = false;
                return;
            }
            next = std::clamp(current + m_minimumStep * (stepSize > 0 ? 1 : -1), minimum, maximum);
            if (std::abs(*next - current) <= negligible) {
                m_scrolling = false;
                return;
            }
        }
        // Emits no scrollRequested, which would stop the very scroll this step belongs to.
        list.setScrollOffset(*next);
        m_timer = m_timers->startTimer(m_durationMs.value_or(0), [this] {
            m_timer = 0;
            if (m_onScrolled)
                m_onScrolled();
            if (m_scrolling)
                step();
        });
    } catch (const std::exception& error) {
        qDebug() << error.what();
        m_scrolling = false;
    }
}

void AutoScroller::startAutoScroll(const QPointF& point, double edgeOffset,
                                   std::optional<AxisDirection> direction,
                                   std::optional<int> durationMs)
{
    m_point = point;
    m_edgeOffset = edgeOffset;
    m_direction = direction;
    m_durationMs = durationMs;
    // For a point at y 50 and an offset of 200, up covers 50 to 250; otherwise the square covers
    // -50 to 150, so it sticks out once the point is within 100 of an edge.
    const QRectF target = direction == AxisDirection::up
                              ? QRectF(point, QSizeF(1, edgeOffset))
                              : QRectF(point.x() - edgeOffset / 2, point.y() - edgeOffset / 2,
                                       edgeOffset, edgeOffset);
    startAutoScrollIfNecessary(target, durationMs);
}

// The point is kept in window coordinates, so after a scroll the same point gives a target further
// along the content. Does nothing before a start or after a stop.
void AutoScroller::continueToAutoScroll()
{
    if (m_point)
        startAutoScroll(*m_point, m_edgeOffset.value_or(200), m_direction, m_durationMs);
}

// Hides the base method, which is not virtual: the base's own stop on scrollRequested keeps the
// point, so continueToAutoScroll() can resume.
void AutoScroller::stopAutoScroll()
{
    m_point.reset();
    m_durationMs.reset();
    m_edgeOffset.reset();
    m_direction.reset();
    EdgeDraggingAutoScroller::stopAutoScroll();
}

} // namespace scrivlet
