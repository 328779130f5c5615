/*
 * Paints and drives the small icon button that sits at either end of a text-field or button row,
 * plus the thin line drawn beside it. A mouse press or an activating key ends in activate(), which
 * runs the action's callback first and then closes the menu with no value. Hover is kept in a
 * flag, focus is read from Qt, and either one lights the button.
 */
#include "core/widgets/context_menu/menu_action_button.h"

#include "core/theme/app_colors.h"
#include "core/theme/app_colors_context.h"
#include "core/widgets/context_menu/context_menu_panel.h"
#include "core/widgets/context_menu/menu_row.h"

#include <QKeyEvent>
#include <QPainter>

namespace varnel {

namespace {

class RowSeparator : public QWidget
{
public:
    explicit RowSeparator(QWidget* parent) : QWidget(parent) { setFixedWidth(1); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), AppColors::withOpacity(AppColorsContext::colors(this).textMuted, 0.2));
    }
};

} // namespace

QWidget* makeMenuRowSeparator(QWidget* parent)
{
    return new RowSeparator(parent);
}

MenuActionButton::MenuActionButton(ContextMenuPanel* menu, MenuTextFieldAction action,
                                   QWidget* parent)
    : QWidget(parent), m_menu(menu), m_action(std::move(action))
{
    setFocusPolicy(Qt::StrongFocus);
    setFixedWidth(40);
    setToolTip(m_action.tooltip);
    setAccessibleName(m_action.tooltip);
    setObjectName(QStringLiteral("actionButton:") + m_action.tooltip);
}

void MenuActionButton::activate()
{
    // The callback may itself close the menu and take this button with it, so both members are
    // copied to locals and nothing of the button is read after the call. The QPointer copy turns
    // null if the panel is destroyed meanwhile.
    auto onPressed = m_action.onPressed;
    QPointer<ContextMenuPanel> menu = m_menu;
    if (onPressed) {
        onPressed();
    }
    if (menu) {
        menu->closeMenu(std::nullopt);
    }
}

void MenuActionButton::paintEvent(QPaintEvent*)
{
    const auto& c = AppColorsContext::colors(this);
    QPainter p(this);
    if (isHighlighted()) {
        p.fillRect(rect(), c.hoverOverlay());
    }
    m_action.icon.paint(p, rect(), 15, isHighlighted() ? c.textPrimary : c.textMuted);
}

void MenuActionButton::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    activate();
}

void MenuActionButton::keyPressEvent(QKeyEvent* event)
{
    activateOnKey(event, [this] { activate(); });
}

void MenuActionButton::enterEvent(QEnterEvent* event)
{
    m_hovered = true;
    update();
    QWidget::enterEvent(event);
}

void MenuActionButton::leaveEvent(QEvent* event)
{
    m_hovered = false;
    update();
    QWidget::leaveEvent(event);
}

} // namespace varnel
