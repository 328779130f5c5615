/*
 * Builds a three-column grid of focusable colour circles for a popup menu and reports the chosen
 * one through a callback. The grid holds the current and the highlighted colour; the circles read
 * both when they paint and push hover and focus back through `setHighlightedColor`, which repaints
 * them all. A click or a confirming key goes through `select` to the callback. An event filter on
 * the menu panel hands the first keyboard focus to the current colour's circle.
 */
#include "features/notes/presentation/widgets/editor/kit/color_grid_menu_item.h"

#include "core/theme/app_colors.h"
#include "core/theme/app_colors_context.h"
#include "core/theme/app_icon.h"
#include "core/widgets/context_menu/context_menu_panel.h"

#include <algorithm>

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace varnel {

namespace {

// The measures must add up to the fixed 128 px of `sizeHint`: 2 × 8 padding + 3 × 32 circles + 2 ×
// 8 spacing = 128. Changing one means changing the size too.
constexpr int kPadding = 8;
constexpr int kSpacing = 8;
constexpr int kDiameter = 32;
constexpr int kIconSize = 16;

// Stored colours are 8-bit: a stored highlight reads back with alpha 191/255, which as a float
// never equals the grid's exact 0.75, so entries compare as 8-bit ARGB.
bool sameColor(const std::optional<QColor>& a, const std::optional<QColor>& b)
{
    // Two empty values match, an empty one never matches a colour, and the short-circuit keeps the
    // dereference away from empty values.
    return a.has_value() == b.has_value() && (!a || a->rgba() == b->rgba());
}

/// One circle of the grid; focusable, so that the keyboard can reach it.
class ColorGridEntry : public QWidget
{
public:
    ColorGridEntry(ColorGridMenuItem* grid, std::optional<QColor> color)
        : QWidget(grid), m_grid(grid), m_color(std::move(color))
    {
        setFixedSize(kDiameter, kDiameter);
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        setObjectName(m_color ? QStringLiteral("colorGridEntry:") + m_color->name(QColor::HexArgb)
                              : QStringLiteral("colorGridEntry:none"));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const auto& c = AppColorsContext::colors(this);
        const bool current = sameColor(m_color, m_grid->currentColor());
        const bool highlighted = sameColor(m_color, m_grid->highlightedColor());
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF circle(0, 0, kDiameter, kDiameter);
        p.setBrush(m_color ? QBrush(*m_color) : QBrush(Qt::NoBrush));
        if (highlighted) {
            // A 2 px pen straddles the outline by 1 px on each side, so the circle shrinks by 1 px
            // to keep the ring inside the widget. The 1 px pen below needs 0.5 for the same
            // reason.
            p.setPen(QPen(Qt::white, 2));
            p.drawEllipse(circle.adjusted(1, 1, -1, -1));
        } else if (!m_color) {
            p.setPen(QPen(c.surfaceLight, 1));
            p.drawEllipse(circle.adjusted(0.5, 0.5, -0.5, -0.5));
        } else {
            p.setPen(Qt::NoPen);
            p.drawEllipse(circle);
        }
        if (current) {
            AppIcons::check.paint(p, circle, kIconSize,
                                  m_color ? QColor(Qt::white) : c.textPrimary);
        } else if (!m_color) {
            AppIcons::formatColorReset.paint(p, circle, kIconSize, c.textMuted);
        }
    }
    void enterEvent(QEnterEvent*) override { m_grid->setHighlightedColor(m_color); }
    void focusInEvent(QFocusEvent* event) override
    {
        QWidget::focusInEvent(event);
        m_grid->setHighlightedColor(m_color);
    }
    // An ignored mouse press would travel on to the parent widgets; accepting it keeps the click
    // with this circle.
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        event->accept();
        // Releasing outside the entry cancels the choice. The test uses the square bounds, so the
        // corners around the circle count as inside.
        if (rect().contains(event->position().toPoint()))
            m_grid->select(m_color);
    }
    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter ||
            event->key() == Qt::Key_Space) {
            event->accept();
            m_grid->select(m_color);
            return;
        }
        event->ignore(); // typing goes on to the menu's search
    }

private:
    ColorGridMenuItem* m_grid;
    std::optional<QColor> m_color;
};

} // namespace

// `m_highlightedColor` can be copied from `m_currentColor` because the header declares the current
// colour first, and members are initialised in declaration order. The entries are children of the
// grid, so Qt deletes them with it.
ColorGridMenuItem::ColorGridMenuItem(OnColorSelected onColorSelected,
                                     std::optional<QColor> currentColor, bool isTextColor,
                                     QWidget* menu, QWidget* parent)
    : QWidget(parent), m_onColorSelected(std::move(onColorSelected)),
      m_currentColor(std::move(currentColor)), m_highlightedColor(m_currentColor), m_menu(menu)
{
    setObjectName(QStringLiteral("colorGridMenuItem"));
    setFixedSize(sizeHint());
    m_colors.push_back(std::nullopt);
    for (QColor base : AppColors::editorBaseColors()) {
        base.setAlphaF(isTextColor ? 1.0f : 0.75f);
        m_colors.emplace_back(base);
    }
    for (std::size_t i = 0; i < m_colors.size(); ++i) {
        auto* view = new ColorGridEntry(this, m_colors[i]);
        // Entries fill row by row: index 5 lands in column 2, row 1, at x = 8 + 2 × 40 = 88 and y
        // = 8 + 40 = 48.
        const int col = int(i % 3);
        const int row = int(i / 3);
        view->move(kPadding + col * (kDiameter + kSpacing),
                   kPadding + row * (kDiameter + kSpacing));
        m_entries.push_back(view);
    }
    if (m_menu)
        m_menu->installEventFilter(this);
}

MenuItemBuilder ColorGridMenuItem::builder(OnColorSelected onColorSelected,
                                           std::optional<QColor> currentColor, bool isTextColor)
{
    return [onColorSelected = std::move(onColorSelected), currentColor,
            isTextColor](ContextMenuPanel* menu) -> QWidget* {
        // The panel is passed only as the widget whose focus is watched; the grid is returned
        // without a parent.
        return new ColorGridMenuItem(onColorSelected, currentColor, isTextColor, menu);
    };
}

QWidget* ColorGridMenuItem::entry(int index) const
{
    return index >= 0 && index < int(m_entries.size()) ? m_entries[std::size_t(index)] : nullptr;
}

void ColorGridMenuItem::setHighlightedColor(const std::optional<QColor>& color)
{
    // This comparison is exact, unlike `sameColor`: moving from a stored 191/255 alpha to the
    // grid's 0.75 counts as a change and costs one more repaint.
    if (color == m_highlightedColor)
        return;
    m_highlightedColor = color;
    for (auto* view : m_entries)
        view->update();
}

void ColorGridMenuItem::select(const std::optional<QColor>& color)
{
    if (m_onColorSelected)
        m_onColorSelected(color);
}

bool ColorGridMenuItem::eventFilter(QObject* watched, QEvent* event)
{
    // Works once: the filter removes itself on the first focus, so focus returning to the panel
    // later stays there. `m_colors` and `m_entries` share their indexes, which turns the found
    // colour into its view.
    if (watched == m_menu && event->type() == QEvent::FocusIn) {
        // The panel focuses itself once it is shown; the current entry (the no-colour one when
        // there is no colour) takes the focus over. A colour outside the grid leaves it there.
        m_menu->removeEventFilter(this);
        const auto it = std::find_if(m_colors.begin(), m_colors.end(), [this](const auto& color) {
            return sameColor(color, m_currentColor);
        });
        if (it != m_colors.end())
            m_entries[std::size_t(it - m_colors.begin())]->setFocus(Qt::PopupFocusReason);
    }
    return false;
}

} // namespace varnel
