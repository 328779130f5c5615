/*
 * Draws and drives a menu row that leads to a nested level. A mouse press, an activation key or
 * Right all end in activate(), which hands the children and the label to the panel. Hovering takes
 * the keyboard focus, so pointer and keys share one highlight.
 */
#include "core/widgets/context_menu/menu_submenu_row.h"

#include "core/theme/app_colors.h"
#include "core/theme/app_fonts.h"
#include "core/widgets/context_menu/context_menu_panel.h"

#include <QKeyEvent>
#include <QPainter>

namespace varnel {

namespace {
QFont rowFont()
{
    return AppFonts::font(AppFonts::body(), 13);
}
} // namespace

MenuSubmenuRow::MenuSubmenuRow(ContextMenuPanel* menu, MenuSubmenuData entry, QWidget* parent)
    : MenuRow(menu, parent), m_entry(std::move(entry))
{
    setFocusPolicy(Qt::StrongFocus);
    setObjectName(QStringLiteral("submenu:") + m_entry.label);
}

QSize MenuSubmenuRow::sizeHint() const
{
    const QFont font = rowFont();
    // The chevron's 15 px are reserved even while it is hidden, so focus never shifts the label:
    // 100 px of text asks for 37 + 100 + 27 = 164.
    return {12 + 15 + 10 + textWidth(font, m_entry.label) + 15 + 12,
            7 + QFontMetrics(font).height() + 7};
}

bool MenuSubmenuRow::labelCut() const
{
    const int x = 12 + 15 + 10;
    // The same width as paintEvent gives the label; change both together.
    return isCut(rowFont(), m_entry.label, width() - x - 12 - 15);
}

void MenuSubmenuRow::activate()
{
    if (menu()) {
        menu()->navigateInto(m_entry.children, m_entry.label);
    }
}

void MenuSubmenuRow::paintEvent(QPaintEvent*)
{
    const auto& c = colors();
    QPainter p(this);
    if (hasFocus()) {
        p.fillRect(rect(), c.hoverOverlay());
    }
    m_entry.icon.paint(p, QRect(12, 0, 15, height()), 15, c.textSecondary);
    const int x = 12 + 15 + 10;
    drawElidedLine(p, QRect(x, 0, width() - x - 12 - 15, height()), rowFont(), c.textPrimary,
                   m_entry.label);
    if (hasFocus()) {
        AppIcons::chevronRight.paint(p, QRect(width() - 12 - 15, 0, 15, height()), 15,
                                     c.textSecondary);
    }
}

void MenuSubmenuRow::mousePressEvent(QMouseEvent* event)
{
    // Accepted so that the press does not travel on to the parent widget.
    event->accept();
    activate();
}

void MenuSubmenuRow::keyPressEvent(QKeyEvent* event)
{
    activateOnKey(
        event, [this] { activate(); }, Qt::Key_Right);
}

void MenuSubmenuRow::enterEvent(QEnterEvent* event)
{
    setFocus(Qt::MouseFocusReason);
    MenuRow::enterEvent(event);
}

} // namespace varnel
