/*
 * Builds a page that paints a word list it was given behind a cover, and lets the user uncover and
 * re-cover it. The single state is m_revealed: setRevealed() stores it, then has the card read it
 * back to show or hide the cover and repaint the grid, so a tap on the cover and the Hide button
 * take the same path. The grid pulls words and state from the page through callbacks. Its column
 * count depends on the width of the top-level window, so the page also watches that window for
 * resizes. Closing emits a signal first and then leaves the page stack.
 */
#include "features/auth/presentation/reveal_seed_screen.h"

#include "core/theme/app_colors.h"
#include "core/theme/app_colors_context.h"
#include "core/theme/app_fonts.h"
#include "core/theme/app_icon.h"
#include "core/widgets/app_button.h"
#include "core/widgets/app_top_bar.h"
#include "core/widgets/page_stack.h"
#include "features/auth/presentation/widgets/phrase_grid.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include <functional>

namespace varnel {

namespace {

constexpr int kMaxColumnWidth = 480;

class RevealWarningBanner : public QWidget
{
public:
    explicit RevealWarningBanner(QWidget* parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("warningBanner"));
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(12, 12, 12, 12);
        layout->setSpacing(12);
        // Keeps room at the left for the icon, which is no widget of its own: paintEvent() draws
        // it at x 12 to 32, and without this gap the text would run underneath it.
        layout->addSpacing(28);
        auto* text =
            new QLabel(QStringLiteral("Anyone who sees these words can unlock and read all your "
                                      "notes. Make sure no one is watching and that screen "
                                      "recording is off."),
                       this);
        text->setWordWrap(true);
        text->setFont(AppFonts::font(AppFonts::body(), 13));
        text->setTextInteractionFlags(Qt::NoTextInteraction);
        m_text = text;
        layout->addWidget(text, 1);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const auto& c = AppColorsContext::colors(this);
        QPalette pal = m_text->palette();
        // Setting the palette asks for another repaint, so it is done only when the colour
        // differs. Without the test each paint would trigger the next one. Doing it here lets the
        // text follow a theme change.
        if (pal.color(QPalette::WindowText) != c.textPrimary) {
            pal.setColor(QPalette::WindowText, c.textPrimary);
            m_text->setPalette(pal);
        }
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        // The half-pixel inset centres the 1 px stroke inside the widget. At a width of 300 the
        // path runs from 0.5 to 299.5 and the stroke covers 0 to 300, so no edge is cut off.
        path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        p.fillPath(path, AppColors::withOpacity(c.warning, 0.1));
        p.setPen(QPen(AppColors::withOpacity(c.warning, 0.3), 1));
        p.drawPath(path);
        AppIcons::warningAmber.paint(p, QRectF(12, 12, 20, 20), 20, c.warning);
    }

private:
    QLabel* m_text;
};

/// The card around the grid, with the cover that a tap removes.
class SeedCard : public QWidget
{
public:
    SeedCard(const RevealSeedScreen* screen, std::function<void()> onReveal, QWidget* parent)
        : QWidget(parent), m_screen(screen), m_onReveal(std::move(onReveal))
    {
        setObjectName(QStringLiteral("seedCard"));
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(16, 16, 16, 16);
        // The grid gets callbacks instead of values, so it sees the page's current state whenever
        // it asks. They hold a raw pointer to the page, which works because the card is one of the
        // page's descendants.
        m_grid = new PhraseGrid([screen] { return screen->words(); },
                                [screen] { return screen->revealed(); }, this);
        layout->addWidget(m_grid);
        m_cover = new Cover(this);
        m_cover->raise();
    }
    PhraseGrid* grid() const { return m_grid; }
    // Brings the card in line with the page's state, so the page must store its new state before
    // calling this. The grid is updated as well because what its cells show depends on that state,
    // not just on whether the cover lies over them.
    void refresh()
    {
        m_cover->setVisible(!m_screen->revealed());
        m_cover->raise();
        setCursor(m_screen->revealed() ? Qt::ArrowCursor : Qt::PointingHandCursor);
        update();
        m_grid->update();
    }

protected:
    class Cover : public QWidget
    {
    public:
        explicit Cover(SeedCard* card) : QWidget(card), m_card(card)
        {
            setObjectName(QStringLiteral("seedCover"));
        }

    protected:
        void paintEvent(QPaintEvent*) override
        {
            const auto& c = AppColorsContext::colors(this);
            QPainter p(this);
            p.setRenderHint(QPainter::Antialiasing);
            QPainterPath path;
            // The 1 px inset and the radius of 11 keep the cover inside the card's own border,
            // which has radius 12 and so stays visible around it.
            path.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 11, 11);
            p.fillPath(path, c.surface);
            const QFont font = AppFonts::font(AppFonts::body(), 14);
            const QFontMetrics fm(font);
            // Icon, gap and text line are centred as one block. With a height of 200 and a text
            // height of 18, total is 58 and y is 71: the icon takes 71 to 103 and the text starts
            // at 111, which is y + 40.
            const int total = 32 + 8 + fm.height();
            const int y = (height() - total) / 2;
            AppIcons::visibility.paint(p, QRectF(0, y, width(), 32), 32, c.primary);
            p.setFont(font);
            p.setPen(c.textSecondary);
            p.drawText(QRect(0, y + 40, width(), fm.height()), Qt::AlignCenter,
                       QStringLiteral("Tap to reveal"));
        }
        // Accepting the press keeps it from travelling on to the parent widgets, which is what the
        // default handler would let happen.
        void mousePressEvent(QMouseEvent* e) override { e->accept(); }
        void mouseReleaseEvent(QMouseEvent* e) override
        {
            // The reveal happens on release and only inside the cover, so a user can press, drag
            // off and let go without showing the words. Calling an empty std::function would
            // throw, hence the second test.
            if (rect().contains(e->position().toPoint()) && m_card->m_onReveal) {
                m_card->m_onReveal();
            }
        }

    private:
        SeedCard* m_card;
    };

    // The cover is not in the layout, since it has to lie over the grid, so its size must be set
    // by hand here.
    void resizeEvent(QResizeEvent*) override { m_cover->setGeometry(rect()); }
    void paintEvent(QPaintEvent*) override
    {
        const auto& c = AppColorsContext::colors(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
        p.fillPath(path, c.surface);
        p.setPen(QPen(c.border(), 1));
        p.drawPath(path);
    }

private:
    const RevealSeedScreen* m_screen;
    std::function<void()> m_onReveal;
    PhraseGrid* m_grid = nullptr;
    Cover* m_cover = nullptr;
};

} // namespace

RevealSeedScreen::RevealSeedScreen(QStringList words, QWidget* parent)
    : ThemedPage(parent), m_words(std::move(words))
{
    setObjectName(QStringLiteral("revealSeedScreen"));
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    m_topBar = new AppTopBar(QStringLiteral("Recovery phrase"), this);
    m_hide = new AppButton(AppButton::Variant::text, QStringLiteral("Hide"), m_topBar);
    m_hide->setObjectName(QStringLiteral("hideButton"));
    m_hide->setIcon(AppIcons::visibilityOff);
    m_topBar->addAction(m_hide);
    root->addWidget(m_topBar);

    auto* body = new QHBoxLayout;
    body->setContentsMargins(24, 24, 24, 24);
    body->addStretch(1);
    auto* column = new QWidget(this);
    column->setMaximumWidth(kMaxColumnWidth);
    column->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(0, 0, 0, 0);
    columnLayout->setSpacing(16);

    auto* scroll = new QScrollArea(column);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget;
    content->setAutoFillBackground(false);
    auto* contentLayout = new QVBoxLayout(content);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    contentLayout->setSpacing(16);
    contentLayout->addWidget(new RevealWarningBanner(content));
    auto* card = new SeedCard(
        this, [this] { setRevealed(true); }, content);
    m_card = card;
    m_grid = card->grid();
    contentLayout->addWidget(card);
    contentLayout->addStretch(1);
    scroll->setWidget(content);
    // QScrollArea::setWidget() switches the widget's background filling on, so it has to be
    // switched off again after that call for the page background to show through.
    content->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    columnLayout->addWidget(scroll, 1);

    m_done = new AppButton(AppButton::Variant::primary, QStringLiteral("Done"), column);
    m_done->setObjectName(QStringLiteral("doneButton"));
    m_done->setFixedHeight(52);
    columnLayout->addWidget(m_done);
    // The weights 1, 100 and 1 give the column nearly all the width until it reaches its maximum,
    // then the side stretches share the rest. In a 1000 px window 952 px remain inside the
    // margins: 480 for the column and 236 on each side.
    body->addWidget(column, 100);
    body->addStretch(1);
    root->addLayout(body, 1);

    connect(m_hide, &QPushButton::clicked, this, [this] { setRevealed(false); });
    connect(m_done, &QPushButton::clicked, this, &RevealSeedScreen::close);
    connect(m_topBar, &AppTopBar::backPressed, this, &RevealSeedScreen::close);
    // The flag is already false, but this call applies it to the Hide button, cover and cursor. It
    // must come after m_hide and m_card are created, as setRevealed() uses both.
    setRevealed(false);
}

void RevealSeedScreen::setRevealed(bool revealed)
{
    m_revealed = revealed;
    m_hide->setVisible(revealed);
    static_cast<SeedCard*>(m_card)->refresh();
}

int RevealSeedScreen::columnsForWidth(double width)
{
    return PhraseGrid::columnsForWidth(width);
}

int RevealSeedScreen::columnCount() const
{
    // Uses the window's width, not the page's, so the result can change even when the page itself
    // gets no resize event.
    return columnsForWidth(window()->width());
}

QString RevealSeedScreen::cellText(int index) const
{
    return PhraseGrid::cellText(m_words, index, m_revealed);
}

void RevealSeedScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The window is looked up here because a page may be placed in another widget after
    // construction. A page that is its own window is served by resizeEvent(). Repeated shows are
    // harmless, as Qt keeps one entry per filter object.
    if (window() != this) {
        window()->installEventFilter(this);
    }
    m_grid->updateGeometry();
}

void RevealSeedScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_grid->updateGeometry();
}

bool RevealSeedScreen::eventFilter(QObject* watched, QEvent* event)
{
    // The comparison with window() ignores a former window that still has this filter installed.
    // The event is observed and not consumed, so the window handles its resize as usual.
    if (watched == window() && event->type() == QEvent::Resize) {
        m_grid->updateGeometry();
        m_grid->update();
    }
    return QWidget::eventFilter(watched, event);
}

void RevealSeedScreen::close()
{
    // Listeners run before the pop, while the page is still in its stack. A directly connected
    // slot must not delete the page, because the next line still uses it.
    Q_EMIT closed();
    if (auto* stack = PageStack::of(this)) {
        stack->popPage(this);
    }
}

} // namespace varnel
