/*
 * Runs password recovery in two phases on one page: first the phrase is checked, then a new
 * password is set, with a full device reset offered in both. m_verified selects the phase, and
 * m_verified, m_busy and m_error are the state that refresh() copies to the widgets; buildPhase()
 * replaces the phase's fields and then refreshes. Slow work runs in detached coroutines that hold
 * the page through a QPointer and test it after each wait, since the page may be gone by then.
 * Failures arrive as exceptions and become text.
 */
#include "features/auth/presentation/seed_recovery_screen.h"

#include "core/crypto/bip39_service.h"
#include "core/storage/secure_storage_service.h"
#include "core/utils/detached_task.h"
#include "core/widgets/alert_dialogs.h"
#include "core/widgets/app_top_bar.h"
#include "core/widgets/confirm_dialog.h"
#include "core/widgets/page_stack.h"
#include "core/widgets/themed_widgets.h"
#include "features/auth/presentation/vault_session.h"
#include "features/auth/presentation/widgets/phrase_page.h"
#include "features/auth/presentation/widgets/word_field.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QVBoxLayout>

namespace varnel {

// A false argument also stands for a sync setting that could not be read, because runDeviceReset()
// passes false in that case.
QString resetConfirmationMessage(bool syncEnabled)
{
    if (syncEnabled) {
        return QStringLiteral("All notes, keys, and settings will be wiped from this device. Your "
                              "data on the sync server is not affected and can be restored with "
                              "your recovery phrase.");
    }
    return QStringLiteral("All notes, keys, and settings will be permanently deleted from this "
                          "device. Sync is off, so the server may hold no current copy of these "
                          "notes.");
}

SeedRecoveryScreen::SeedRecoveryScreen(ProviderContainer& container, QWidget* parent)
    : PhrasePage(container, QStringLiteral("Reset Password"),
                 QStringLiteral("Go back to recovery phrase"), parent)
{
    setObjectName(QStringLiteral("seedRecoveryScreen"));
    auto* layout = columnLayout();
    auto* column = layout->parentWidget();
    m_reset = new LinkButton(QStringLiteral("Reset Application"), {}, column);
    m_reset->setObjectName(QStringLiteral("resetApplicationButton"));
    m_reset->setColorRole(ColorRoles::error());
    layout->addWidget(m_reset, 0, Qt::AlignHCenter);
    finishColumn();

    // One connection serves both phases, because m_verified is read at the time of the click and
    // not when the connection is made.
    connect(m_mainButton, &QPushButton::clicked, this, [this] {
        if (m_verified) {
            resetPassword();
        } else {
            verifyMnemonic();
        }
    });
    connect(m_back, &QPushButton::clicked, this, [this] {
        // The flag and the old error are reset before the rebuild, since buildPhase() chooses the
        // fields by the flag and its refresh() would otherwise show the password error above the
        // word grid.
        m_verified = false;
        m_error.reset();
        buildPhase();
    });
    connect(m_reset, &QPushButton::clicked, this, &SeedRecoveryScreen::showResetConfirmation);
    // Must come after m_reset has been created, because refresh(), called at the end of
    // buildPhase(), uses it.
    buildPhase();
}

void SeedRecoveryScreen::buildPhase()
{
    clearPhase();
    if (!m_verified) {
        addWordGrid(WordField::Kind::recovery);
    } else {
        addPasswordFields(QStringLiteral("Confirm New Password"));
        connect(m_confirmPassword->lineEdit(), &QLineEdit::returnPressed, this, [this] {
            // Enter in the field does not go through the main button, so disabling that button
            // would not stop a second reset. The busy flag has to be tested here.
            if (!m_busy) {
                resetPassword();
            }
        });
    }
    refresh();
}

void SeedRecoveryScreen::refresh()
{
    m_heading->setText(m_verified ? QStringLiteral("Create New Password")
                                  : QStringLiteral("Enter Recovery Phrase"));
    m_subline->setText(m_verified
                           ? QStringLiteral("Choose a new password for daily access.")
                           : QStringLiteral("Enter the 12 words you wrote down during setup."));
    // The password fields exist only in the second phase. Testing one pointer is enough as long as
    // both fields are created and cleared together.
    if (m_newPassword) {
        m_newPassword->setHidden(m_obscure);
        m_confirmPassword->setHidden(m_obscure);
    }
    m_errorBox->setVisible(m_error.has_value());
    m_errorBox->setMessage(m_error.value_or(QString()));
    m_mainButton->setText(m_verified ? QStringLiteral("Reset Password")
                                     : QStringLiteral("Verify Phrase"));
    m_mainButton->setBusy(m_busy);
    m_mainButton->setEnabled(!m_busy);
    m_back->setVisible(m_verified);
    m_reset->setEnabled(!m_busy);
}

// Checks what can be checked locally before any slow work starts. Blank fields are looked for in a
// pass of their own, so they are reported first: with word 2 misspelled and word 9 empty, the
// message asks for all 12 words. Only membership in the word list is tested here; the phrase as a
// whole is judged by the session.
void SeedRecoveryScreen::verifyMnemonic()
{
    const QStringList words = getWords();
    for (const auto& w : words) {
        if (w.isEmpty()) {
            m_error = QStringLiteral("Please enter all 12 words");
            refresh();
            return;
        }
    }
    for (const auto& w : words) {
        if (!Bip39Service::wordList().contains(w)) {
            m_error = QStringLiteral("Invalid word: ") + w;
            refresh();
            return;
        }
    }
    // The page is marked busy and redrawn before the task is launched, so the buttons are already
    // disabled while it runs.
    m_busy = true;
    m_error.reset();
    refresh();
    runDetached(runVerify(QPointer<SeedRecoveryScreen>(this), words),
                QStringLiteral("phrase verification"));
}

// The parameters are taken by value so that they live in the coroutine's own frame after the
// caller has returned. self is used untested at the top because the body starts running within the
// call, while the page still exists.
QCoro::Task<void> SeedRecoveryScreen::runVerify(QPointer<SeedRecoveryScreen> self,
                                                QStringList words)
{
    auto session = self->m_session;
    std::optional<QString> failure;
    try {
        // The awaited call returns no value: finishing normally means the phrase was accepted, and
        // an exception is the sole sign of failure.
        auto task = session->verifyMnemonic(words);
        co_await std::move(task);
    } catch (const std::exception& e) {
        failure = failureText(e);
    }
    if (!self) {
        co_return;
    }
    self->m_busy = false;
    if (failure) {
        self->m_error = failure;
        self->refresh();
    } else {
        self->m_verified = true;
        // Builds the password fields and refreshes as its last step, so no separate refresh() is
        // needed on this branch.
        self->buildPhase();
    }
}

void SeedRecoveryScreen::resetPassword()
{
    if (!m_newPassword) {
        return;
    }
    const QString password = m_newPassword->lineEdit()->text();
    // The first failing rule decides the message, so a short password is reported before a
    // mismatch: 7 characters fail and 8 pass. Failing branches share the refresh() at the end,
    // while the successful one returns early.
    if (password.isEmpty()) {
        m_error = QStringLiteral("Please enter a new password");
    } else if (password.size() < 8) {
        m_error = QStringLiteral("Password must be at least 8 characters");
    } else if (m_confirmPassword->lineEdit()->text() != password) {
        m_error = QStringLiteral("Passwords do not match");
    } else {
        m_busy = true;
        m_error.reset();
        refresh();
        // The words are read again although this phase shows no word grid, so getWords() must
        // still deliver them after clearPhase() has run.
        runDetached(runReset(QPointer<SeedRecoveryScreen>(this), getWords(), password),
                    QStringLiteral("password reset"));
        return;
    }
    refresh();
}

QCoro::Task<void> SeedRecoveryScreen::runReset(QPointer<SeedRecoveryScreen> self, QStringList words,
                                               QString password)
{
    auto session = self->m_session;
    std::optional<QString> failure;
    try {
        auto task = session->resetPassword(words, password);
        co_await std::move(task);
    } catch (const std::exception& e) {
        failure = failureText(e);
    }
    if (!self) {
        co_return;
    }
    // On success the busy flag stays set, so the controls remain disabled while the page is
    // leaving. It is cleared only on failure, where the user can try again.
    if (!failure) {
        if (auto* stack = PageStack::of(self)) {
            stack->popToFirst();
        }
        co_return;
    }
    self->m_busy = false;
    self->m_error = failure;
    self->refresh();
}

void SeedRecoveryScreen::showResetConfirmation()
{
    if (m_busy) {
        return;
    }
    runDetached(runDeviceReset(QPointer<SeedRecoveryScreen>(this)), QStringLiteral("device reset"));
}

QCoro::Task<void> SeedRecoveryScreen::runDeviceReset(QPointer<SeedRecoveryScreen> self)
{
    // Without sync there may be no server copy: the confirmation must not promise one.
    auto store = self->m_container.read(secureStorageServiceProvider);
    bool syncOn = false;
    try {
        auto syncTask = store->isSyncEnabled();
        syncOn = co_await std::move(syncTask);
    } catch (const std::exception&) {
        // A failed read counts as sync being off, which selects the more cautious message.
        syncOn = false;
    }
    if (!self) {
        co_return;
    }
    const QString message = resetConfirmationMessage(syncOn);
    auto dialog = showConfirmDialog(self, QStringLiteral("Reset This Device"), message,
                                    AppIcons::warningAmber, QStringLiteral("Reset Application?"));
    const auto answer = co_await std::move(dialog);
    // The answer is optional, so an empty one and an explicit false both end here. Nothing has
    // been changed up to this point, not even the busy flag.
    if (!self || answer != std::optional<bool>(true)) {
        co_return;
    }
    self->m_busy = true;
    self->m_error.reset();
    self->refresh();
    auto session = self->m_session;
    std::optional<QString> failure;
    try {
        auto task = session->reset();
        co_await std::move(task);
    } catch (const std::exception& e) {
        failure = failureText(e);
    }
    if (!self) {
        co_return;
    }
    auto* stack = PageStack::of(self);
    if (!stack) {
        co_return;
    }
    // The page is left even when the reset failed. From here on the code uses just its local
    // variables and not self, because popping may destroy the page.
    stack->popToFirst();
    QPointer<QWidget> first = stack->firstPage();
    // The failure is shown on the first page, as this one has been popped. The QPointer covers a
    // stack that has no first page.
    if (failure && first) {
        auto alert = showAlertDialog(first, QStringLiteral("Reset incomplete"), *failure,
                                     QStringLiteral("OK"));
        co_await std::move(alert);
    }
}

} // namespace varnel
