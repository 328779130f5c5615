/*
 * Places, shows and blinks one caret. place() repaints the old spot before it stores the new one,
 * then show() starts a visible phase. From there each tick() flips the phase and arms the timer
 * again, until the view is gone or blinking is off.
 */
#include "render/caret_controller.h"

namespace scrivlet {

CaretController::~CaretController()
{
    if (m_timer)
        m_timers->cancelTimer(m_timer);
}

void CaretController::place(QWidget* view, const QRectF& rect, bool blinks)
{
    if (m_view != view || m_rect != rect)
        repaint(); // the old place
    m_view = view;
    m_rect = rect;
    m_blinks = blinks;
    show();
}

void CaretController::show()
{
    m_visible = true;
    repaint();
    restartTimer();
}

void CaretController::restartTimer()
{
    if (m_timer)
        m_timers->cancelTimer(m_timer);
    m_timer = 0;
    if (m_view && m_blinks)
        m_timer = m_timers->startTimer(blinkMs, [this] { tick(); });
}

void CaretController::tick()
{
    // The timer that has just fired is forgotten first, so restartTimer() does not cancel it.
    m_timer = 0;
    if (!m_view)
        return;
    m_visible = !m_visible;
    repaint();
    restartTimer();
}

void CaretController::repaint() const
{
    if (m_view && !m_rect.isNull())
        m_view->update(m_rect.toAlignedRect().adjusted(-1, -1, 1, 1));
}

} // namespace scrivlet
