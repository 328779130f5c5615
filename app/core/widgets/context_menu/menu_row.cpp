/*
 * Supplies what the menu's rows share: a base widget that starts out unfocusable, the test for
 * keys that trigger a control, and text helpers. Rows that take focus set their own policy after
 * this constructor has run. Measuring and drawing use the same elision, so a row can tell
 * beforehand whether its label will be cut.
 */
#include "core/widgets/context_menu/menu_row.h"

#include "core/theme/app_colors_context.h"
#include "core/widgets/activation_key.h"
#include "core/widgets/context_menu/context_menu_panel.h"
#include "core/widgets/focus_marks.h"

#include <QFontMetrics>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QPainter>
#include <cmath>

namespace varnel {

MenuRow::MenuRow(ContextMenuPanel* menu, QWidget* parent) : QWidget(parent), m_menu(menu)
{
    setFocusPolicy(Qt::NoFocus);
    // A focused row is highlighted: that is its mark.
    FocusMarks::setDrawsOwnMark(this);
}

const AppColors& MenuRow::colors() const
{
    return AppColorsContext::colors(this);
}

void activateOnKey(QKeyEvent* event, const std::function<void()>& activate,
                   std::optional<int> alsoKey)
{
    const int k = event->key();
    // An empty `alsoKey` equals no key, so then only activation keys pass.
    if (!event->isAutoRepeat() && (isActivationKey(k) || k == alsoKey)) {
        event->accept();
        activate();
        return;
    }
    event->ignore();
}

int textWidth(const QFont& font, const QString& text)
{
    return static_cast<int>(std::ceil(QFontMetricsF(font).horizontalAdvance(text)));
}

bool isCut(const QFont& font, const QString& text, int width)
{
    // Must elide with the same mode as drawElidedLine, or the answer would differ from what is
    // painted.
    return QFontMetrics(font).elidedText(text, Qt::ElideRight, width) != text;
}

void drawElidedLine(QPainter& painter, const QRect& rect, const QFont& font, const QColor& color,
                    const QString& text, Qt::Alignment align)
{
    // Keeps the font and pen set here from leaking into the caller's later drawing.
    painter.save();
    painter.setFont(font);
    painter.setPen(color);
    const QString elided = QFontMetrics(font).elidedText(text, Qt::ElideRight, rect.width());
    painter.drawText(rect, static_cast<int>(align) | Qt::TextSingleLine, elided);
    painter.restore();
}

} // namespace varnel
