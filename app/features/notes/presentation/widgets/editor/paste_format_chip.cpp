/*
 * Draws a small floating chip naming the format a paste was read as and lets the user pick another
 * reading of it. The constructor settles one of two modes from the option count: with one option
 * the action button applies it at once, otherwise the button opens a card of option rows above the
 * pill. Both routes end in selectOption, which closes the card, then dismisses, then asks for the
 * new parse through the owner's callbacks. Sizes flow upward from the size hints of the pill and
 * card, and relayout must run after either changes because the children are placed by hand, not by
 * a Qt layout.
 */
#include "features/notes/presentation/widgets/editor/paste_format_chip.h"

#include "core/theme/app_colors_context.h"
#include "core/theme/app_icon.h"
#include "features/notes/presentation/widgets/editor/kit/delayed_tool_tip.h"

#include <QEnterEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace varnel {

namespace {

constexpr int kBarHeight = 32;
constexpr int kListGap = 4;
constexpr int kChipPadding = 12;
constexpr int kChipIconSize = 14;
constexpr int kButtonSize = 28;
constexpr int kDividerGap = 8;
constexpr int kRowHeight = 28;
constexpr int kCardPadding = 4;
constexpr int kToolTipDelayMs = 500;
const QString kPlainText = QStringLiteral("Plain text");
constexpr AppIcon kPasteIcon = AppIcons::material(0xe14f);
constexpr AppIcon kClearFormattingIcon = AppIcons::material(0xe239);
constexpr AppIcon kExpandIcon = AppIcons::material(0xe5ce);

// Text is both measured and painted with this font, so the widths in the size hints match what is
// drawn. Changing it in one place but not the other would clip the text.
QFont smallFont(const QWidget* widget)
{
    QFont font = widget->font();
    font.setPixelSize(12);
    return font;
}

/// A raised rounded box on the theme's surface colour.
void paintRaised(QPainter& painter, const QRectF& box, double radius, const AppColors& colors)
{
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // The shadow goes first, shifted down 1.5 px, so the surface box painted next covers all but
    // its lower edge.
    painter.setBrush(AppColors::withOpacity(colors.shadowDark, 0.18));
    painter.drawRoundedRect(box.adjusted(0, 1.5, 0, 1.5), radius, radius);
    painter.setBrush(colors.surface);
    painter.setPen(QPen(colors.border(), 1));
    // The half-pixel inset centres the 1 px border on a pixel row, keeping it sharp and inside the
    // box under antialiasing.
    painter.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
}

} // namespace

QStringList pasteFormatChipOptions(const QString& format)
{
    // The match is exact and case-sensitive; any format other than "HTML" gets the single plain
    // text option, which puts the chip in its one-click mode.
    if (format == u"HTML")
        return {QStringLiteral("Markdown"), kPlainText};
    return {kPlainText};
}

// Gives display text only: "Markdown" becomes "Parse as Markdown", while "Plain text" becomes
// "Clear Formatting". The callbacks and the row object names keep using the raw option.
QString pasteFormatOptionLabel(const QString& option)
{
    return option == kPlainText ? QStringLiteral("Clear Formatting")
                                : QStringLiteral("Parse as ") + option;
}

namespace {

/// A pointing-hand area that tracks its hover and calls back on a left click released inside.
class TappableArea : public QWidget
{
public:
    // The callback must not be empty, since a click calls it without a check.
    TappableArea(std::function<void()> onTap, QWidget* parent)
        : QWidget(parent), m_onTap(std::move(onTap))
    {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    [[nodiscard]] bool hovered() const { return m_hovered; }

    void enterEvent(QEnterEvent*) override
    {
        m_hovered = true;
        update();
    }
    void leaveEvent(QEvent*) override
    {
        m_hovered = false;
        update();
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // Qt sends the release to the widget that was pressed even if the pointer has moved away,
        // so the bounds test lets a user cancel by dragging off.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            m_onTap();
    }

private:
    std::function<void()> m_onTap;
    bool m_hovered = false;
};

} // namespace

/// The hoverable icon at the end of the bar; emphasised while hovered or while the list is open.
class PasteFormatChip::ActionButton : public TappableArea
{
public:
    ActionButton(std::function<void()> onTap, QWidget* parent)
        : TappableArea(std::move(onTap), parent)
    {
        setObjectName(QStringLiteral("pasteChipAction"));
        setFixedSize(kButtonSize, kButtonSize);
    }

    void setIcon(AppIcon icon)
    {
        m_icon = icon;
        update();
    }
    void setActive(bool active)
    {
        m_active = active;
        update();
    }
    [[nodiscard]] AppIcon icon() const { return m_icon; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const AppColors& colors = AppColorsContext::colors(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The active flag keeps the button lit while the pointer is over the open list rather than
        // over the button itself.
        const bool emphasised = hovered() || m_active;
        if (emphasised) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(colors.primaryOverlay15());
            painter.drawRoundedRect(QRectF(rect()).adjusted(2, 2, -2, -2), 6, 6);
        }
        m_icon.paint(painter, rect(), 16, emphasised ? colors.primary : colors.textSecondary);
    }

private:
    AppIcon m_icon;
    bool m_active = false;
};

/// The pill: a paste icon, "Parsed as " and the format, a divider, then the action button.
class PasteFormatChip::Bar : public QWidget
{
public:
    Bar(QString text, QWidget* parent) : QWidget(parent), m_text(std::move(text))
    {
        setObjectName(QStringLiteral("pasteChipBar"));
    }

    [[nodiscard]] const QString& text() const { return m_text; }
    // Width up to the divider, including the gap before it: 12 + 14 + 6 + text + 8, so a 90 px
    // text gives 130. The painted text, the divider and the size hint all depend on this value.
    [[nodiscard]] int contentWidth() const
    {
        return kChipPadding + kChipIconSize + 6 +
               QFontMetrics(smallFont(this)).horizontalAdvance(m_text) + kDividerGap;
    }
    QSize sizeHint() const override
    {
        // Adds the 1 px divider, a 4 px gap, the 28 px button and a 4 px right margin: 130 becomes
        // 167. The button position in relayout assumes the same right margin.
        return {contentWidth() + 1 + kDividerGap / 2 + kButtonSize + 4, kBarHeight};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const AppColors& colors = AppColorsContext::colors(this);
        QPainter painter(this);
        // The bottom 2 px are left for the shadow, so the visible pill is 30 px high and its
        // radius of 15 makes the ends full half circles. Contents are centred on those 30 px, not
        // on the widget's 32.
        paintRaised(painter, QRectF(rect()).adjusted(0, 0, 0, -2), (kBarHeight - 2) / 2.0, colors);
        const double middle = (height() - 2) / 2.0;
        kPasteIcon.paint(
            painter,
            QRectF(kChipPadding, middle - kChipIconSize / 2.0, kChipIconSize, kChipIconSize),
            kChipIconSize, colors.textSecondary);
        painter.setFont(smallFont(this));
        painter.setPen(colors.textSecondary);
        const int textLeft = kChipPadding + kChipIconSize + 6;
        painter.drawText(QRectF(textLeft, 0, contentWidth() - textLeft, height() - 2),
                         Qt::AlignVCenter | Qt::AlignLeft, m_text);
        painter.setPen(QPen(colors.border(), 1));
        const double x = contentWidth() + 0.5;
        painter.drawLine(QPointF(x, middle - 8), QPointF(x, middle + 8));
    }

private:
    QString m_text;
};

/// One option of the list; highlighted while hovered.
class PasteFormatChip::OptionRow : public TappableArea
{
public:
    OptionRow(QString label, std::function<void()> onTap, QWidget* parent)
        : TappableArea(std::move(onTap), parent), m_label(std::move(label))
    {
        setFixedHeight(kRowHeight);
    }

    QSize sizeHint() const override
    {
        return {QFontMetrics(smallFont(this)).horizontalAdvance(m_label) + 2 * kChipPadding,
                kRowHeight};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const AppColors& colors = AppColorsContext::colors(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (hovered()) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(colors.hoverOverlay());
            painter.drawRoundedRect(QRectF(rect()), 4, 4);
        }
        painter.setFont(smallFont(this));
        painter.setPen(colors.textPrimary);
        // The row already sits 4 px inside the card, so starting the text at 8 px puts it 12 px
        // from the card's edge.
        painter.drawText(rect().adjusted(kChipPadding - kCardPadding, 0, 0, 0),
                         Qt::AlignVCenter | Qt::AlignLeft, m_label);
    }

private:
    QString m_label;
};

/// The raised card of option rows above the bar.
class PasteFormatChip::Dropdown : public QWidget
{
public:
    Dropdown(const QStringList& options, const std::function<void(const QString&)>& onSelect,
             QWidget* parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("pasteChipList"));
        for (const QString& option : options) {
            // Each row captures its own copies of the callback and the option, because both
            // references may be gone by the time the row is clicked.
            auto* row = new OptionRow(
                pasteFormatOptionLabel(option), [onSelect, option] { onSelect(option); }, this);
            row->setObjectName(QStringLiteral("option:") + option);
            m_rows.push_back(row);
        }
    }

    QSize sizeHint() const override
    {
        int width = 0;
        for (const auto* row : m_rows)
            width = std::max(width, row->sizeHint().width());
        // Two rows give 2 * 28 + 2 * 4 = 64 px in height; the width follows the widest label.
        return {width + 2 * kCardPadding, int(m_rows.size()) * kRowHeight + 2 * kCardPadding};
    }

protected:
    // Rows get their positions here, so they are in place only once relayout has given the card
    // its size.
    void resizeEvent(QResizeEvent*) override
    {
        int y = kCardPadding;
        for (auto* row : m_rows) {
            row->setGeometry(kCardPadding, y, width() - 2 * kCardPadding, kRowHeight);
            y += kRowHeight;
        }
    }
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        paintRaised(painter, QRectF(rect()), 8, AppColorsContext::colors(this));
    }

private:
    std::vector<OptionRow*> m_rows;
};

// The initialisers rely on the members' declaration order: the pill text reads m_format after the
// parameter has been moved from, and the button takes m_bar as its parent. Both must be declared
// before the members that use them.
PasteFormatChip::PasteFormatChip(QString format, QStringList options, Callbacks callbacks,
                                 scrivlet::TimerSource& timers, QWidget* parent)
    : QWidget(parent), m_format(std::move(format)), m_options(std::move(options)),
      m_callbacks(std::move(callbacks)),
      m_bar(new Bar(QStringLiteral("Parsed as ") + m_format, this)),
      m_action(new ActionButton(
          [this] {
              // The count is tested at click time and must agree with the icon chosen below. An
              // empty option list takes the toggle branch too.
              if (m_options.size() == 1)
                  selectOption(m_options.front());
              else
                  toggleList();
          },
          m_bar))
{
    setObjectName(QStringLiteral("pasteFormatChip"));
    setAttribute(Qt::WA_Hover);
    if (m_options.size() == 1) {
        m_action->setIcon(kClearFormattingIcon);
        m_toolTip = new DelayedToolTip(m_action, QStringLiteral("Clear formatting"), timers,
                                       kToolTipDelayMs);
    } else {
        m_action->setIcon(kExpandIcon);
    }
    relayout();
}

PasteFormatChip::~PasteFormatChip() = default;

QString PasteFormatChip::barText() const
{
    return m_bar->text();
}

QWidget* PasteFormatChip::actionButton() const
{
    return m_action;
}

// Returns null while the list is closed or when no row carries that option. Rows are found by
// object name, so the prefix must match the one set in Dropdown.
QWidget* PasteFormatChip::optionRow(const QString& option) const
{
    return m_dropdown ? m_dropdown->findChild<QWidget*>(QStringLiteral("option:") + option)
                      : nullptr;
}

QSize PasteFormatChip::sizeHint() const
{
    QSize size = m_bar->sizeHint();
    if (m_dropdown) {
        const QSize list = m_dropdown->sizeHint();
        size = {std::max(size.width(), list.width()), size.height() + kListGap + list.height()};
    }
    return size;
}

// Stacks the card over the pill, each centred in the wider of the two. With two options the card
// takes 64 px and the gap 4, so the pill moves down to y = 68 and the chip grows from 32 to 100 px
// in height.
void PasteFormatChip::relayout()
{
    const QSize size = sizeHint();
    resize(size);
    int y = 0;
    if (m_dropdown) {
        const QSize list = m_dropdown->sizeHint();
        m_dropdown->setGeometry((size.width() - list.width()) / 2, 0, list.width(), list.height());
        y = list.height() + kListGap;
    }
    const QSize bar = m_bar->sizeHint();
    m_bar->setGeometry((size.width() - bar.width()) / 2, y, bar.width(), bar.height());
    // The button is a child of the pill, so this is in pill coordinates: 4 px from the right edge
    // and (32 - 2 - 28) / 2 = 1 px from the top.
    m_action->move(bar.width() - kButtonSize - 4, (kBarHeight - 2 - kButtonSize) / 2);
    updateGeometry();
}

// Does nothing when the state is unchanged, so onListOpenChanged fires once per real change.
void PasteFormatChip::setListOpen(bool open)
{
    if (open == m_listOpen)
        return;
    m_listOpen = open;
    if (open) {
        m_dropdown = new Dropdown(
            m_options, [this](const QString& option) { selectOption(option); }, this);
        // A child created after its parent is already visible stays hidden until shown explicitly.
        m_dropdown->show();
    } else {
        m_dropdown->hide();
        // Deletion is deferred because a click on a row closes the list while that row's own mouse
        // handler is still running. Clearing the pointer straight away keeps relayout and
        // optionRow from seeing the old card.
        m_dropdown->deleteLater();
        m_dropdown = nullptr;
    }
    m_action->setIcon(open ? AppIcons::expandMore : kExpandIcon);
    m_action->setActive(open);
    // Runs before the callback, so a handler that repositions the chip reads its new size.
    relayout();
    if (m_callbacks.onListOpenChanged)
        m_callbacks.onListOpenChanged(open);
}

void PasteFormatChip::toggleList()
{
    setListOpen(!m_listOpen);
}

void PasteFormatChip::selectOption(const QString& option)
{
    // In one-option mode the list was never open, so this returns early and no open-state callback
    // is sent.
    setListOpen(false);
    // The dismiss may delete this chip later; what follows uses copies only.
    const auto onReparse = m_callbacks.onReparse;
    if (m_callbacks.onDismiss)
        m_callbacks.onDismiss();
    if (onReparse)
        onReparse(option);
}

// Qt sends no leave to a parent when the pointer moves onto its child, so the hover reported here
// covers the pill, the card and the gap between them as one area.
void PasteFormatChip::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    if (m_callbacks.onHoverChanged)
        m_callbacks.onHoverChanged(true);
}

void PasteFormatChip::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    if (m_callbacks.onHoverChanged)
        m_callbacks.onHoverChanged(false);
}

} // namespace varnel
