/*
 * Builds the frame shared by the phrase screens and swaps the contents of its phase area. A
 * derived screen calls clearPhase, then addWordGrid or addPasswordFields, and puts the current
 * state on show in its own refresh. The word fields write through pointers into `m_words`, so what
 * was typed outlives the fields when the area is emptied.
 */
#include "features/auth/presentation/widgets/phrase_page.h"

#include "core/providers/provider_container.h"
#include "core/widgets/app_top_bar.h"
#include "core/widgets/page_stack.h"
#include "core/widgets/themed_widgets.h"
#include "features/auth/presentation/vault_session.h"
#include "features/auth/presentation/widgets/auth_page_layout.h"

#include <QGridLayout>
#include <QLineEdit>
#include <QVBoxLayout>

namespace varnel {

// Heading, subline, error text and main button start out blank and the button is not connected
// here; the derived screen supplies all of that. refresh is pure virtual and so cannot be called
// from this constructor.
PhrasePage::PhrasePage(ProviderContainer& container, const QString& title, const QString& backText,
                       QWidget* parent)
    : ThemedPage(parent), m_container(container), m_session(container.read(vaultSessionProvider))
{
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    m_bar = new AppTopBar(title, this);
    connect(m_bar, &AppTopBar::backPressed, this, [this] {
        // Outside a page stack the press does nothing.
        if (auto* stack = PageStack::of(this)) {
            stack->popPage(this);
        }
    });
    root->addWidget(m_bar);

    auto* layout = scrollingColumn(this, root, 500);
    m_column = layout;
    // scrollingColumn returns only the layout; its parent widget is the column that the rows need
    // as parent.
    auto* column = layout->parentWidget();
    layout->addWidget(new IconView(AppIcons::restore, 48, ColorRoles::primary(), column), 0,
                      Qt::AlignHCenter);
    layout->addSpacing(16);
    m_heading = new ThemedLabel(QString(), 24, 700, ColorRoles::textPrimary(), column);
    m_heading->setObjectName(QStringLiteral("heading"));
    m_heading->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_heading);
    layout->addSpacing(8);
    m_subline = new ThemedLabel(QString(), 14, 400, ColorRoles::textSecondary(), column);
    m_subline->setAlignment(Qt::AlignCenter);
    m_subline->setWordWrap(true);
    layout->addWidget(m_subline);
    layout->addSpacing(24);
    m_phaseArea = new QWidget(column);
    m_phaseLayout = new QVBoxLayout(m_phaseArea);
    m_phaseLayout->setContentsMargins(0, 0, 0, 0);
    m_phaseLayout->setSpacing(16);
    layout->addWidget(m_phaseArea);
    layout->addSpacing(16);
    m_errorBox = new AuthErrorBox(QString(), column);
    layout->addWidget(m_errorBox);
    layout->addSpacing(16);
    m_mainButton = new SubmitButton(QString(), column);
    m_mainButton->setObjectName(QStringLiteral("mainButton"));
    layout->addWidget(m_mainButton);
    layout->addSpacing(8);
    m_back = new LinkButton(backText, {}, column);
    m_back->setObjectName(QStringLiteral("backToPhraseButton"));
    setEscapeButton(m_back);
    layout->addWidget(m_back, 0, Qt::AlignHCenter);
}

void PhrasePage::finishColumn()
{
    // Has to come after the rows a screen adds itself: the stretch takes the spare height below
    // them and keeps everything at the top.
    m_column->addStretch(1);
}

QString PhrasePage::headingText() const
{
    return m_heading->text();
}

WordField* PhrasePage::wordField(int index) const
{
    // Gives null for an index outside 0 to 11 and also while no word grid is shown.
    return index >= 0 && index < 12 ? m_fields[index].data() : nullptr;
}

QStringList PhrasePage::getWords() const
{
    QStringList words;
    for (const auto& w : m_words) {
        // Works on copies, so `m_words` keeps the text as typed. The result has twelve entries,
        // with empty strings for words not yet entered.
        words.append(w.toLower().trimmed());
    }
    return words;
}

void PhrasePage::clearPhase()
{
    clearLayout(m_phaseLayout);
    // Reset by hand, because a QPointer clears itself only once its widget is destroyed, and the
    // two password pointers below never do. `m_words` is left alone on purpose of keeping the
    // phrase for the next phase.
    for (auto& f : m_fields) {
        f = nullptr;
    }
    m_newPassword = nullptr;
    m_confirmPassword = nullptr;
}

void PhrasePage::addPasswordFields(const QString& confirmLabel)
{
    m_newPassword =
        new AuthTextField(QStringLiteral("New Password"), AppIcons::lock, true, m_phaseArea);
    m_newPassword->setObjectName(QStringLiteral("newPasswordField"));
    m_confirmPassword = new AuthTextField(confirmLabel, AppIcons::lock, false, m_phaseArea);
    m_confirmPassword->setObjectName(QStringLiteral("confirmPasswordField"));
    m_phaseLayout->addWidget(m_newPassword);
    m_phaseLayout->addWidget(m_confirmPassword);
    // One flag covers both fields. It takes effect only through the derived screen's refresh.
    connect(m_newPassword, &AuthTextField::eyeToggled, this, [this] {
        m_obscure = !m_obscure;
        refresh();
    });
    m_newPassword->lineEdit()->setFocus(Qt::OtherFocusReason);
}

void PhrasePage::addWordGrid(WordField::Kind kind)
{
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(12);
    for (int i = 0; i < 12; ++i) {
        // Positions count from 1 while the slots count from 0. The field keeps the address of its
        // slot, which stays valid because `m_words` is a fixed array in the page. A new field
        // starts blank, whatever its slot holds.
        auto* field = new WordField(
            kind, i + 1, &m_words[i],
            [this, i] {
                // The next field is looked up when the callback runs, since it does not exist yet
                // when the callback is made. The twelfth field has no successor, and after
                // clearPhase the entries are null; in both cases the focus stays put.
                if (i < 11 && m_fields[i + 1]) {
                    m_fields[i + 1]->lineEdit()->setFocus(Qt::TabFocusReason);
                }
            },
            m_phaseArea);
        m_fields[i] = field;
        // Two to a row, read across: index 5 goes to row 2, column 1.
        grid->addWidget(field, i / 2, i % 2);
    }
    m_phaseLayout->addLayout(grid);
}

} // namespace varnel
