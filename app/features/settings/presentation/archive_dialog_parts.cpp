/*
 * Supplies the building blocks of the export and import dialogs: a page that stacks titles, texts,
 * error lines and buttons in one column, a painted choice row and a thin progress line. A dialog
 * calls the page's add methods in the order the parts should appear from top to bottom, and keeps
 * the returned pointers to change them later. The free functions at the end read and write those
 * parts by label or visibility.
 */
#include "features/settings/presentation/archive_dialog_parts.h"

#include "core/theme/app_colors_context.h"
#include "core/theme/app_fonts.h"
#include "core/widgets/app_button.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace varnel {

DialogStepPage::DialogStepPage(QWidget* parent) : QWidget(parent)
{
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(24, 24, 24, 20);
    m_column->setSpacing(8);
}

ThemedLabel* DialogStepPage::addTitle(const QString& text, bool centred)
{
    auto* label = new ThemedLabel(text, 18, 700, ColorRoles::textPrimary(), this);
    label->setObjectName(QStringLiteral("stepTitle"));
    if (centred) {
        label->setAlignment(Qt::AlignCenter);
    }
    m_column->addWidget(label);
    return label;
}

ThemedLabel* DialogStepPage::addText(const QString& text, ColorRole color, double size,
                                     bool centred)
{
    auto* label = new ThemedLabel(text, size, 400, std::move(color), this);
    label->setWordWrap(true);
    if (centred) {
        label->setAlignment(Qt::AlignCenter);
    }
    m_column->addWidget(label);
    return label;
}

// The extra 8 px above the label sets a section apart from the part before it.
ThemedLabel* DialogStepPage::addSectionLabel(const QString& text)
{
    m_column->addSpacing(8);
    auto* label = new ThemedLabel(text, 12, 700, ColorRoles::textSecondary(), this);
    m_column->addWidget(label);
    return label;
}

void DialogStepPage::addIcon(AppIcon icon, ColorRole color, int size)
{
    m_column->addWidget(new IconView(icon, size, std::move(color), this), 0, Qt::AlignHCenter);
}

void DialogStepPage::addSpacing(int px)
{
    m_column->addSpacing(px);
}

// The line starts hidden, so it takes no room in the column until setErrorLine gives it a text.
ThemedLabel* DialogStepPage::addErrorLine()
{
    auto* line = new ThemedLabel(QString(), 13, 500, ColorRoles::error(), this);
    line->setObjectName(QStringLiteral("passwordError"));
    line->setWordWrap(true);
    line->hide();
    m_column->addWidget(line);
    return line;
}

// The leading stretch pushes the buttons to the right edge; they then stand in the order of the
// addButton calls. addLayout hands the row to the column, so the caller must not delete it.
QHBoxLayout* DialogStepPage::addButtonRow()
{
    m_column->addSpacing(12);
    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    row->addStretch(1);
    m_column->addLayout(row);
    return row;
}

AppButton* DialogStepPage::addButton(QHBoxLayout* row, const QString& label, bool primary)
{
    auto* button = new AppButton(
        primary ? AppButton::Variant::primary : AppButton::Variant::outlined, label, this);
    button->setFixedHeight(40);
    row->addWidget(button);
    return button;
}

ChoiceRow::ChoiceRow(const QString& label, const QString& description, QWidget* parent)
    : QAbstractButton(parent), m_description(description)
{
    setText(label);
    setCursor(Qt::PointingHandCursor);
    setFont(AppFonts::font(AppFonts::body(), 14, 600));
}

void ChoiceRow::setSelected(bool selected)
{
    m_selected = selected;
    update();
}

// The two heights match paintEvent: with a description, the lines span 6 to 26 and 26 to 46, which
// leaves 6 px below in a height of 52.
QSize ChoiceRow::sizeHint() const
{
    return {360, m_description.isEmpty() ? 36 : 52};
}

void ChoiceRow::paintEvent(QPaintEvent*)
{
    const auto& c = AppColorsContext::colors(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A selected but disabled row keeps its flag and is drawn without the inner dot.
    const bool on = m_selected && isEnabled();
    const QColor ink = isEnabled() ? c.textPrimary : c.textMuted;
    // The ring has radius 9 around x = 12, so it ends near x = 22 with its pen, clear of the text
    // at 34.
    const QPointF centre(12, height() / 2.0);
    p.setPen(QPen(on ? c.primary : c.textMuted, 2));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(centre, 9, 9);
    if (on) {
        p.setPen(Qt::NoPen);
        p.setBrush(c.primary);
        p.drawEllipse(centre, 5, 5);
    }
    p.setFont(font());
    p.setPen(ink);
    if (m_description.isEmpty()) {
        p.drawText(rect().adjusted(34, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, text());
        return;
    }
    p.drawText(QRect(34, 6, width() - 34, 20), Qt::AlignVCenter | Qt::AlignLeft, text());
    p.setFont(AppFonts::font(AppFonts::body(), 12));
    p.setPen(isEnabled() ? c.textSecondary : c.textMuted);
    p.drawText(QRect(34, 26, width() - 34, 20), Qt::AlignVCenter | Qt::AlignLeft, m_description);
}

ProgressLine::ProgressLine(QWidget* parent) : QWidget(parent)
{
    setFixedHeight(6);
}

void ProgressLine::setFraction(std::optional<double> fraction)
{
    m_fraction = fraction;
    update();
}

void ProgressLine::paintEvent(QPaintEvent*)
{
    const auto& c = AppColorsContext::colors(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(c.surfaceLight);
    p.drawRoundedRect(rect(), 3, 3);
    // Without a fraction the bare track stays. Otherwise the value is clamped to 0..1 before it
    // scales the width: at 200 px, 0.25 fills 50 px and 1.5 fills all 200.
    if (m_fraction) {
        p.setBrush(c.primary);
        p.drawRoundedRect(QRectF(0, 0, width() * std::clamp(*m_fraction, 0.0, 1.0), height()), 3,
                          3);
    }
}

// Searches the whole tree below root, and the first button with exactly this label wins, so labels
// should be unique within a page.
AppButton* findButton(const QWidget* root, const QString& label)
{
    if (!root) {
        return nullptr;
    }
    for (auto* button : root->findChildren<AppButton*>()) {
        if (button->text() == label) {
            return button;
        }
    }
    return nullptr;
}

// isHidden() asks about the line's own flag, not whether its window is on screen, so an error set
// on a page not yet shown still counts.
QString shownText(const QLabel* line)
{
    return line && !line->isHidden() ? line->text() : QString();
}

void setErrorLine(ThemedLabel* line, const std::optional<QString>& text)
{
    line->setText(text.value_or(QString()));
    line->setVisible(text.has_value() && !text->isEmpty());
}

} // namespace varnel
