/*
 * Paints a push button by hand and sizes it to match. The variant given to the constructor picks
 * the font, and sizeHint and paintEvent measure the label with that same font and the same icon
 * allowance, so the content fits the hinted width. The enter and leave handlers keep the hover
 * state, which, like focus, adds an overlay when the button is next painted.
 */
#include "core/widgets/app_button.h"
#include "core/widgets/focus_marks.h"

#include "core/theme/app_colors_context.h"
#include "core/theme/app_fonts.h"

#include <QPainter>
#include <QPainterPath>

namespace varnel {

AppButton::AppButton(Variant variant, const QString& label, QWidget* parent)
    : QPushButton(label, parent), m_variant(variant)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    // Matches the 8 px corners drawn in paintEvent; change both together.
    FocusMarks::setRadius(this, 8);
    if (variant == Variant::primary || variant == Variant::danger) {
        FocusMarks::setFilled(this);
    }
    setFont(labelFont());
}

QFont AppButton::labelFont() const
{
    return m_variant == Variant::text ? AppFonts::font(AppFonts::body(), 13, 500)
                                      : AppFonts::font(AppFonts::body(), 14, 600);
}

QSize AppButton::sizeHint() const
{
    const QFontMetrics fm(labelFont());
    // An icon takes 18 px and an 8 px gap. A text button with a 40 px label is 12 + 26 + 40 + 12 =
    // 90 px wide with an icon and 64 px without.
    const int icon = m_icon.isNull() ? 0 : 18 + 8;
    if (m_variant == Variant::text) {
        return {12 + icon + fm.horizontalAdvance(text()) + 12, std::max(36, fm.height() + 16)};
    }
    return {m_padding + icon + fm.horizontalAdvance(text()) + m_padding, fm.height() + 24};
}

void AppButton::paintEvent(QPaintEvent*)
{
    const auto& c = AppColorsContext::colors(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset puts the 1 px outline on whole pixels, so it stays sharp and is not cut
    // off at the edge.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(r, 8, 8);
    QColor fg;
    switch (m_variant) {
    case Variant::primary:
        p.fillPath(path, isEnabled() ? c.primary : c.surfaceLight);
        fg = isEnabled() ? c.background : c.textMuted;
        break;
    case Variant::danger:
        p.fillPath(path, c.error);
        fg = Qt::white;
        break;
    case Variant::outlined:
        p.setPen(QPen(c.surfaceLight, 1));
        p.drawPath(path);
        fg = c.textSecondary;
        break;
    case Variant::text:
        fg = isEnabled() ? c.textSecondary : c.textMuted;
        break;
    }
    if (m_hovered || hasFocus()) {
        p.fillPath(path, c.hoverOverlay());
    }
    const QFont font = labelFont();
    const QFontMetrics fm(font);
    const int icon = m_icon.isNull() ? 0 : 18 + 8;
    const int contentWidth = icon + fm.horizontalAdvance(text());
    int x = (width() - contentWidth) / 2;
    if (!m_icon.isNull()) {
        m_icon.paint(p, QRectF(x, 0, 18, height()), 18, fg);
        x += icon;
    }
    p.setFont(font);
    p.setPen(fg);
    p.drawText(QRect(x, 0, width() - x, height()), Qt::AlignLeft | Qt::AlignVCenter, text());
}

void AppButton::enterEvent(QEnterEvent* event)
{
    m_hovered = true;
    update();
    QPushButton::enterEvent(event);
}

void AppButton::leaveEvent(QEvent* event)
{
    m_hovered = false;
    update();
    QPushButton::leaveEvent(event);
}

} // namespace varnel
