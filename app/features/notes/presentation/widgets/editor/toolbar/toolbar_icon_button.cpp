/*
 * Handles painting, hover and activation for one toolbar button that runs a stored callback. A
 * mouse click is split in two: the press arms m_pressed, and the release fires the callback if the
 * button is still armed, enabled and under the pointer. The keyboard path fires straight from the
 * key press. The setters store state and ask for a repaint, and paintEvent reads what they left.
 */
#include "features/notes/presentation/widgets/editor/toolbar/toolbar_icon_button.h"

#include "core/theme/app_colors_context.h"
#include "core/widgets/activation_key.h"
#include "core/widgets/focus_marks.h"
#include "features/notes/presentation/widgets/editor/kit/delayed_tool_tip.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace varnel {

ToolbarIconButton::ToolbarIconButton(AppIcon icon, std::function<void()> onPressed, QString tooltip,
                                     scrivlet::TimerSource& timers, QWidget* parent)
    : QWidget(parent), m_icon(icon), m_onPressed(std::move(onPressed)),
      m_toolTip(new DelayedToolTip(this, std::move(tooltip), timers))
{
    setFixedSize(32, 32);
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    // Tab reaches it; a click leaves the focus in the editor.
    setFocusPolicy(Qt::TabFocus);
    FocusMarks::setRadius(this, 4);
}

ToolbarIconButton::~ToolbarIconButton() = default;

const QString& ToolbarIconButton::tooltip() const
{
    return m_toolTip->text();
}

QColor ToolbarIconButton::iconColor() const
{
    if (m_color)
        return *m_color;
    const auto& c = AppColorsContext::colors(this);
    return m_isActive ? c.primary : c.textPrimary;
}

void ToolbarIconButton::setIconSize(int size)
{
    m_iconSize = size;
    update();
}

void ToolbarIconButton::setActive(bool active)
{
    if (active == m_isActive)
        return;
    m_isActive = active;
    update();
}

// m_enabled is separate from QWidget's own enabled flag, so mouse and key events keep arriving and
// the handlers that can fire the callback have to test m_enabled themselves.
void ToolbarIconButton::setButtonEnabled(bool enabled)
{
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    setCursor(enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
    // An inert button is no Tab stop (its tooltip still shows).
    setFocusPolicy(enabled ? Qt::TabFocus : Qt::NoFocus);
    update();
}

void ToolbarIconButton::setColor(std::optional<QColor> color)
{
    if (color == m_color)
        return;
    m_color = std::move(color);
    update();
}

void ToolbarIconButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF area(0, 0, 32, 32);
    // The opacity also applies to the icon drawn below, and the else branch keeps the hover wash
    // off a disabled button.
    if (!m_enabled) {
        p.setOpacity(0.3);
    } else if (m_hovered) {
        QPainterPath path;
        path.addRoundedRect(area, 4, 4);
        p.fillPath(path, AppColorsContext::colors(this).hoverOverlay());
    }
    m_icon.paint(p, area, m_iconSize, iconColor());
}

void ToolbarIconButton::enterEvent(QEnterEvent*)
{
    m_hovered = true;
    update();
}

void ToolbarIconButton::leaveEvent(QEvent*)
{
    m_hovered = false;
    // Once the pointer has left, a later release no longer counts as a click.
    m_pressed = false;
    update();
}

void ToolbarIconButton::mousePressEvent(QMouseEvent* event)
{
    m_pressed = m_enabled && event->button() == Qt::LeftButton;
    event->accept();
}

void ToolbarIconButton::keyPressEvent(QKeyEvent* event)
{
    // Auto-repeat is filtered out so that holding the key down fires once. A disabled button still
    // swallows the key.
    if (isActivationKey(event->key()) && !event->isAutoRepeat()) {
        event->accept();
        if (m_enabled && m_onPressed)
            m_onPressed();
        return;
    }
    QWidget::keyPressEvent(event);
}

void ToolbarIconButton::mouseReleaseEvent(QMouseEvent* event)
{
    // m_enabled is tested again because the button may have been disabled between press and
    // release.
    const bool tap = m_pressed && m_enabled && event->button() == Qt::LeftButton &&
                     rect().contains(event->position().toPoint());
    m_pressed = false;
    event->accept();
    if (tap && m_onPressed)
        m_onPressed();
}

} // namespace varnel
