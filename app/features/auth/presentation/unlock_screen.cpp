/*
 * Asks for the master password, to unlock a vault or, in create mode, to set one, and leaves the
 * verdict to the onSubmit callback: returning means success, throwing means failure. submit()
 * checks the input and starts runSubmit(), which awaits the callback and counts failures; from the
 * fifth in a row, each one starts a lockout whose length grows with the count. Handlers change the
 * state members and call refresh(), which works out the display from them. While a lockout runs, a
 * timer calls refresh() once a second.
 */
#include "features/auth/presentation/unlock_screen.h"

#include "core/utils/detached_task.h"
#include "core/widgets/page_stack.h"
#include "core/widgets/themed_widgets.h"
#include "features/auth/presentation/seed_recovery_screen.h"
#include "features/auth/presentation/widgets/auth_page_layout.h"
#include "features/auth/presentation/widgets/auth_scaffold.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace varnel {

namespace {

/// Runs `fn` on Enter or Return in the line edit.
class EnterFilter : public QObject
{
public:
    EnterFilter(QObject* parent, std::function<void()> fn) : QObject(parent), m_fn(std::move(fn)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                if (m_fn) {
                    m_fn();
                }
                // The key is used up here even when the callback does nothing, so the line edit
                // doesn't act on it as well.
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_fn;
};

} // namespace

UnlockScreen::UnlockScreen(SubmitFn onSubmit, bool showForgotPassword, bool isCreateMode,
                           std::function<void()> onUsePin, std::optional<QString> initialError,
                           ProviderContainer* container, QWidget* parent)
    : QWidget(parent), m_onSubmit(std::move(onSubmit)), m_showForgotPassword(showForgotPassword),
      m_isCreateMode(isCreateMode), m_onUsePin(std::move(onUsePin)), m_container(container),
      m_error(std::move(initialError)), m_now([] { return QDateTime::currentDateTime(); })
{
    setObjectName(QStringLiteral("unlockScreen"));
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    if (!isCreateMode) {
        column->addWidget(fixedGap(56, content));
    }
    m_password =
        new AuthTextField(QStringLiteral("Master Password"), AppIcons::lock, true, content);
    m_password->setObjectName(QStringLiteral("passwordField"));
    column->addWidget(m_password);
    if (isCreateMode) {
        column->addWidget(fixedGap(16, content));
        m_confirm =
            new AuthTextField(QStringLiteral("Confirm Password"), AppIcons::lock, false, content);
        m_confirm->setObjectName(QStringLiteral("confirmField"));
        column->addWidget(m_confirm);
        m_confirm->lineEdit()->installEventFilter(new EnterFilter(this, [this] { submit(); }));
    }
    m_password->lineEdit()->installEventFilter(new EnterFilter(this, [this] {
        if (!m_isCreateMode) {
            submit();
        }
    }));
    // The gap is a widget of its own so that refresh() can hide it with the box; a spacing in the
    // layout would leave an empty strip.
    m_errorGap = fixedGap(16, content);
    column->addWidget(m_errorGap);
    m_errorBox = new AuthErrorBox(QString(), content);
    column->addWidget(m_errorBox);
    m_lockoutGap = fixedGap(16, content);
    column->addWidget(m_lockoutGap);
    m_lockoutBox = new NoticeBox(AppIcons::timer, ColorRoles::warning(), QString(), content);
    m_lockoutBox->setObjectName(QStringLiteral("lockoutBox"));
    column->addWidget(m_lockoutBox);

    m_submitButton =
        new SubmitButton(isCreateMode ? QStringLiteral("Create Vault") : QStringLiteral("Unlock"));
    m_submitButton->setObjectName(QStringLiteral("submitButton"));
    connect(m_submitButton, &QPushButton::clicked, this, &UnlockScreen::submit);
    if (isCreateMode) {
        column->addWidget(fixedGap(32, content));
        // In create mode the button sits in the column under the fields; otherwise it is handed to
        // the scaffold further down.
        m_submitButton->setParent(content);
        column->addWidget(m_submitButton);
        column->addWidget(fixedGap(24, content));
        auto* hint = new NoticeBox(AppIcons::infoOutline, ColorRoles::textMuted(),
                                   QStringLiteral("You can reset this password using your "
                                                  "recovery phrase."),
                                   content);
        hint->setObjectName(QStringLiteral("hintBox"));
        hint->setColors([](const AppColors& c) { return c.surfaceLight; }, ColorRoles::textMuted(),
                        ColorRoles::textSecondary(), 13, 12, 16);
        column->addWidget(hint);
    }
    column->addStretch(1);

    auto* footer = new QWidget;
    auto* footerLayout = new QVBoxLayout(footer);
    footerLayout->setContentsMargins(0, 0, 0, 0);
    footerLayout->setSpacing(0);
    if (showForgotPassword && !isCreateMode) {
        m_forgot =
            new LinkButton(QStringLiteral("Forgot password?"), AppIcons::helpOutline, footer);
        m_forgot->setObjectName(QStringLiteral("forgotPasswordButton"));
        footerLayout->addWidget(m_forgot, 0, Qt::AlignHCenter);
        connect(m_forgot, &QPushButton::clicked, this, [this] {
            auto* stack = PageStack::of(this);
            // The container may be null, and then the link does nothing.
            if (stack && m_container) {
                stack->push(new SeedRecoveryScreen(*m_container));
            }
        });
    }
    if (m_onUsePin && !isCreateMode) {
        if (m_forgot) {
            footerLayout->addWidget(fixedGap(8, footer));
        }
        m_usePin = new LinkButton(QStringLiteral("Use PIN instead"), {}, footer);
        m_usePin->setObjectName(QStringLiteral("usePinButton"));
        footerLayout->addWidget(m_usePin, 0, Qt::AlignHCenter);
        connect(m_usePin, &QPushButton::clicked, this, [this] {
            // The callback may lead to this screen being destroyed, and m_onUsePin with it.
            // Calling a copy keeps the function alive until it returns.
            auto fn = m_onUsePin;
            fn();
        });
    }

    m_scaffold = new AuthScaffold(content, footer, true, isCreateMode,
                                  isCreateMode ? nullptr : m_submitButton, this);
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->addWidget(m_scaffold);

    m_lockoutTimer = new QTimer(this);
    m_lockoutTimer->setInterval(1000);
    connect(m_lockoutTimer, &QTimer::timeout, this, &UnlockScreen::lockoutTick);
    connect(m_password->lineEdit(), &QLineEdit::textChanged, this, &UnlockScreen::refresh);
    // One flag covers both fields, so the eye on the first also shows or hides the confirmation.
    auto toggle = [this] {
        m_hidden = !m_hidden;
        refresh();
    };
    connect(m_password, &AuthTextField::eyeToggled, this, toggle);
    // Has to come last, as refresh() uses the password field, boxes and submit button without
    // testing them for null.
    refresh();
}

UnlockScreen::~UnlockScreen() = default;

void UnlockScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!m_focusedOnce) {
        m_focusedOnce = true;
        m_password->lineEdit()->setFocus(Qt::OtherFocusReason);
    }
}

void UnlockScreen::setInitialError(std::optional<QString> initialError)
{
    if (initialError) {
        m_error = std::move(initialError);
        refresh();
    }
}

// Five failures give 5 s, six give 10 s, eight give 5000 << 3 = 40 s. Below five the exponent is
// held at 0, so the result is never shorter than 5 s.
qint64 UnlockScreen::lockoutLengthMs(int failures)
{
    // Doubling stops at 2^40 (about 174,000 years), so the length never overflows.
    const int exponent = std::clamp(failures - 5, 0, 40);
    return qint64(5000) << exponent;
}

bool UnlockScreen::isLockedOut() const
{
    // m_lockoutUntil keeps its value after the end, so the comparison alone decides; at the exact
    // end time the lockout is over.
    return m_lockoutUntil && m_now() < *m_lockoutUntil;
}

QString UnlockScreen::lockoutText() const
{
    if (!isLockedOut()) {
        return {};
    }
    const qint64 remainingMs = m_now().msecsTo(*m_lockoutUntil);
    return QStringLiteral("Too many attempts. Try again in ") +
           QString::number(remainingMs / 1000) + QStringLiteral("s");
}

void UnlockScreen::refresh()
{
    m_password->setHidden(m_hidden);
    if (m_confirm) {
        m_confirm->setHidden(m_hidden);
    }
    const bool hasError = m_error.has_value();
    m_errorGap->setVisible(hasError);
    m_errorBox->setVisible(hasError);
    m_errorBox->setMessage(m_error.value_or(QString()));
    const bool locked = isLockedOut();
    m_lockoutGap->setVisible(locked);
    m_lockoutBox->setVisible(locked);
    m_lockoutBox->setMessage(lockoutText());
    m_submitButton->setBusy(m_busy);
    // An empty field disables the button, so typing has to trigger refresh(); the constructor
    // connects textChanged for this.
    m_submitButton->setEnabled(!m_busy && !locked && !m_password->lineEdit()->text().isEmpty());
    if (m_forgot) {
        m_forgot->setEnabled(!m_busy);
    }
    if (m_usePin) {
        m_usePin->setEnabled(!m_busy);
    }
}

void UnlockScreen::submit()
{
    // Enter reaches submit() even while the button is disabled, so lockout, empty input and a
    // running attempt are tested here again.
    if (isLockedOut()) {
        return;
    }
    const QString password = m_password->lineEdit()->text();
    if (password.isEmpty()) {
        m_error = QStringLiteral("Please enter a password");
        refresh();
        return;
    }
    // The length rule applies to new passwords only; when unlocking, a password of any length
    // above zero is tried.
    if (m_isCreateMode) {
        if (password.size() < 8) {
            m_error = QStringLiteral("Password must be at least 8 characters");
            refresh();
            return;
        }
        if (m_confirm->lineEdit()->text() != password) {
            m_error = QStringLiteral("Passwords do not match");
            refresh();
            return;
        }
    }
    if (m_busy) {
        return;
    }
    // Set before the coroutine starts: if the callback finishes without waiting, runSubmit()
    // clears the flag before runDetached() returns, and setting it afterwards would leave the
    // screen busy.
    m_busy = true;
    m_error.reset();
    refresh();
    runDetached(runSubmit(QPointer<UnlockScreen>(this), m_onSubmit, password),
                QStringLiteral("password submit"));
}

// Static, with its own copies of the callback and password, because the screen may be destroyed
// while this is still waiting.
QCoro::Task<void> UnlockScreen::runSubmit(QPointer<UnlockScreen> self, SubmitFn onSubmit,
                                          QString password)
{
    std::optional<QString> failure;
    try {
        auto task = onSubmit(password);
        co_await std::move(task);
    } catch (const std::exception& e) {
        failure = failureText(e);
    }
    if (!self) {
        co_return;
    }
    if (!failure) {
        // Only success clears the count: after four failures and a success, the next failure
        // counts as the first.
        self->m_failedAttempts = 0;
        self->m_busy = false;
        self->refresh();
        co_return;
    }
    self->m_failedAttempts += 1;
    // The end of a lockout doesn't reset the count, so a sixth failure locks again at once, for 10
    // s.
    if (self->m_failedAttempts >= 5) {
        self->startLockout();
    }
    self->m_busy = false;
    self->m_error = failure;
    // startLockout() changes no widgets, so this call shows the notice at once and not a second
    // later.
    self->refresh();
}

void UnlockScreen::startLockout()
{
    m_lockoutUntil = m_now().addMSecs(lockoutLengthMs(m_failedAttempts));
    m_lockoutTimer->stop();
    m_lockoutTimer->start();
}

void UnlockScreen::lockoutTick()
{
    if (!isLockedOut()) {
        m_lockoutTimer->stop();
    }
    // Runs on the last tick too, which is what hides the notice and lets the button work again.
    refresh();
}

} // namespace varnel
