#include "features/notes/presentation/widgets/editor/note_title_header.h"

#include "core/theme/app_colors_context.h"
#include "core/theme/app_fonts.h"
#include "core/widgets/focus_marks.h"
#include "core/widgets/icon_button.h"
#include "core/widgets/themed_widgets.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace varnel {

NoteTitleHeader::NoteTitleHeader(QWidget* parent)
    : QWidget(parent),
      m_back(new IconButton(AppIcons::arrowBack, 24, ColorRoles::textPrimary(), this)),
      m_field(new QLineEdit(this))
{
    setObjectName(QStringLiteral("titleHeader"));
    m_back->setObjectName(QStringLiteral("titleBackButton"));
    m_back->setToolTip(QStringLiteral("Back"));
    m_field->setObjectName(QStringLiteral("titleField"));
    m_field->setPlaceholderText(QStringLiteral("Untitled note"));
    m_field->setFrame(false);
    m_field->setTextMargins(8, 4, 8, 4);
    // The field's fill while focused is its mark.
    FocusMarks::setDrawsOwnMark(m_field);
    m_field->installEventFilter(this);
    auto* row = new QHBoxLayout(this);
    row->setSpacing(8);
    row->addWidget(m_back);
    row->addWidget(m_field, 1);
    connect(m_back, &QAbstractButton::clicked, this, &NoteTitleHeader::backClicked);
    setAppearance(false, 1, 100);
}

QWidget* NoteTitleHeader::backButton() const
{
    return m_back->isHidden() ? nullptr : m_back;
}

void NoteTitleHeader::setAppearance(bool compact, double scale, double margin)
{
    m_back->setVisible(compact);
    const int side = std::max(0, int(std::lround(margin - 10)));
    layout()->setContentsMargins(side, 4, side, 4);
    const double size = compact ? 22 : 36 * scale;
    if (size != m_fontSize) {
        m_fontSize = size;
        QFont font = AppFonts::font(AppFonts::body(), size, 700);
        font.setLetterSpacing(QFont::AbsoluteSpacing, -0.1);
        m_field->setFont(font);
    }
    applyStyle();
}

void NoteTitleHeader::setReadOnly(bool readOnly)
{
    m_field->setReadOnly(readOnly);
}

void NoteTitleHeader::applyStyle()
{
    if (!AppColorsContext::hasTheme(this)) {
        return;
    }
    const auto& colors = AppColorsContext::colors(this);
    // The window's text-field rule (filled, outlined) would win over the palette: the field's own
    // rule keeps it bare, and the header paints the fill behind it while it has the focus.
    const QString sheet =
        QStringLiteral("QLineEdit#titleField { background: transparent; border: none; "
                       "padding: 0px; color: %1; selection-background-color: %2; }")
            .arg(colors.textPrimary.name(QColor::HexArgb),
                 colors.primaryOverlay30().name(QColor::HexArgb));
    if (m_field->styleSheet() != sheet) {
        m_field->setStyleSheet(sheet);
    }
    if (m_field->palette().color(QPalette::Text) == colors.textPrimary &&
        m_field->palette().color(QPalette::PlaceholderText) == colors.textMuted) {
        return;
    }
    QPalette palette = m_field->palette();
    palette.setColor(QPalette::Text, colors.textPrimary);
    palette.setColor(QPalette::PlaceholderText, colors.textMuted);
    // The fill is the header's to paint (rounded, and only while focused).
    palette.setColor(QPalette::Base, Qt::transparent);
    m_field->setPalette(palette);
}

void NoteTitleHeader::paintEvent(QPaintEvent*)
{
    if (!m_field->hasFocus()) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath fill;
    fill.addRoundedRect(QRectF(m_field->geometry()), AppSpacing::borderRadiusMd,
                        AppSpacing::borderRadiusMd);
    painter.fillPath(fill, AppColorsContext::colors(this).surfaceLight);
}

bool NoteTitleHeader::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_field) {
        if (event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_Tab && !(key->modifiers() & Qt::ShiftModifier)) {
                Q_EMIT tabPressed();
                return true;
            }
        } else if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
            update(); // the fill
            Q_EMIT focusChanged(event->type() == QEvent::FocusIn);
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace varnel
