/*
 * Implements two pages of the set-up flow: one paints the twelve generated words, the other asks
 * for three of them back. Both share the vault session and read the words from it on demand
 * instead of storing them in a member. Neither page switches to another by itself: buttons and a
 * successful check call the session, which receives the cancel, confirm, go-back and verified
 * steps. The three positions are drawn once in the constructor of the second page, so a retry on
 * the same page asks for the same words.
 */
#include "features/auth/presentation/seed_display_screen.h"

#include "core/theme/app_colors_context.h"
#include "core/theme/app_fonts.h"
#include "core/widgets/app_top_bar.h"
#include "core/widgets/themed_widgets.h"
#include "features/auth/presentation/vault_session.h"
#include "features/auth/presentation/widgets/auth_page_layout.h"
#include "features/auth/presentation/widgets/phrase_grid.h"
#include "features/auth/presentation/widgets/word_field.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QRandomGenerator>
#include <QVBoxLayout>

namespace varnel {

namespace {

/// The warning banner above the phrase.
class WarningBanner : public QWidget
{
public:
    explicit WarningBanner(QWidget* parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("warningBanner"));
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(16, 16, 16, 16);
        row->setSpacing(12);
        row->addWidget(new IconView(AppIcons::warningAmber, 24, ColorRoles::warning(), this), 0,
                       Qt::AlignTop);
        auto* text = new ThemedLabel(
            QStringLiteral("Write these words down in order. This is the only way to recover your "
                           "data if you forget your password."),
            14, 400, ColorRoles::textPrimary(), this);
        text->setWordWrap(true);
        row->addWidget(text, 1);
    }

protected:
    // Paints just the tinted, outlined box. Icon and text are child widgets that draw themselves
    // on top, so this banner needs no reserved gap or palette handling.
    void paintEvent(QPaintEvent*) override
    {
        const auto& c = AppColorsContext::colors(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        p.fillPath(path, AppColors::withOpacity(c.warning, 0.1));
        p.setPen(QPen(AppColors::withOpacity(c.warning, 0.3), 1));
        p.drawPath(path);
    }
};

} // namespace

SeedDisplayScreen::SeedDisplayScreen(ProviderContainer& container, QWidget* parent)
    : ThemedPage(parent), m_session(container.read(vaultSessionProvider))
{
    setObjectName(QStringLiteral("seedDisplayScreen"));
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    // Any count other than twelve, including an empty list, turns the page into a plain error
    // message. The early return leaves m_back, m_confirm and m_grid null, so code that uses them
    // has to test for that.
    if (m_session->setupWords().size() != 12) {
        m_errorOnly = true;
        auto* text = new ThemedLabel(QStringLiteral("Error: No seed phrase generated"), 16, 400,
                                     ColorRoles::textPrimary(), this);
        text->setObjectName(QStringLiteral("seedError"));
        text->setAlignment(Qt::AlignCenter);
        root->addWidget(text);
        return;
    }
    auto* bar = new AppTopBar(QString(), this);
    m_back = bar->backButton();
    // The callbacks capture their own copy of the shared pointer, so they keep the session alive
    // and do not reach it through the page's members.
    auto session = m_session;
    connect(bar, &AppTopBar::backPressed, this, [session] { session->cancelSetup(); });
    root->addWidget(bar);
    auto* layout = scrollingColumn(this, root, 480);
    auto* column = layout->parentWidget();
    layout->addWidget(new IconView(AppIcons::key, 48, ColorRoles::primary(), column), 0,
                      Qt::AlignHCenter);
    layout->addSpacing(16);
    auto* title = new ThemedLabel(QStringLiteral("Your Recovery Phrase"), 28, 700,
                                  ColorRoles::textPrimary(), column);
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(title);
    layout->addSpacing(24);
    layout->addWidget(new WarningBanner(column));
    layout->addSpacing(32);
    m_grid =
        new PhraseGrid([session] { return session->setupWords(); }, [] { return true; }, column);
    layout->addWidget(m_grid);
    layout->addStretch(1);
    m_confirm = new SubmitButton(QStringLiteral("I've Written Them Down"), this);
    m_confirm->setObjectName(QStringLiteral("confirmWrittenButton"));
    bottomRow(root, 480, m_confirm);
    connect(m_confirm, &QPushButton::clicked, this,
            [session] { session->confirmSeedWrittenDown(); });
}

int SeedDisplayScreen::columnsForWidth(double width)
{
    return PhraseGrid::columnsForWidth(width);
}

int SeedDisplayScreen::columnCount() const
{
    // Measures the top-level window, which is why this page has to listen for that window's
    // resizes through eventFilter().
    return columnsForWidth(window()->width());
}

void SeedDisplayScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (window() != this) {
        window()->installEventFilter(this);
    }
    // An error-only page has no grid, yet it still gets here when shown.
    if (m_grid) {
        m_grid->updateGeometry();
    }
}

bool SeedDisplayScreen::eventFilter(QObject* watched, QEvent* event)
{
    // A wider or narrower window can change the column count, so the layout must read the grid's
    // size hint again and the grid must repaint. The null test covers the error-only page.
    if (watched == window() && event->type() == QEvent::Resize && m_grid) {
        m_grid->updateGeometry();
        m_grid->update();
    }
    return QWidget::eventFilter(watched, event);
}

// Takes the random source as a parameter, so a caller can supply fixed draws. It must return 0 to
// 3 when given 4; the ranges 0 to 3, 4 to 7 and 8 to 11 then cannot overlap, so the positions are
// distinct and ascending. Draws of 3, 0 and 2 give {3, 4, 10}, the 4th, 5th and 11th words.
std::array<int, 3> SeedVerificationScreen::pickIndices(const std::function<int(int)>& bounded)
{
    const int a = bounded(4);
    const int b = bounded(4);
    const int c = bounded(4);
    return {a, 4 + b, 8 + c};
}

SeedVerificationScreen::SeedVerificationScreen(ProviderContainer& container, QWidget* parent)
    : ThemedPage(parent), m_session(container.read(vaultSessionProvider))
{
    setObjectName(QStringLiteral("seedVerificationScreen"));
    m_indices = pickIndices(
        [](int bound) { return static_cast<int>(QRandomGenerator::system()->bounded(bound)); });
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    auto* layout = scrollingColumn(this, root, 400);
    auto* column = layout->parentWidget();
    layout->addWidget(new IconView(AppIcons::verifiedUser, 48, ColorRoles::primary(), column), 0,
                      Qt::AlignHCenter);
    layout->addSpacing(16);
    auto* title = new ThemedLabel(QStringLiteral("Verify Your Phrase"), 28, 700,
                                  ColorRoles::textPrimary(), column);
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(title);
    layout->addSpacing(8);
    auto* sub = new ThemedLabel(
        QStringLiteral("Enter the requested words to confirm you saved your recovery phrase."), 16,
        400, ColorRoles::textSecondary(), column);
    sub->setAlignment(Qt::AlignCenter);
    sub->setWordWrap(true);
    layout->addWidget(sub);
    layout->addSpacing(32);
    for (int i = 0; i < 3; ++i) {
        std::function<void()> advance;
        if (i < 2) {
            // Field i + 1 does not exist yet when this lambda is made. That works because m_fields
            // is read when the lambda runs, while i is captured by value and keeps this round's
            // number.
            advance = [this, i] { m_fields[i + 1]->lineEdit()->setFocus(Qt::TabFocusReason); };
        } else {
            // Finishing the last field starts the check, the same as pressing the Verify button.
            advance = [this] { verify(); };
        }
        // Positions are zero-based inside this class, but the field is given the one-based number:
        // position 4 is passed as 5.
        m_fields[i] = new WordField(WordField::Kind::verify, m_indices[i] + 1, nullptr,
                                    std::move(advance), column);
        if (i > 0) {
            layout->addSpacing(16);
        }
        layout->addWidget(m_fields[i]);
    }
    // The gap is a widget and not layout spacing so that it can be hidden together with the error
    // box. Layouts skip hidden widgets, whereas fixed spacing would stay.
    m_errorGap = new QWidget(column);
    m_errorGap->setFixedHeight(16);
    layout->addWidget(m_errorGap);
    m_errorBox = new AuthErrorBox(QString(), column);
    layout->addWidget(m_errorBox);
    layout->addStretch(1);

    auto* bottom = new QWidget(this);
    auto* bottomLayout = new QVBoxLayout(bottom);
    bottomLayout->setContentsMargins(0, 0, 0, 0);
    bottomLayout->setSpacing(4);
    m_verify = new SubmitButton(QStringLiteral("Verify"), bottom);
    m_verify->setObjectName(QStringLiteral("verifyButton"));
    bottomLayout->addWidget(m_verify);
    m_back = new LinkButton(QStringLiteral("Go back to recovery phrase"), {}, bottom);
    m_back->setObjectName(QStringLiteral("backToPhraseButton"));
    setEscapeButton(m_back);
    bottomLayout->addWidget(m_back, 0, Qt::AlignHCenter);
    bottomRow(root, 400, bottom);
    connect(m_verify, &QPushButton::clicked, this, &SeedVerificationScreen::verify);
    auto session = m_session;
    connect(m_back, &QPushButton::clicked, this, [session] { session->backToSeedDisplay(); });
    // Both stay hidden until verify() finds a wrong word.
    m_errorGap->hide();
    m_errorBox->hide();
}

SeedVerificationScreen::~SeedVerificationScreen() = default;

// Can be started by the button, by the last field or by a direct call. It compares the typed words
// with the session's list and either reports success to the session or shows an error.
void SeedVerificationScreen::verify()
{
    const QStringList words = m_session->setupWords();
    // With no words in the session there is nothing to compare, so the call ends without marking
    // fields or showing an error.
    if (words.isEmpty()) {
        return;
    }
    bool allRight = true;
    for (int i = 0; i < 3; ++i) {
        const int index = m_indices[i];
        // The size test comes first so that a list too short for the position counts as a wrong
        // answer instead of being read past its end. The stored word is lower-cased and trimmed
        // before it is compared with the field's normalized text.
        const bool right = index < words.size() &&
                           words[index].toLower().trimmed() == m_fields[i]->normalizedText();
        m_fields[i]->setCorrect(right);
        // The loop does not stop at the first mistake, so all three fields get their own right or
        // wrong mark in one pass.
        allRight = allRight && right;
    }
    if (allRight) {
        // Nothing on the page is touched after this call, so the session is free to react by
        // moving on to another page.
        m_session->verifySeedWords();
        return;
    }
    m_error = QStringLiteral("Some words are incorrect. Please try again.");
    m_errorBox->setMessage(*m_error);
    m_errorGap->show();
    m_errorBox->show();
}

} // namespace varnel
