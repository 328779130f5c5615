/*
 * Provides the building blocks of a settings page: a padded column, headings, rows pairing text
 * with a control, and hand-painted controls that read the theme's colours on each paint. A
 * drop-down click opens a menu in a detached coroutine, which passes the chosen index to the
 * owner's callback. The switch leaves its state to the checkable button base. A row can exchange
 * its control in place without losing the keyboard focus. Two helpers at the end turn byte counts
 * and lock delays into text.
 */
#include "core/widgets/settings_rows.h"

#include "core/theme/app_colors_context.h"
#include "core/theme/app_fonts.h"
#include "core/utils/detached_task.h"
#include "core/widgets/context_menu/show_context_menu.h"
#include "core/widgets/focus_marks.h"
#include "core/widgets/themed_widgets.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>

namespace varnel {

SettingsColumn::SettingsColumn(QWidget* parent) : QWidget(parent)
{
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(20, 20, 20, 20);
    m_column->setSpacing(4);
    m_column->setAlignment(Qt::AlignTop | Qt::AlignLeft);
}

void SettingsColumn::add(QWidget* widget)
{
    m_column->addWidget(widget);
}

SectionHeader::SectionHeader(const QString& label, QWidget* parent)
    : QWidget(parent), m_label(label)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 16, 0, 6);
    // Only the displayed text is upper-cased; `m_label` keeps the label as given.
    auto* text = new ThemedLabel(label.toUpper(), 11, 700, ColorRoles::textMuted(), this);
    QFont font = text->font();
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
    text->setFont(font);
    layout->addWidget(text);
}

SettingRow::SettingRow(AppIcon icon, const QString& title, const QString& description,
                       QWidget* control, QWidget* parent)
    : QWidget(parent), m_title(title), m_control(control)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 10, 0, 10);
    row->setSpacing(14);
    row->addWidget(new IconView(icon, 22, ColorRoles::textSecondary(), this), 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(new ThemedLabel(title, 14, 600, ColorRoles::textPrimary(), this));
    m_description = new ThemedLabel(description, 12, 400, ColorRoles::textMuted(), this);
    m_description->setWordWrap(true);
    texts->addWidget(m_description);
    // The stretch of 1 gives spare width to the texts, so the control stays at the right edge at
    // its own size.
    row->addLayout(texts, 1);
    control->setParent(this);
    row->addWidget(control, 0, Qt::AlignVCenter);
}

// `control` must be a different widget from the current one, which is queued for deletion here.
// The order matters: the new control has to be shown before it can take the focus, and the old one
// must still exist for `handOver` to see that it had it.
void SettingRow::setControl(QWidget* control)
{
    auto* row = static_cast<QHBoxLayout*>(layout());
    control->setParent(this);
    // `replaceWidget` returns the old layout item, which the caller owns. Deleting it does not
    // delete the old control.
    delete row->replaceWidget(m_control, control);
    control->show();
    // A keyboard user keeps their place when the row rebuilds its control.
    FocusMarks::handOver(m_control, control);
    m_control->deleteLater();
    m_control = control;
}

StyledDropdown::StyledDropdown(QString current, QStringList choices,
                               std::function<void(int)> onChosen, QWidget* parent)
    : QAbstractButton(parent), m_current(std::move(current)), m_choices(std::move(choices)),
      m_onChosen(std::move(onChosen))
{
    setCursor(Qt::PointingHandCursor);
    setFont(AppFonts::font(AppFonts::body(), 13, 500));
    connect(this, &QAbstractButton::clicked, this, &StyledDropdown::openMenu);
}

QSize StyledDropdown::sizeHint() const
{
    // Measuring starts with the current text because it need not be among the choices. Taking the
    // widest choice as well keeps the width independent of which one is selected.
    int widest = fontMetrics().horizontalAdvance(m_current);
    for (const auto& choice : m_choices) {
        widest = std::max(widest, fontMetrics().horizontalAdvance(choice));
    }
    // 12 px lie left of the text, and the 28 px that painting reserves for the arrow lie to its
    // right, with 8 px between: a widest text of 100 px gives 148 px.
    return {widest + 12 + 8 + 20 + 8, 34};
}

void StyledDropdown::openMenu()
{
    // The menu is placed in window coordinates, 4 px below the button's lower left corner.
    const QPoint corner = mapTo(window(), QPoint(0, height() + 4));
    const scrivlet::RelativeRect at{.left = qreal(corner.x()), .top = qreal(corner.y())};
    ContextMenuOptions<int> options;
    options.searchable = false;
    for (int i = 0; i < m_choices.size(); ++i) {
        // An entry's value is its index in `m_choices`, while the selected mark compares texts, so
        // equal labels would all be marked.
        options.entries.push_back(MenuAction<int>{
            .value = i, .label = m_choices[i], .selected = m_choices[i] == m_current});
    }
    QPointer<StyledDropdown> self(this);
    // The lambda captures nothing and takes everything as parameters: these are copied into the
    // coroutine's frame, whereas captures would vanish with the temporary lambda at the first
    // suspension.
    runDetached(
        [](QPointer<StyledDropdown> self, scrivlet::RelativeRect at,
           ContextMenuOptions<int> options) -> QCoro::Task<void> {
            const auto choice = co_await showContextMenu<int>(self, at, std::move(options));
            // The drop-down may be destroyed while the menu is open, and closing the menu without
            // a choice gives an empty result. `m_current` is not changed here; the callback's
            // owner decides what the control shows next.
            if (self && choice) {
                self->m_onChosen(*choice);
            }
        }(self, at, std::move(options)),
        QStringLiteral("Settings drop-down"));
}

void StyledDropdown::paintEvent(QPaintEvent*)
{
    const auto& c = AppColorsContext::colors(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset centres the 1 px outline on whole pixels, which keeps it sharp.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(c.surfaceLight, 1));
    p.setBrush(underMouse() ? c.hoverOverlay() : c.inputFill);
    p.drawRoundedRect(box, 8, 8);
    p.setPen(c.textPrimary);
    p.setFont(font());
    p.drawText(rect().adjusted(12, 0, -28, 0), Qt::AlignVCenter | Qt::AlignLeft, m_current);
    AppIcons::arrowDropDown.paint(p, QRectF(width() - 28, 0, 24, height()), 20, c.textSecondary);
}

SettingsSwitch::SettingsSwitch(bool on, QWidget* parent) : QAbstractButton(parent)
{
    setCheckable(true);
    // The initial state is set before an owner can connect, so it triggers no handler of theirs.
    setChecked(on);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(sizeHint());
}

void SettingsSwitch::paintEvent(QPaintEvent*)
{
    const auto& c = AppColorsContext::colors(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled()) {
        p.setOpacity(0.45);
    }
    // The standard switch is 52 × 32 with a 24 px thumb; this one is three quarters of it.
    const QRectF track(0, 0, 39, 24);
    p.setPen(isChecked() ? Qt::NoPen : QPen(c.textMuted, 1.5));
    p.setBrush(isChecked() ? c.primary : c.surfaceLight);
    p.drawRoundedRect(track.adjusted(0.75, 0.75, -0.75, -0.75), 12, 12);
    const qreal thumb = isChecked() ? 18 : 12;
    // The thumb's centre moves from x = 12 when off to 39 - 12 = 27 when on. Its diameter grows
    // from 12 to 18 px, leaving 3 px to the track's end when on.
    const qreal cx = isChecked() ? track.right() - 12 : track.left() + 12;
    p.setPen(Qt::NoPen);
    p.setBrush(isChecked() ? c.background : c.textMuted);
    p.drawEllipse(QPointF(cx, track.center().y()), thumb / 2, thumb / 2);
}

AboutRow::AboutRow(const QString& label, const QString& value, std::function<void()> onCopy,
                   QWidget* parent)
    : QWidget(parent), m_label(label)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 8, 0, 8);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    auto* caption = new ThemedLabel(label.toUpper(), 10, 700, ColorRoles::textMuted(), this);
    texts->addWidget(caption);
    auto* valueLabel = new ThemedLabel(value, 13, 400, ColorRoles::textPrimary(), this);
    // Replaces the font chosen by the label's constructor with the monospaced one.
    valueLabel->setFont(AppFonts::font(AppFonts::mono(), 13));
    valueLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    valueLabel->setWordWrap(true);
    m_value = valueLabel;
    texts->addWidget(valueLabel);
    row->addLayout(texts, 1);
    // An empty `onCopy` gives a row without a copy button. The test must precede the connection,
    // which moves the function away.
    if (onCopy) {
        m_copy = new SmallIconButton(AppIcons::contentCopy, QStringLiteral("Copy"), this);
        connect(m_copy, &QAbstractButton::clicked, this, std::move(onCopy));
        row->addWidget(m_copy, 0, Qt::AlignVCenter);
    }
}

QString AboutRow::value() const
{
    // Read back from the label, so the text on screen is what callers get.
    return m_value->text();
}

SmallIconButton::SmallIconButton(AppIcon icon, const QString& tooltip, QWidget* parent)
    : QAbstractButton(parent), m_icon(icon)
{
    setToolTip(tooltip);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(32, 32);
}

void SmallIconButton::paintEvent(QPaintEvent*)
{
    const auto& c = AppColorsContext::colors(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (underMouse()) {
        p.setPen(Qt::NoPen);
        p.setBrush(c.hoverOverlay());
        p.drawEllipse(QRectF(rect()));
    }
    m_icon.paint(p, QRectF(rect()), 18, c.textSecondary);
}

void useBulletForHiddenText(QLineEdit* edit)
{
    // Appends to the field's style sheet so its existing rules survive. 8226 is the code point of
    // the bullet, U+2022. Each call adds the rule once more, so one call per field is enough.
    edit->setStyleSheet(edit->styleSheet() +
                        QStringLiteral(" QLineEdit { lineedit-password-character: 8226; }"));
}

// Uses steps of 1024 with one decimal from KB up: 1023 gives "1023 B", 1536 gives "1.5 KB" and
// 1048576 gives "1.0 MB". The decimal separator is a point in every locale.
QString formatByteSize(qint64 bytes)
{
    if (bytes < 1024) {
        return QString::number(bytes) + QStringLiteral(" B");
    }
    if (bytes >= 1048576) {
        return QString::number(double(bytes) / 1048576.0, 'f', 1) + QStringLiteral(" MB");
    }
    return QString::number(double(bytes) / 1024.0, 'f', 1) + QStringLiteral(" KB");
}

// Zero means no automatic lock, and 1 needs the singular. 2 to 59 are spelled out as minutes, and
// everything from 60 up reads "1 hour".
QString autoLockLabel(int minutes)
{
    if (minutes == 0) {
        return QStringLiteral("Disabled");
    }
    if (minutes == 1) {
        return QStringLiteral("1 minute");
    }
    if (minutes > 59) {
        return QStringLiteral("1 hour");
    }
    return QString::number(minutes) + QStringLiteral(" minutes");
}

} // namespace varnel
