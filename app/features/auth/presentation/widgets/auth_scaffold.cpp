/*
 * Lays out the centred card of the unlock screens once, in the constructor, and lets the setters
 * change it afterwards without rebuilding it. The optional parts, which are the logo and the
 * primary button, each have a gap widget that is shown and hidden with them, so a missing part
 * leaves no blank space. The content, the footer and the button come from the caller and are moved
 * into the card's widget tree, which then owns them.
 */
#include "features/auth/presentation/widgets/auth_scaffold.h"

#include "core/theme/app_colors_context.h"
#include "core/theme/app_fonts.h"
#include "core/widgets/themed_widgets.h"
#include "features/auth/presentation/widgets/auth_page_layout.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace varnel {

namespace {

/// "Varnel" in Orbitron 52 px, weight 800, letter spacing 3.84, line height 0.95.
class ProductName : public QWidget
{
public:
    explicit ProductName(QWidget* parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("productName"));
        m_font = AppFonts::font(AppFonts::brand(), 52, 800);
        m_font.setLetterSpacing(QFont::AbsoluteSpacing, 3.84);
        // qRound(49.4) + 4 makes the widget 53 px tall.
        setFixedHeight(qRound(52 * 0.95) + 4);
    }
    QString text() const { return QStringLiteral("Varnel"); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::TextAntialiasing);
        p.setFont(m_font);
        // The colour is looked up on each paint, so a repaint is enough to follow a changed theme.
        p.setPen(AppColorsContext::colors(this).textPrimary);
        p.drawText(rect(), Qt::AlignCenter, text());
    }

private:
    QFont m_font;
};

} // namespace

// `content` and `footer` must not be null, since both are reparented here. The three setters come
// last because they work on widgets made further up.
AuthScaffold::AuthScaffold(QWidget* content, QWidget* footer, bool showLogo, bool compact,
                           QWidget* primaryButton, QWidget* parent)
    : ThemedPage(parent), m_content(content)
{
    setObjectName(QStringLiteral("authScaffold"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(scroll);

    auto* body = new QWidget;
    body->setAutoFillBackground(false);
    auto* bodyLayout = new QVBoxLayout(body);
    bodyLayout->setContentsMargins(24, 24, 24, 24);
    bodyLayout->addStretch(1);
    auto* centre = new QHBoxLayout;
    centre->addStretch(1);
    m_card = new QWidget(body);
    m_card->setObjectName(QStringLiteral("authCard"));
    m_card->setMaximumWidth(kMaxWidth);
    m_card->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // The card takes nearly all the width up to kMaxWidth; beyond that the two side stretches
    // share the rest equally.
    centre->addWidget(m_card, 1000);
    centre->addStretch(1);
    bodyLayout->addLayout(centre);
    bodyLayout->addStretch(1);

    auto* column = new QVBoxLayout(m_card);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_logo = new AppIconImage(20, m_card);
    m_logo->setFixedHeight(180);
    column->addWidget(m_logo);
    m_logoGap = fixedGap(4, m_card);
    column->addWidget(m_logoGap);
    column->addWidget(new ProductName(m_card));
    column->addWidget(fixedGap(24, m_card));
    content->setParent(m_card);
    column->addWidget(content);
    m_buttonGap = fixedGap(24, m_card);
    column->addWidget(m_buttonGap);
    m_buttonSlot = new QWidget(m_card);
    m_buttonLayout = new QVBoxLayout(m_buttonSlot);
    m_buttonLayout->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_buttonSlot);
    column->addWidget(fixedGap(24, m_card));
    footer->setParent(m_card);
    column->addWidget(footer);

    scroll->setWidget(body);
    // Repeated after setWidget, which switches background filling back on.
    body->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    setShowLogo(showLogo);
    setCompact(compact);
    setPrimaryButton(primaryButton);
}

void AuthScaffold::setShowLogo(bool show)
{
    m_logo->setVisible(show);
    m_logoGap->setVisible(show);
}

bool AuthScaffold::showsLogo() const
{
    // isHidden reports the logo's own flag, whereas isVisible would also be false as long as the
    // page itself is not shown.
    return !m_logo->isHidden();
}

void AuthScaffold::setCompact(bool compact)
{
    // Outside compact mode the content keeps at least 124 px, so that a short one does not shrink
    // the card.
    m_content->setMinimumHeight(compact ? 0 : 124);
}

void AuthScaffold::setPrimaryButton(QWidget* button)
{
    // A replaced button is not deleted: it stays on as a hidden child of the page, so the same
    // button can be set again later. Passing the current button skips this step.
    if (m_primaryButton && m_primaryButton != button) {
        m_buttonLayout->removeWidget(m_primaryButton);
        m_primaryButton->hide();
        m_primaryButton->setParent(nullptr);
        m_primaryButton->setParent(this);
        m_primaryButton->hide();
    }
    m_primaryButton = button;
    if (button) {
        button->setParent(m_buttonSlot);
        m_buttonLayout->addWidget(button);
        // Moving a widget to a new parent hides it, so it has to be shown again.
        button->show();
    }
    // Without a button the gap and the slot both collapse, which leaves a single 24 px gap between
    // content and footer.
    m_buttonGap->setVisible(button != nullptr);
    m_buttonSlot->setVisible(button != nullptr);
}

} // namespace varnel
