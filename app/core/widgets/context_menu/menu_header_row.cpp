/*
 * Draws two rows that handle no input here: a title with an optional icon and a line under it, and
 * a bare 1 px divider. Both take their colours from MenuRow.
 */
#include "core/widgets/context_menu/menu_header_row.h"

#include "core/theme/app_colors.h"
#include "core/theme/app_fonts.h"

#include <QPainter>

#include <algorithm>

namespace varnel {

namespace {
QFont headerFont()
{
    return AppFonts::font(AppFonts::body(), 13, 500);
}
} // namespace

MenuHeaderRow::MenuHeaderRow(ContextMenuPanel* menu, MenuHeader entry, QWidget* parent)
    : MenuRow(menu, parent), m_entry(std::move(entry))
{}

QSize MenuHeaderRow::sizeHint() const
{
    const QFontMetrics fm(headerFont());
    const int icon = m_entry.icon.isNull() ? 0 : 15 + 10;
    // A 100 px label asks for 149 px with an icon and 124 without, since the icon's 15 px and its
    // 10 px gap drop out together; the result is capped at kMaxWidth.
    const int wanted = 12 + icon + textWidth(headerFont(), m_entry.label) + 12;
    return {std::min(wanted, kMaxWidth), 8 + fm.height() + 8 + 1};
}

QRect MenuHeaderRow::labelRect() const
{
    const int x = m_entry.icon.isNull() ? 12 : 12 + 15 + 10;
    // The bottom pixel is left out because paintEvent() draws the line there; sizeHint() adds 1 to
    // the height for it.
    return {x, 0, width() - x - 12, height() - 1};
}

bool MenuHeaderRow::labelCut() const
{
    return isCut(headerFont(), m_entry.label, labelRect().width());
}

void MenuHeaderRow::paintEvent(QPaintEvent*)
{
    const auto& c = colors();
    QPainter p(this);
    if (!m_entry.icon.isNull()) {
        m_entry.icon.paint(p, QRect(12, 0, 15, height() - 1), 15, c.textMuted);
    }
    drawElidedLine(p, labelRect(), headerFont(), c.textSecondary, m_entry.label);
    p.fillRect(QRect(0, height() - 1, width(), 1), AppColors::withOpacity(c.textMuted, 0.3));
}

MenuDividerRow::MenuDividerRow(ContextMenuPanel* menu, QWidget* parent) : MenuRow(menu, parent)
{
    setFixedHeight(1);
}

void MenuDividerRow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), AppColors::withOpacity(colors().textMuted, 0.3));
}

} // namespace varnel
