/*
 * Builds a row out of optional action buttons at both ends and a stretching middle area that
 * carries the label and chevron. The row holds the data and opens the nested level; the middle
 * area is a child widget that handles focus, hover, clicks and keys and passes activation back to
 * the row. The action buttons act on their own and close the menu instead.
 */
#include "core/widgets/context_menu/menu_button_row_widget.h"

#include "core/theme/app_colors.h"
#include "core/theme/app_colors_context.h"
#include "core/theme/app_fonts.h"
#include "core/widgets/context_menu/context_menu_panel.h"
#include "core/widgets/context_menu/menu_action_button.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>

namespace varnel {

namespace {
QFont labelFont()
{
    return AppFonts::font(AppFonts::body(), 14);
}
} // namespace

MenuButtonRowWidget::MenuButtonRowWidget(ContextMenuPanel* menu, MenuButtonRowData entry,
                                         QWidget* parent)
    : MenuRow(menu, parent), m_entry(std::move(entry))
{
    setFixedHeight(32);
    setMinimumWidth(200);
    setMaximumWidth(500);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Separators go on the inner side of the buttons, towards the main area: after a leading one,
    // before a trailing one.
    for (const auto& a : m_entry.leadingActions) {
        layout->addWidget(new MenuActionButton(menu, a, this));
        layout->addWidget(makeMenuRowSeparator(this));
    }
    m_main = new MenuButtonMainArea(this, m_entry.label, !m_entry.trailingActions.empty());
    layout->addWidget(m_main, 1);
    for (const auto& a : m_entry.trailingActions) {
        layout->addWidget(makeMenuRowSeparator(this));
        layout->addWidget(new MenuActionButton(menu, a, this));
    }
}

QSize MenuButtonRowWidget::sizeHint() const
{
    // An action takes 41 px, a 40 px button and its 1 px separator. One leading and one trailing
    // action with a 100 px main area give 182, raised to 200.
    const int actions =
        static_cast<int>(m_entry.leadingActions.size() + m_entry.trailingActions.size()) * 41;
    return {std::clamp(actions + m_main->sizeHint().width(), 200, 500), 32};
}

QWidget* MenuButtonRowWidget::mainArea() const
{
    return m_main;
}

void MenuButtonRowWidget::activate()
{
    // navigateInto() takes its arguments by value, so the new level does not depend on this row's
    // copy of the children.
    if (!m_entry.children.empty() && menu()) {
        menu()->navigateInto(m_entry.children, m_entry.label);
    }
}

MenuButtonMainArea::MenuButtonMainArea(MenuButtonRowWidget* row, QString label, bool hasTrailing)
    : QWidget(row), m_row(row), m_label(std::move(label)), m_hasTrailing(hasTrailing)
{
    setFocusPolicy(Qt::StrongFocus);
    setObjectName(QStringLiteral("buttonRow:") + m_label);
}

QSize MenuButtonMainArea::sizeHint() const
{
    return {8 + 3 + textWidth(labelFont(), m_label) + 4 + 13 + (m_hasTrailing ? 8 : 16), 32};
}

void MenuButtonMainArea::paintEvent(QPaintEvent*)
{
    const auto& c = AppColorsContext::colors(this);
    QPainter p(this);
    if (m_hovered || hasFocus()) {
        p.fillRect(rect(), c.hoverOverlay());
    }
    const int end = m_hasTrailing ? 8 : 16;
    const QRect inner = rect().adjusted(8, 2, -end, -2);
    const QFont font = labelFont();
    const QFontMetrics fm(font);
    // In a 120 px area without trailing actions, inner is 96 wide and 76 remains for text after
    // the 3 px inset, 4 px gap and 13 px chevron. It can go negative in a very narrow area, hence
    // the max() below.
    const int textSpace = inner.width() - 3 - 4 - 13;
    const QString text = fm.elidedText(m_label, Qt::ElideRight, std::max(0, textSpace));
    const int shownWidth = textWidth(font, text);
    drawElidedLine(p, QRect(inner.left() + 3, inner.top(), shownWidth + 1, inner.height()), font,
                   c.textPrimary, text);
    // The chevron follows the shown text rather than the right edge: a 50 px label puts it at x =
    // 8 + 3 + 50 + 4 = 65.
    AppIcons::unfoldMore.paint(
        p, QRect(inner.left() + 3 + shownWidth + 4, inner.top(), 13, inner.height()), 13,
        m_hovered ? c.textPrimary : c.textMuted);
}

void MenuButtonMainArea::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    m_row->activate();
}

void MenuButtonMainArea::keyPressEvent(QKeyEvent* event)
{
    activateOnKey(event, [this] { m_row->activate(); });
}

void MenuButtonMainArea::enterEvent(QEnterEvent* event)
{
    m_hovered = true;
    update();
    QWidget::enterEvent(event);
}

void MenuButtonMainArea::leaveEvent(QEvent* event)
{
    m_hovered = false;
    update();
    QWidget::leaveEvent(event);
}

} // namespace varnel
