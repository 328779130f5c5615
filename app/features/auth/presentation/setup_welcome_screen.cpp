/*
 * Offers the choice between a new vault and a restored one, then explains what comes next. Each
 * button on the welcome page starts a coroutine that asks mayReplaceVaultFiles() first and pushes
 * an intro page only when that returns true. The two intro pages share SetupIntroPage, which lays
 * out the frame; each subclass adds its steps and connects the button itself. From there the paths
 * differ: NewVaultScreen closes and has the session start set-up, while RestoreIntroScreen stays
 * on the stack and pushes the restore page above it.
 */
#include "features/auth/presentation/setup_welcome_screen.h"

#include "core/theme/app_colors_context.h"
#include "core/theme/app_fonts.h"
#include "core/utils/detached_task.h"
#include "core/widgets/app_top_bar.h"
#include "core/widgets/confirm_dialog.h"
#include "core/widgets/focus_marks.h"
#include "core/widgets/page_stack.h"
#include "core/widgets/themed_widgets.h"
#include "features/auth/presentation/seed_restore_screen.h"
#include "features/auth/presentation/vault_session.h"
#include "features/auth/presentation/widgets/auth_page_layout.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>

namespace varnel {

namespace {

/// The outlined full-width button: primary text and border, corner radius 12 px.
class OutlinedButton : public QPushButton
{
public:
    OutlinedButton(const QString& label, QWidget* parent) : QPushButton(label, parent)
    {
        setFixedHeight(52);
        setCursor(Qt::PointingHandCursor);
        setFont(AppFonts::font(AppFonts::body(), 16, 600));
        // The same radius as the border drawn in paintEvent(), so the focus mark follows the
        // button's outline.
        FocusMarks::setRadius(this, 12);
    }

protected:
    // QPushButton's own painting is not called, so the fill, border and label all have to be drawn
    // here.
    void paintEvent(QPaintEvent*) override
    {
        const auto& c = AppColorsContext::colors(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        // A 1 px pen lies half on each side of its path. Moving the path in by 0.5 keeps the line
        // inside the widget: at a height of 52 it runs from 0.5 to 51.5, and the border fills the
        // first and last pixel rows.
        path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
        if (underMouse() || FocusMarks::focusShownFor(this)) {
            p.fillPath(path, c.primaryOverlay10());
        }
        p.setPen(QPen(c.primary, 1));
        p.drawPath(path);
        p.setFont(font());
        p.drawText(rect(), Qt::AlignCenter, text());
    }
};

/// A step of an explanatory page: icon square, title and description on surfaceLight.
class StepTile : public QWidget
{
public:
    StepTile(AppIcon icon, const QString& title, const QString& description, QWidget* parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("stepTile"));
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(16, 16, 16, 16);
        row->setSpacing(14);
        // This square paints nothing itself; the tile's paintEvent() fills the rounded shape
        // behind it.
        auto* square = new QWidget(this);
        square->setFixedSize(40, 40);
        square->setObjectName(QStringLiteral("stepIcon"));
        auto* iconLayout = new QHBoxLayout(square);
        // The margins leave 40 - 2 * 9 = 22 px, just the icon's size, so changing one of the three
        // numbers means changing another.
        iconLayout->setContentsMargins(9, 9, 9, 9);
        iconLayout->addWidget(new IconView(icon, 22, ColorRoles::primary(), square));
        m_square = square;
        row->addWidget(square, 0, Qt::AlignTop);
        auto* column = new QVBoxLayout;
        column->setSpacing(4);
        column->addWidget(new ThemedLabel(title, 15, 600, ColorRoles::textPrimary(), this));
        auto* text = new ThemedLabel(description, 13, 400, ColorRoles::textSecondary(), this);
        text->setWordWrap(true);
        column->addWidget(text);
        row->addLayout(column, 1);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const auto& c = AppColorsContext::colors(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 12, 12);
        p.fillPath(path, c.surfaceLight);
        QPainterPath square;
        // The square is a direct child, so its geometry is already in the tile's coordinates; the
        // fill follows the layout wherever it puts the square.
        square.addRoundedRect(QRectF(m_square->geometry()), 10, 10);
        p.fillPath(square, c.primaryOverlay15());
    }

private:
    QWidget* m_square;
};

/// "Varnel" in Orbitron 42 px, weight 700.
class WelcomeName : public QWidget
{
public:
    explicit WelcomeName(QWidget* parent) : QWidget(parent) { setFixedHeight(56); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setFont(AppFonts::font(AppFonts::brand(), 42, 700));
        // Read at each paint and not stored, so a repaint is enough to pick up other colours.
        p.setPen(AppColorsContext::colors(this).textPrimary);
        p.drawText(rect(), Qt::AlignCenter, QStringLiteral("Varnel"));
    }
};

} // namespace

SetupWelcomeScreen::SetupWelcomeScreen(ProviderContainer& container, QWidget* parent)
    : ThemedPage(parent), m_container(container)
{
    setObjectName(QStringLiteral("setupWelcomeScreen"));
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(24, 24, 24, 24);
    outer->addStretch(1);
    auto* column = new QWidget(this);
    column->setMaximumWidth(360);
    column->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // The stretch of 1000 against 1 on each side gives the column nearly the whole width until it
    // reaches its maximum of 360. In a 1000 px window, 952 px remain inside the margins, so the
    // column takes 360 and each side gets about 296.
    outer->addWidget(column, 1000);
    outer->addStretch(1);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // With its twin at the end, this stretch keeps the group in the vertical middle.
    layout->addStretch(1);
    auto* icon = new AppIconImage(28, column);
    icon->setFixedSize(140, 140);
    layout->addWidget(icon, 0, Qt::AlignHCenter);
    layout->addSpacing(12);
    layout->addWidget(new WelcomeName(column));
    auto* subtitle = new ThemedLabel(QStringLiteral("Private, encrypted notes"), 16, 400,
                                     ColorRoles::textSecondary(), column);
    subtitle->setAlignment(Qt::AlignCenter);
    layout->addWidget(subtitle);
    layout->addSpacing(56);
    m_create = new SubmitButton(QStringLiteral("Create new vault"), column);
    m_create->setObjectName(QStringLiteral("createVaultButton"));
    m_create->setFont(AppFonts::font(AppFonts::body(), 16, 600));
    layout->addWidget(m_create);
    layout->addSpacing(12);
    auto* restore = new OutlinedButton(QStringLiteral("Restore existing vault"), column);
    restore->setObjectName(QStringLiteral("restoreVaultButton"));
    // Kept as a plain QWidget because OutlinedButton is known only in this source file.
    m_restore = restore;
    layout->addWidget(restore);
    layout->addStretch(1);

    // A click handler can't wait for the answer, so the coroutine is handed to runDetached().
    connect(m_create, &QPushButton::clicked, this,
            [this] { runDetached(createVault(), QStringLiteral("Create new vault")); });
    connect(restore, &QPushButton::clicked, this,
            [this] { runDetached(restoreVault(), QStringLiteral("Restore existing vault")); });
}

QString SetupWelcomeScreen::existingVaultMessage()
{
    return QStringLiteral("A vault already exists in this folder. Creating a new one deletes it.");
}

QString SetupWelcomeScreen::existingVaultRestoreMessage()
{
    return QStringLiteral("A vault already exists in this folder. Restoring a vault deletes it.");
}

QCoro::Task<bool> SetupWelcomeScreen::mayReplaceVaultFiles(QString confirmLabel, QString message)
{
    // The page can be destroyed while the dialog is open, and a member coroutine holds only a bare
    // this. After the wait, only self and local values are used.
    QPointer<SetupWelcomeScreen> self(this);
    const auto session = m_container.read(vaultSessionProvider);
    // With nothing to replace there is no dialog. The check is made again on each click, so files
    // that turn up while the page is open are noticed.
    if (!session->vaultFilesExist()) {
        co_return true;
    }
    auto asking = showConfirmDialog(this, confirmLabel, message, AppIcons::warningAmber,
                                    QStringLiteral("Existing vault found"));
    const auto confirmed = co_await std::move(asking);
    // Only a plain yes goes on: "Cancel", Escape and a click outside keep the files.
    const bool yes = confirmed == std::optional<bool>(true);
    // A yes counts for nothing once the page is gone, since the caller would go on to use it.
    co_return yes && !self.isNull();
}

QCoro::Task<void> SetupWelcomeScreen::createVault()
{
    QPointer<SetupWelcomeScreen> self(this);
    auto asking = mayReplaceVaultFiles(QStringLiteral("Create new vault"), existingVaultMessage());
    const bool goOn = co_await std::move(asking);
    // m_container is a member, so self is tested before it is used below.
    if (!goOn || !self) {
        co_return;
    }
    if (auto* stack = PageStack::of(self)) {
        stack->push(new NewVaultScreen(m_container));
    }
}

// Takes the same path as createVault() with its own wording, and leads to the intro page, not
// straight to the word grid.
QCoro::Task<void> SetupWelcomeScreen::restoreVault()
{
    QPointer<SetupWelcomeScreen> self(this);
    auto asking = mayReplaceVaultFiles(QStringLiteral("Restore existing vault"),
                                       existingVaultRestoreMessage());
    const bool goOn = co_await std::move(asking);
    if (!goOn || !self) {
        co_return;
    }
    if (auto* stack = PageStack::of(self)) {
        stack->push(new RestoreIntroScreen(m_container));
    }
}

SetupIntroPage::SetupIntroPage(AppIcon icon, const QString& title, const QString& subtitle,
                               const QString& buttonLabel, QWidget* parent)
    : ThemedPage(parent)
{
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    auto* bar = new AppTopBar(QString(), this);
    m_back = bar->backButton();
    connect(bar, &AppTopBar::backPressed, this, &SetupIntroPage::closePage);
    root->addWidget(bar);
    auto* layout = scrollingColumn(this, root, 440);
    auto* column = layout->parentWidget();
    layout->addWidget(new IconView(icon, 48, ColorRoles::primary(), column), 0, Qt::AlignHCenter);
    layout->addSpacing(16);
    auto* heading = new ThemedLabel(title, 24, 700, ColorRoles::textPrimary(), column);
    heading->setAlignment(Qt::AlignCenter);
    layout->addWidget(heading);
    layout->addSpacing(8);
    auto* sub = new ThemedLabel(subtitle, 14, 400, ColorRoles::textSecondary(), column);
    sub->setAlignment(Qt::AlignCenter);
    sub->setWordWrap(true);
    layout->addWidget(sub);
    layout->addSpacing(32);
    // Left empty here and filled by addStep() from the subclass constructors. Its place is already
    // fixed between the subtitle and the stretch, so steps added later still land there.
    m_steps = new QVBoxLayout;
    m_steps->setSpacing(16);
    layout->addLayout(m_steps);
    layout->addStretch(1);

    m_button = new SubmitButton(buttonLabel, this);
    m_button->setObjectName(QStringLiteral("introButton"));
    // The button is placed through root, not in the scrolling column, and is given the same 440 as
    // the column.
    bottomRow(root, 440, m_button);
}

void SetupIntroPage::addStep(AppIcon icon, const QString& title, const QString& description)
{
    m_steps->addWidget(new StepTile(icon, title, description, this));
}

// Serves the back arrow and NewVaultScreen's button. Outside a PageStack it does nothing.
void SetupIntroPage::closePage()
{
    if (auto* stack = PageStack::of(this)) {
        stack->popPage(this);
    }
}

NewVaultScreen::NewVaultScreen(ProviderContainer& container, QWidget* parent)
    : SetupIntroPage(AppIcons::shield, QStringLiteral("Before you begin"),
                     QStringLiteral("Setup takes about a minute. Here's what to expect."),
                     QStringLiteral("Get started"), parent)
{
    setObjectName(QStringLiteral("newVaultScreen"));
    addStep(AppIcons::key, QStringLiteral("Recovery phrase"),
            QStringLiteral("A unique 12-word phrase that is your vault's master key. Write it "
                           "down — it's the only way to recover your data."));
    addStep(AppIcons::lock, QStringLiteral("Password"),
            QStringLiteral("Choose a password for daily access. Forget it? Your recovery phrase "
                           "resets it without losing data."));
    addStep(AppIcons::visibilityOff, QStringLiteral("End-to-end encrypted"),
            QStringLiteral("Notes are encrypted on your device before they're stored. No one — "
                           "not even us — can read them."));
    auto session = container.read(vaultSessionProvider);
    connect(button(), &QPushButton::clicked, this, [this, session] {
        // The page is taken off the stack before set-up begins, so it isn't left above what set-up
        // shows. session is captured by value, so the handler needs no container.
        closePage();
        session->startSetup();
    });
}

RestoreIntroScreen::RestoreIntroScreen(ProviderContainer& container, QWidget* parent)
    : SetupIntroPage(AppIcons::restore, QStringLiteral("Before you continue"),
                     QStringLiteral("Make sure you have everything ready."),
                     QStringLiteral("Continue"), parent)
{
    setObjectName(QStringLiteral("restoreIntroScreen"));
    addStep(AppIcons::key, QStringLiteral("Recovery phrase"),
            QStringLiteral("You'll need your original 12-word recovery phrase. Without it, your "
                           "vault cannot be restored."));
    addStep(AppIcons::wifi, QStringLiteral("Internet connection required"),
            QStringLiteral("Recovery links this device to your vault on the sync server, so an "
                           "internet connection is required."));
    addStep(AppIcons::sync, QStringLiteral("Sync must have been enabled"),
            QStringLiteral("Only works if sync was enabled at least once on the original device "
                           "— otherwise the vault can't be restored here."));
    // The lambda keeps a pointer, not a copy, so the container must outlive the page.
    ProviderContainer* c = &container;
    connect(button(), &QPushButton::clicked, this, [this, c] {
        if (auto* stack = PageStack::of(this)) {
            // This page stays underneath, so going back from the restore page returns to these
            // instructions.
            stack->push(new SeedRestoreScreen(*c));
        }
    });
}

} // namespace varnel
