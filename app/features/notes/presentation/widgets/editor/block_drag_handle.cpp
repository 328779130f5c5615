/*
 * Turns a left press on the grip into either a tap or a drag, depending on whether the hold timer
 * fires before the release. The press starts the timer, its callback begins the drag, moves then
 * report positions, and the release ends the drag or reports a tap. The handle moves no block
 * itself; it emits signals and shows the state given to setDragging by colour.
 */
#include "features/notes/presentation/widgets/editor/block_drag_handle.h"

#include "core/theme/app_colors_context.h"
#include "features/notes/presentation/widgets/editor/kit/chrome_icons.h"
#include "features/notes/presentation/widgets/editor/kit/delayed_tool_tip.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace varnel {

BlockDragHandle::BlockDragHandle(scrivlet::TimerSource& timers, QWidget* parent)
    : QWidget(parent), m_timers(timers),
      m_tip(new DelayedToolTip(this, QStringLiteral("Hold to drag"), timers))
{
    setObjectName(QStringLiteral("blockDragHandle"));
    setFixedSize(kSize, kSize);
    setCursor(Qt::OpenHandCursor);
}

// The timer callback captures this, so a pending hold must not outlive the handle.
BlockDragHandle::~BlockDragHandle()
{
    cancelHold();
}

void BlockDragHandle::setDragging(bool dragging)
{
    if (dragging != m_dragging) {
        m_dragging = dragging;
        update();
    }
}

// An id of 0 means that no hold is pending, so repeated calls do nothing.
void BlockDragHandle::cancelHold()
{
    if (m_holdTimer != 0) {
        m_timers.cancelTimer(std::exchange(m_holdTimer, 0));
    }
}

void BlockDragHandle::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    event->accept();
    m_pressed = true;
    m_dragStarted = false;
    cancelHold();
    m_holdTimer = m_timers.startTimer(kHoldMs, [this] {
        // Cleared first, so that a later cancelHold does not try to cancel a timer that has
        // already fired.
        m_holdTimer = 0;
        if (m_pressed) {
            m_dragStarted = true;
            Q_EMIT dragStarted();
        }
    });
}

// Movement before the hold ends is swallowed and does not cancel it, so a quick release counts as
// a tap even if the pointer moved.
void BlockDragHandle::mouseMoveEvent(QMouseEvent* event)
{
    if (m_dragStarted) {
        Q_EMIT dragUpdated(QPointF(mapTo(window(), event->position().toPoint())));
    }
    event->accept();
}

void BlockDragHandle::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_pressed) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    event->accept();
    m_pressed = false;
    cancelHold();
    // The flags are reset before the signal goes out, so its receivers find the handle idle.
    if (std::exchange(m_dragStarted, false)) {
        Q_EMIT dragEnded();
    } else {
        Q_EMIT tapped(QPointF(mapTo(window(), event->position().toPoint())));
    }
}

void BlockDragHandle::enterEvent(QEnterEvent* event)
{
    m_hovered = true;
    update();
    QWidget::enterEvent(event);
}

void BlockDragHandle::leaveEvent(QEvent* event)
{
    m_hovered = false;
    update();
    QWidget::leaveEvent(event);
}

void BlockDragHandle::paintEvent(QPaintEvent*)
{
    const AppColors& colors = AppColorsContext::colors(this);
    QPainter painter(this);
    // Dragging takes precedence over hovering.
    const QColor color = m_dragging  ? colors.primary
                         : m_hovered ? colors.textSecondary
                                     : colors.textMuted;
    ChromeIcons::dragIndicator.paint(painter, QRectF(4, 4, 20, 20), 20, color);
}

BlockDragHandleFeedback::BlockDragHandleFeedback(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("blockDragFeedback"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Leaves room around the 20-pixel icon drawn at (4, 2): 4 on each side and 2 above and below,
    // giving 28 by 24.
    setFixedSize(20 + 8, 20 + 4);
}

void BlockDragHandleFeedback::paintEvent(QPaintEvent*)
{
    const AppColors& colors = AppColorsContext::colors(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(0.7);
    QPainterPath box;
    box.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    painter.fillPath(box, colors.surface);
    painter.setPen(QPen(colors.primary, 1));
    painter.drawPath(box);
    ChromeIcons::dragIndicator.paint(painter, QRectF(4, 2, 20, 20), 20, colors.primary);
}

} // namespace varnel
