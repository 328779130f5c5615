/*
 * Draws one selectable menu row and turns a click or key into the menu's result. Hovering an
 * enabled row gives it keyboard focus, and the highlight follows focus alone, so mouse and
 * keyboard share one current row. activate() closes the panel with the entry's value before the
 * entry's callback runs from the event loop.
 */
#include "core/widgets/context_menu/menu_action_row.h"

#include "core/theme/app_colors.h"
#include "core/theme/app_fonts.h"
#include "core/widgets/context_menu/context_menu_panel.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QTimer>

namespace varnel {

MenuActionRow::MenuActionRow(ContextMenuPanel* menu, MenuActionData entry, QWidget* parent)
    : MenuRow(menu, parent), m_entry(std::move(entry))
{
    setFocusPolicy(m_entry.enabled ? Qt::StrongFocus : Qt::NoFocus);
    setObjectName(QStringLiteral("action:") + m_entry.label);
}

QFont MenuActionRow::labelFont() const
{
    return AppFonts::font(AppFonts::body(), 13, m_entry.selected ? 600 : 400);
}

QSize MenuActionRow::sizeHint() const
{
    // Left padding 12, icon 15, gap 10, label, right padding 12: a 100 px label asks for 149 px,
    // and labelRect() then gives back 149 - 37 - 12 = 100.
    const QFont font = labelFont();
    return {12 + 15 + 10 + textWidth(font, m_entry.label) + 12,
            7 + QFontMetrics(font).height() + 7};
}

QRect MenuActionRow::labelRect() const
{
    return {12 + 15 + 10, 0, width() - (12 + 15 + 10) - 12, height()};
}

bool MenuActionRow::labelCut() const
{
    return isCut(labelFont(), m_entry.label, labelRect().width());
}

void MenuActionRow::activate()
{
    if (!m_entry.enabled || !menu()) {
        return;
    }
    // Copied first because closing may destroy the row. The timer's context is qApp, not this row
    // or the panel, so the queued callback does not depend on either still existing.
    auto onTap = m_entry.onTap;
    menu()->closeMenu(m_entry.value);
    if (onTap) {
        QTimer::singleShot(0, qApp, onTap);
    }
}

void MenuActionRow::paintEvent(QPaintEvent*)
{
    const auto& c = colors();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (m_entry.enabled && hasFocus()) {
        p.fillRect(rect(), c.hoverOverlay());
    }
    // An explicit entry colour wins even over the muted one of a disabled row; the check mark
    // below ignores it.
    const QColor labelColor = m_entry.color      ? *m_entry.color
                              : m_entry.selected ? c.primaryLight
                              : m_entry.enabled  ? c.textPrimary
                                                 : c.textMuted;
    const QColor iconColor = m_entry.color      ? *m_entry.color
                             : m_entry.selected ? c.primaryLight
                             : m_entry.enabled  ? c.textSecondary
                                                : c.textMuted;
    const QRect iconRect(12, 0, 15, height());
    if (m_entry.selected) {
        AppIcons::check.paint(p, iconRect, 15, c.primaryLight);
    } else {
        m_entry.icon.paint(p, iconRect, 15, iconColor);
    }
    drawElidedLine(p, labelRect(), labelFont(), labelColor, m_entry.label);
}

void MenuActionRow::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    activate();
}

void MenuActionRow::keyPressEvent(QKeyEvent* event)
{
    activateOnKey(event, [this] { activate(); });
}

void MenuActionRow::enterEvent(QEnterEvent* event)
{
    // setFocus() works even under Qt::NoFocus, so a disabled row has to be skipped here.
    if (m_entry.enabled) {
        setFocus(Qt::MouseFocusReason);
    }
    MenuRow::enterEvent(event);
}

} // namespace varnel
