/*
 * Draws a page's title bar and reports a press of its back arrow. The bar paints its background,
 * title and bottom line itself, while a horizontal layout holds the back button at the start and
 * the added actions at the end. The button has no signal of its own: mouse and keyboard both emit
 * the bar's backPressed.
 */
#include "core/widgets/app_top_bar.h"
#include "core/widgets/focus_marks.h"

#include "core/theme/app_colors_context.h"
#include "core/theme/app_fonts.h"
#include "core/theme/app_icon.h"
#include "core/widgets/activation_key.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>

namespace varnel {

namespace {

class BackButton : public QWidget
{
public:
    explicit BackButton(AppTopBar* bar) : QWidget(bar), m_bar(bar)
    {
        setObjectName(QStringLiteral("backButton"));
        setFixedSize(48, 48);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        FocusMarks::setRound(this);
        setToolTip(QStringLiteral("Back"));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const auto& c = AppColorsContext::colors(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (underMouse() || hasFocus()) {
            p.setPen(Qt::NoPen);
            p.setBrush(c.hoverOverlay());
            p.drawEllipse(rect().adjusted(4, 4, -4, -4));
        }
        AppIcons::arrowBack.paint(p, rect(), 24, c.textPrimary);
    }
    // Accepting the press makes this widget the mouse grabber, so the release comes here too.
    void mousePressEvent(QMouseEvent* e) override { e->accept(); }
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        // Releasing outside the button cancels the press.
        if (rect().contains(e->position().toPoint())) {
            Q_EMIT m_bar->backPressed();
        }
    }
    void keyPressEvent(QKeyEvent* e) override
    {
        if (isActivationKey(e->key())) {
            Q_EMIT m_bar->backPressed();
            return;
        }
        QWidget::keyPressEvent(e);
    }
    // Hover is read from underMouse while painting, so entering and leaving only need a repaint.
    void enterEvent(QEnterEvent*) override { update(); }
    void leaveEvent(QEvent*) override { update(); }

private:
    AppTopBar* m_bar;
};

} // namespace

AppTopBar::AppTopBar(QString title, QWidget* parent) : QWidget(parent), m_title(std::move(title))
{
    setFixedHeight(kHeight);
    auto* layout = new QHBoxLayout(this);
    // The bottom margin keeps children off the 1 px line painted there.
    layout->setContentsMargins(4, 0, 8, 1);
    layout->setSpacing(0);
    m_back = new BackButton(this);
    layout->addWidget(m_back);
    layout->addStretch(1);
    m_actions = new QHBoxLayout;
    m_actions->setSpacing(4);
    layout->addLayout(m_actions);
}

void AppTopBar::addAction(QWidget* action)
{
    m_actions->addWidget(action);
}

void AppTopBar::paintEvent(QPaintEvent*)
{
    const auto& c = AppColorsContext::colors(this);
    QPainter p(this);
    p.fillRect(rect(), c.surface);
    p.fillRect(QRect(0, height() - 1, width(), 1), c.surfaceLight);
    const QFont font = AppFonts::font(AppFonts::body(), 16, 600);
    p.setFont(font);
    p.setPen(c.textPrimary);
    // The button starts at 4 and is 48 px wide, so right() is 51 and the title starts at 63.
    const int x = m_back->geometry().right() + 12;
    p.drawText(QRect(x, 0, width() - x - 8, height() - 1), Qt::AlignLeft | Qt::AlignVCenter,
               m_title);
}

} // namespace varnel
