/*
 * Shows the page that fits the vault session's status and replaces it when the status changes.
 * VarnelApp builds a fresh page for the status and hands it to the page stack as the first page.
 * While the vault is locked that page is an UnauthenticatedGate, which switches between the PIN
 * and password screens by itself. The screens' callbacks go to the shared session, and its status
 * signal brings control back to showStatus. Once unlocked, the notes screen sits inside an
 * AutoLockListener, which can lock the session again.
 */
#include "shell/varnel_app.h"

#include "core/providers/app_settings_notifier.h"
#include "core/theme/app_colors_context.h"
#include "core/theme/app_theme_controller.h"
#include "core/widgets/focus_marks.h"
#include "core/widgets/page_stack.h"
#include "core/widgets/themed_widgets.h"
#include "features/auth/presentation/pin_unlock_screen.h"
#include "features/auth/presentation/seed_display_screen.h"
#include "features/auth/presentation/setup_welcome_screen.h"
#include "features/auth/presentation/unlock_screen.h"
#include "features/auth/presentation/vault_session.h"
#include "features/notes/presentation/screens/notes_list_screen.h"
#include "list_and_overlay/focus_order.h"
#include "shell/auto_lock_listener.h"

#include <QLocale>
#include <QPainter>
#include <QVBoxLayout>

namespace varnel {

namespace {

// Fills itself with the theme's background colour. The colour is looked up at each paint and not
// stored, so a repaint after a theme change picks up the new one.
class PlainPage : public QWidget
{
public:
    explicit PlainPage(QWidget* parent = nullptr) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), AppColorsContext::colors(this).background);
    }
};

QWidget* spinnerPage()
{
    auto* page = new PlainPage;
    page->setObjectName(QStringLiteral("loadingPage"));
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(new SpinnerView(36, 3, ColorRoles::primary(), page), 0, Qt::AlignCenter);
    return page;
}

QWidget* initializationErrorPage(const QString& error)
{
    auto* page = new PlainPage;
    page->setObjectName(QStringLiteral("initializationErrorPage"));
    auto* layout = new QVBoxLayout(page);
    // Equal stretches here and at the end keep the icon and the texts together in the vertical
    // middle.
    layout->addStretch(1);
    layout->addWidget(new IconView(AppIcons::errorOutline, 64, ColorRoles::error(), page), 0,
                      Qt::AlignHCenter);
    layout->addSpacing(16);
    auto* title = new ThemedLabel(QStringLiteral("Initialization Error"), 20, 400,
                                  ColorRoles::textPrimary(), page);
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(title);
    layout->addSpacing(8);
    auto* text = new ThemedLabel(error, 14, 400, ColorRoles::textSecondary(), page);
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    layout->addWidget(text);
    layout->addStretch(1);
    return page;
}

QWidget* criticalErrorPage()
{
    auto* page = new PlainPage;
    page->setObjectName(QStringLiteral("criticalErrorPage"));
    auto* layout = new QVBoxLayout(page);
    auto* text = new ThemedLabel(QStringLiteral("Critical Initialization Error"), 16, 400,
                                 ColorRoles::textPrimary(), page);
    text->setAlignment(Qt::AlignCenter);
    layout->addWidget(text);
    return page;
}

} // namespace

UnauthenticatedGate::UnauthenticatedGate(ProviderContainer& container, QWidget* parent)
    : QWidget(parent), m_container(container), m_session(container.read(vaultSessionProvider))
{
    setObjectName(QStringLiteral("unauthenticatedGate"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // A PIN that is switched on or off elsewhere changes which screen is right, so the choice is
    // made again.
    connect(m_session.get(), &VaultSession::pinEnabledChanged, this, &UnauthenticatedGate::rebuild);
    rebuild();
}

// Replaces the current screen with the password screen if m_forcePassword is set or no PIN is
// enabled, and with the PIN screen otherwise. The other callbacks only change m_forcePassword and
// m_carriedError and call this again, so the choice is made in one place.
void UnauthenticatedGate::rebuild()
{
    if (m_screen) {
        // A callback of the very screen being replaced can lead here, so the old screen is hidden
        // now and deleted once control is back in the event loop. Deleting it at once would
        // destroy a widget whose code is still running.
        m_screen->hide();
        m_screen->deleteLater();
    }
    auto session = m_session;
    // The callbacks hold the session by shared pointer but the gate only by QPointer, so one that
    // runs after the gate has gone leaves it alone.
    QPointer<UnauthenticatedGate> self(this);
    const bool pinEnabled = session->pinEnabled();
    QWidget* screen = nullptr;
    if (m_forcePassword || !pinEnabled) {
        // Stays empty when no PIN is enabled, since there is then no PIN screen to go back to.
        std::function<void()> onUsePin;
        if (pinEnabled) {
            onUsePin = [self] {
                if (self) {
                    self->m_forcePassword = false;
                    self->m_carriedError.reset();
                    self->rebuild();
                }
            };
        }
        screen = new UnlockScreen([session](QString password) { return session->unlock(password); },
                                  true, false, onUsePin, m_carriedError, &m_container, this);
    } else {
        screen = new PinUnlockScreen(
            m_container, [session](QString pin) { return session->unlockPin(pin); },
            [self] {
                if (self) {
                    self->m_forcePassword = true;
                    self->m_carriedError.reset();
                    self->rebuild();
                }
            },
            [self, session](QString message) {
                if (self) {
                    // The flag and the message are set before the session is told to invalidate
                    // its PIN state. If that leads to pinEnabledChanged and another rebuild, the
                    // password screen is still chosen and still carries the message.
                    self->m_forcePassword = true;
                    self->m_carriedError = message;
                    self->rebuild();
                    session->invalidatePinEnabled();
                }
            },
            this);
    }
    m_screen = screen;
    layout()->addWidget(screen);
    screen->show();
}

VarnelApp::VarnelApp(ProviderContainer& container, QWidget* parent)
    : QWidget(parent), m_container(container), m_session(container.read(vaultSessionProvider))
{
    setObjectName(QStringLiteral("varnelApp"));
    setWindowTitle(QStringLiteral("Varnel"));
    FocusMarks::install();
    setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    resize(1100, 720);
    // The theme controller and the page stack have to exist before the settings watch and the
    // status connection below, whose handlers use them.
    m_theme = new AppThemeController(this, container.read(appSettingsProvider).themeMode);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_pages = new PageStack(this);
    layout->addWidget(m_pages);
    // Only the theme mode of the settings concerns the frame.
    m_settingsWatch = ProviderSubscription(&container.get(appSettingsProvider), this, [this] {
        const auto mode = m_container.read(appSettingsProvider).themeMode;
        if (mode != m_theme->themeMode()) {
            m_theme->setThemeMode(mode);
        }
    });
    connect(m_session.get(), &VaultSession::statusChanged, this, &VarnelApp::onStatusChanged);
    // The signal reports later changes only, so the status the session already has is shown here.
    showStatus();
}

QWidget* VarnelApp::homePage() const
{
    return m_pages->firstPage();
}

// Tries the visual order of the visible page first. With no such page, or when that moves nothing,
// Qt's own focus chain decides.
bool VarnelApp::focusNextPrevChild(bool next)
{
    if (QWidget* page = m_pages->currentPage();
        page && page->isVisible() && scrivlet::moveFocusInVisualOrder(page, next)) {
        return true;
    }
    return QWidget::focusNextPrevChild(next);
}

// The first page is replaced before the pages above it are popped, so popping uncovers the gate
// and not the notes. Only the step from authenticated to unauthenticated pops; an empty status on
// either side compares unequal and leaves the stack as it is.
void VarnelApp::onStatusChanged(std::optional<AppStatus> before, std::optional<AppStatus> after)
{
    showStatus();
    if (before == AppStatus::authenticated && after == AppStatus::unauthenticated &&
        m_pages->canPop()) {
        m_pages->popToFirst();
    }
}

// Makes one new page and installs it at the end. Without a status it is the error page if the
// session reports an error, else the spinner. The switch has no default, so a new AppStatus value
// needs its own case or the page stays null.
void VarnelApp::showStatus()
{
    const auto status = m_session->status();
    QWidget* page = nullptr;
    if (!status) {
        const auto error = m_session->statusError();
        page = error ? initializationErrorPage(*error) : spinnerPage();
    } else {
        switch (*status) {
        case AppStatus::loading:
            page = spinnerPage();
            break;
        case AppStatus::noSetup:
            page = new SetupWelcomeScreen(m_container);
            break;
        case AppStatus::setupSeedDisplay:
            page = new SeedDisplayScreen(m_container);
            break;
        case AppStatus::setupSeedVerify:
            page = new SeedVerificationScreen(m_container);
            break;
        case AppStatus::setupPassword: {
            auto session = m_session;
            // The same screen class as the gate's, but with the two flags the other way round,
            // completeSetup in place of unlock, and neither a way back to a PIN nor a carried
            // error.
            page = new UnlockScreen(
                [session](QString password) { return session->completeSetup(password); }, false,
                true, {}, std::nullopt, &m_container);
            break;
        }
        case AppStatus::unauthenticated:
            page = new UnauthenticatedGate(m_container);
            break;
        case AppStatus::authenticated:
            // The listener takes the notes screen as its child. As it is made for this status
            // alone, no idle countdown is started by the setup or unlock pages.
            page = new AutoLockListener(m_container, new NotesListScreen(m_container));
            break;
        case AppStatus::error:
            page = criticalErrorPage();
            break;
        }
    }
    m_pages->setFirstPage(page);
}

} // namespace varnel
