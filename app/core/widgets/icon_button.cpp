/*
 * Draws a theme-coloured icon with a circular highlight behind it while the pointer is over it or
 * it holds the focus. The colour is kept as a function and resolved against the theme's colours on
 * each paint, so a repaint is enough to pick up other colours.
 */
#include "core/widgets/icon_button.h"
#include "core/widgets/focus_marks.h"

#include "core/theme/app_colors_context.h"

#include <QPainter>

namespace varnel {

IconButton::IconButton(AppIcon icon, int iconSize, Color color, QWidget* parent)
    : QAbstractButton(parent), m_icon(icon), m_iconSize(iconSize), m_color(std::move(color))
{
    setCursor(Qt::PointingHandCursor);
    // Tab reaches the button, but a click does not move the focus to it, so the field in use keeps
    // its caret.
    setFocusPolicy(Qt::TabFocus);
    FocusMarks::setRound(this);
    setFixedSize(sizeHint());
}

void IconButton::setIconColor(Color color)
{
    m_color = std::move(color);
    update();
}

QColor IconButton::iconColor() const
{
    return m_color(AppColorsContext::colors(this));
}

QSize IconButton::sizeHint() const
{
    // Leaves 8 px around the icon: a 24 px icon gives a 40 px button, whose highlight circle is 36
    // px wide.
    return QSize(m_iconSize + 16, m_iconSize + 16);
}

void IconButton::paintEvent(QPaintEvent*)
{
    const auto& colors = AppColorsContext::colors(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (isEnabled() && (underMouse() || hasFocus())) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(colors.hoverOverlay());
        painter.drawEllipse(QRectF(rect()).adjusted(2, 2, -2, -2));
    }
    m_icon.paint(painter, rect(), m_iconSize, m_color(colors));
}

void IconButton::enterEvent(QEnterEvent* event)
{
    QAbstractButton::enterEvent(event);
    update();
}

void IconButton::leaveEvent(QEvent* event)
{
    QAbstractButton::leaveEvent(event);
    update();
}

} // namespace varnel
