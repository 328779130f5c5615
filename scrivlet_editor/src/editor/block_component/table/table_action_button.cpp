/*
 * Runs the add strip's painting, hover state and clicks. Entering and leaving the widget switch
 * m_hovered, and without it nothing is painted or clickable. Painting, the hand cursor and the
 * click test share cardRect(), so what reacts is exactly the card that is seen.
 */
#include "editor/block_component/table/table_action_button.h"

#include "infra/qt/editor_svg.h"
#include "list_and_overlay/overlay_utils.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace scrivlet {

TableActionButton::TableActionButton(QString icon, int iconSize, std::function<void()> onPressed,
                                     QWidget* parent)
    : QWidget(parent), m_icon(std::move(icon)), m_iconSize(iconSize),
      m_onPressed(std::move(onPressed))
{
    // Without tracking, Qt sends move events only while a button is held, and the cursor could not
    // change over the card.
    setMouseTracking(true);
}

QRect TableActionButton::cardRect() const
{
    // Two pixels around the icon on each side, matching the (2, 2) offset in paintEvent().
    const int side = m_iconSize + 4;
    // QRect::center() rounds down for even sizes, which the + 1 makes up for: in a strip 28 wide,
    // a card of 20 starts at 13 - 10 + 1 = 4 and leaves 4 on both sides.
    return QRect(rect().center().x() - side / 2 + 1, rect().center().y() - side / 2 + 1, side,
                 side);
}

void TableActionButton::paintEvent(QPaintEvent*)
{
    if (!m_hovered)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const OverlayTheme theme = OverlayTheme::of(this);
    const QRectF card = QRectF(cardRect());
    // A card of elevation 1: a thin shadow under a rounded box.
    QPainterPath shadow;
    shadow.addRoundedRect(card.translated(0, 1), 4, 4);
    painter.fillPath(shadow, QColor(0, 0, 0, 40));
    QPainterPath box;
    box.addRoundedRect(card, 4, 4);
    painter.fillPath(box, theme.cardColor);
    const EditorSvg svg(m_icon, m_iconSize, m_iconSize, theme.iconColor);
    painter.drawPixmap(card.topLeft() + QPointF(2, 2), svg.pixmap(devicePixelRatioF()));
}

void TableActionButton::enterEvent(QEnterEvent*)
{
    m_hovered = true;
    update();
}

void TableActionButton::leaveEvent(QEvent*)
{
    m_hovered = false;
    unsetCursor();
    update();
}

void TableActionButton::mouseMoveEvent(QMouseEvent* event)
{
    if (m_hovered && cardRect().contains(event->position().toPoint()))
        setCursor(Qt::PointingHandCursor);
    else
        unsetCursor();
}

void TableActionButton::mousePressEvent(QMouseEvent* event)
{
    // An accepted press makes Qt send the release here too; a press beside the card is ignored and
    // goes on to the parent.
    event->setAccepted(m_hovered && cardRect().contains(event->position().toPoint()));
}

void TableActionButton::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && m_hovered &&
        cardRect().contains(event->position().toPoint()) && m_onPressed)
        m_onPressed();
}

} // namespace scrivlet
