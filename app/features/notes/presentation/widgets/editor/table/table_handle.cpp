/*
 * Paints the small grip beside a table's active row or column and turns raw mouse events into a
 * tap or a held drag. A left press starts a hold timer; if it runs out with the button still down
 * the drag starts, moves are then reported, and the release ends it. An earlier release inside the
 * box is a tap. The mouse handlers share the press, drag and timer state, and hiding the widget
 * closes a running drag as a release does. The feedback widget draws its box through the same
 * helper but takes no mouse input.
 */
#include "features/notes/presentation/widgets/editor/table/table_handle.h"

#include "features/notes/presentation/widgets/editor/kit/delayed_tool_tip.h"

#include "core/theme/app_colors_context.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <utility>

namespace varnel {

namespace {

constexpr qreal kRadius = 6;
constexpr qreal kIconSize = 20;

// The rounded box with the icon laid out 20 × 20 on its centre, so that the box's clip cuts
// the icon along the narrow side.
void paintHandleBox(QPainter& p, const QRectF& box, const QColor& fill,
                    std::optional<QColor> border, AppIcon icon, const QColor& iconColor)
{
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(box, kRadius, kRadius);
    p.setClipPath(clip);
    p.fillPath(clip, fill);
    const QRectF iconRect(box.center() - QPointF(kIconSize / 2, kIconSize / 2),
                          QSizeF(kIconSize, kIconSize));
    icon.paint(p, iconRect, kIconSize, iconColor);
    if (border) {
        p.setClipping(false);
        QPainterPath outline;
        // The 1 px pen is centred on its path, so the half-pixel inset keeps the whole stroke
        // inside the box: on a 12 px wide box it runs from x = 0.5 to 11.5.
        outline.addRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), kRadius - 0.5, kRadius - 0.5);
        p.setPen(QPen(*border, 1));
        p.setBrush(Qt::NoBrush);
        p.drawPath(outline);
    }
}

} // namespace

TableHandle::TableHandle(AppIcon icon, bool vertical, scrivlet::TimerSource& timers,
                         QWidget* parent)
    : QWidget(parent), m_icon(icon), m_vertical(vertical), m_timers(timers),
      m_toolTip(new DelayedToolTip(this, QStringLiteral("Hold to drag"), timers))
{
    setObjectName(vertical ? QStringLiteral("tableRowHandle")
                           : QStringLiteral("tableColumnHandle"));
    setFixedSize(boxSize(vertical));
    setCursor(Qt::OpenHandCursor);
    setAttribute(Qt::WA_Hover);
}

TableHandle::~TableHandle()
{
    // The timer's callback captures this, so a pending one must not outlive the widget.
    cancelHold();
}

QSize TableHandle::boxSize(bool vertical)
{
    return vertical ? QSize(12, 22) : QSize(22, 12);
}

void TableHandle::setHighlighted(bool highlighted)
{
    if (highlighted == m_highlighted)
        return;
    m_highlighted = highlighted;
    update();
}

void TableHandle::paintEvent(QPaintEvent*)
{
    const auto& c = AppColorsContext::colors(this);
    QPainter p(this);
    paintHandleBox(p, QRectF(rect()), c.surfaceLight, AppColors::withOpacity(c.textMuted, 0.5),
                   m_icon, m_highlighted || m_hovered ? c.textPrimary : c.textSecondary);
}

void TableHandle::enterEvent(QEnterEvent*)
{
    m_hovered = true;
    update();
}

void TableHandle::leaveEvent(QEvent*)
{
    m_hovered = false;
    update();
}

void TableHandle::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    // Set for a handle that is not draggable too, since the release needs it to recognise a tap;
    // only the hold timer is left out then.
    m_pressed = event->button() == Qt::LeftButton;
    if (!m_pressed || !m_draggable)
        return;
    m_grabOffset = event->position().toPoint();
    m_lastGlobal = event->globalPosition().toPoint();
    cancelHold();
    m_holdTimer = m_timers.startTimer(kHoldMs, [this] {
        // The timer has fired, so its id is dropped first and cancelHold will not cancel it later.
        m_holdTimer = 0;
        if (!m_pressed)
            return;
        m_dragging = true;
        Q_EMIT dragStarted(m_lastGlobal, m_grabOffset);
    });
}

void TableHandle::mouseMoveEvent(QMouseEvent* event)
{
    event->accept();
    // Followed during the hold as well, so that dragStarted, and the dragEnded sent from
    // hideEvent, give the pointer's last known place.
    m_lastGlobal = event->globalPosition().toPoint();
    if (m_dragging)
        Q_EMIT dragMoved(m_lastGlobal);
}

void TableHandle::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    cancelHold();
    // Both flags are cleared before a signal goes out: a slot that hides the handle would
    // otherwise make hideEvent end the same drag twice.
    const bool wasPressed = std::exchange(m_pressed, false);
    if (std::exchange(m_dragging, false)) {
        Q_EMIT dragEnded(event->globalPosition().toPoint());
        return;
    }
    if (wasPressed && event->button() == Qt::LeftButton &&
        rect().contains(event->position().toPoint()))
        Q_EMIT tapped(event->globalPosition().toPoint());
}

void TableHandle::hideEvent(QHideEvent* event)
{
    // A hidden widget loses the pointer grab: no release will come.
    QWidget::hideEvent(event);
    cancelHold();
    m_pressed = false;
    if (std::exchange(m_dragging, false))
        Q_EMIT dragEnded(m_lastGlobal);
}

void TableHandle::cancelHold()
{
    if (m_holdTimer)
        m_timers.cancelTimer(std::exchange(m_holdTimer, 0));
}

TableHandleFeedback::TableHandleFeedback(AppIcon icon, bool vertical, QWidget* parent)
    : QWidget(parent), m_icon(icon)
{
    setFixedSize(TableHandle::boxSize(vertical));
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void TableHandleFeedback::paintEvent(QPaintEvent*)
{
    const auto& c = AppColorsContext::colors(this);
    QPainter p(this);
    p.setOpacity(0.7);
    paintHandleBox(p, QRectF(rect()), c.primary, std::nullopt, m_icon, c.textPrimary);
}

} // namespace varnel
