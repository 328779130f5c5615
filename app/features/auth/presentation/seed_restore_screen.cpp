/*
 * Restores a vault on one page with two phases: the words first, then a new password and an
 * optional device name. A handler changes m_phase, m_error or m_busy, then calls buildPhase() when
 * the fields themselves change, or refresh() when only their state does; buildPhase() ends in
 * refresh() itself. The main button reaches restore() only after verifyPhrase() has succeeded.
 * restore() starts runRestore() detached, and that coroutine tests its QPointer after a wait
 * before it touches the page again.
 */
#include "features/auth/presentation/seed_restore_screen.h"

#include "core/crypto/bip39_service.h"
#include "core/utils/detached_task.h"
#include "core/widgets/alert_dialogs.h"
#include "core/widgets/app_top_bar.h"
#include "core/widgets/page_stack.h"
#include "core/widgets/themed_widgets.h"
#include "features/auth/presentation/vault_session.h"
#include "features/auth/presentation/widgets/phrase_page.h"
#include "features/auth/presentation/widgets/word_field.h"
#include "features/sync/data/sync_network_exception.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QVBoxLayout>

namespace varnel {

namespace {

/// The failure's text form without a leading "Exception: " or "StateError: ".
QString restoreFailureText(const std::exception& e)
{
    // Only a prefix at the very start is cut, and only once: "StateError: no vault" becomes "no
    // vault", while text with the prefix further in stays whole.
    QString text = failureText(e);
    const QString statePrefix = QStringLiteral("StateError: ");
    if (text.startsWith(statePrefix)) {
        text.remove(0, statePrefix.size());
    }
    return text;
}

} // namespace

SeedRestoreScreen::SeedRestoreScreen(ProviderContainer& container, QWidget* parent)
    : PhrasePage(container, QStringLiteral("Restore Vault"),
                 QStringLiteral("Back to recovery phrase"), parent)
{
    setObjectName(QStringLiteral("seedRestoreScreen"));
    finishColumn();

    connect(m_mainButton, &QPushButton::clicked, this, [this] {
        if (m_phase == Phase::credentials) {
            restore();
        } else {
            verifyPhrase();
        }
    });
    connect(m_back, &QPushButton::clicked, this, [this] {
        if (m_busy) {
            return;
        }
        m_phase = Phase::mnemonic;
        m_error.reset();
        buildPhase();
    });
    buildPhase();
}

QString SeedRestoreScreen::titleText() const
{
    return m_bar->title();
}

void SeedRestoreScreen::buildPhase()
{
    clearPhase();
    // This pointer belongs to this class, so it is cleared here; it stays null in the word phase
    // until the credentials branch makes a new field.
    m_deviceName = nullptr;
    if (m_phase == Phase::mnemonic) {
        addWordGrid(WordField::Kind::restore);
    } else {
        addPasswordFields(QStringLiteral("Confirm Password"));
        m_deviceName = new AuthTextField(QStringLiteral("Device Name (optional)"),
                                         AppIcons::devices, false, m_phaseArea);
        m_deviceName->setObjectName(QStringLiteral("deviceNameField"));
        m_deviceName->setPlaceholder(QStringLiteral("e.g. Work laptop, Samsung phone"));
        // The typed text is kept in members because the fields last only as long as their phase:
        // going back to the words and forward again fills them from these copies.
        m_newPassword->lineEdit()->setText(m_passwordText);
        m_confirmPassword->lineEdit()->setText(m_confirmText);
        m_deviceName->lineEdit()->setText(m_deviceNameText);
        connect(m_newPassword->lineEdit(), &QLineEdit::textChanged, this,
                [this](const QString& t) { m_passwordText = t; });
        connect(m_confirmPassword->lineEdit(), &QLineEdit::textChanged, this,
                [this](const QString& t) { m_confirmText = t; });
        connect(m_deviceName->lineEdit(), &QLineEdit::textChanged, this,
                [this](const QString& t) { m_deviceNameText = t; });
        m_phaseLayout->addWidget(m_deviceName);
    }
    refresh();
}

void SeedRestoreScreen::refresh()
{
    const bool mnemonic = m_phase == Phase::mnemonic;
    m_bar->setTitle(mnemonic ? QStringLiteral("Restore Vault") : QStringLiteral("Set Up Access"));
    m_heading->setText(mnemonic ? QStringLiteral("Enter Recovery Phrase")
                                : QStringLiteral("Set Up Access"));
    m_subline->setText(mnemonic ? QStringLiteral("Enter the 12 words from your recovery phrase.")
                                : QStringLiteral("Choose a new password to restore your vault."));
    if (m_newPassword) {
        m_newPassword->setHidden(m_obscure);
        m_confirmPassword->setHidden(m_obscure);
    }
    m_errorBox->setVisible(m_error.has_value());
    m_errorBox->setMessage(m_error.value_or(QString()));
    m_mainButton->setText(mnemonic ? QStringLiteral("Continue") : QStringLiteral("Restore Vault"));
    m_mainButton->setBusy(m_busy);
    m_mainButton->setEnabled(!m_busy);
    m_back->setVisible(!mnemonic);
    m_back->setEnabled(!m_busy);
}

// The checks run from the most specific message to the least: an empty field, then the first word
// that isn't in the list, then the phrase as a whole. Twelve listed words can still fail the last
// one.
void SeedRestoreScreen::verifyPhrase()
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
    if (m_container.read(bip39ServiceProvider)->validateMnemonic(words)) {
        m_phase = Phase::credentials;
        m_error.reset();
        buildPhase();
    } else {
        m_error = QStringLiteral("Invalid recovery phrase — please check your words");
        refresh();
    }
}

void SeedRestoreScreen::restore()
{
    // m_newPassword is null in the word phase, so a call made too early does nothing, and m_busy
    // stops a second restore while one is running.
    if (m_busy || !m_newPassword) {
        return;
    }
    const QString password = m_newPassword->lineEdit()->text();
    if (password.isEmpty()) {
        m_error = QStringLiteral("Please enter a new password");
    } else if (password.size() < 8) {
        m_error = QStringLiteral("Password must be at least 8 characters");
    } else if (m_confirmPassword->lineEdit()->text() != password) {
        m_error = QStringLiteral("Passwords do not match");
    } else {
        // Busy goes on before the coroutine starts, and refresh() then disables both buttons for
        // the run. The return below skips the last refresh(), which only the refused inputs need.
        m_busy = true;
        m_error.reset();
        refresh();
        QString deviceName = m_deviceName->lineEdit()->text().trimmed();
        if (deviceName.isEmpty()) {
            deviceName = QStringLiteral("Unknown device");
        }
        // The word grid is no longer on the page in this phase, so getWords() has to give the
        // words even after buildPhase() has cleared it. The arguments go in by value, so the
        // coroutine keeps its own copies.
        runDetached(runRestore(QPointer<SeedRestoreScreen>(this), getWords(), password, deviceName),
                    QStringLiteral("restore"));
        return;
    }
    refresh();
}

QCoro::Task<void> SeedRestoreScreen::runRestore(QPointer<SeedRestoreScreen> self, QStringList words,
                                                QString password, QString deviceName)
{
    // Copied out of the page first, so the later steps reach the session without going through
    // self.
    auto session = self->m_session;
    // C++ allows no co_await inside a catch block, so the handlers only note the failure and the
    // alert is awaited after them.
    bool networkFailure = false;
    std::optional<QString> failure;
    try {
        auto task = session->restoreFromSeed(words, password, deviceName);
        co_await std::move(task);
        if (self) {
            auto dialog = showRestoreSuccessDialog(self);
            const bool enable = co_await std::move(dialog);
            std::optional<QString> message;
            // The page may have gone while the dialog was open. Declining leaves message empty,
            // and the page then closes without showing one.
            if (enable && self) {
                auto syncTask = session->enableSync(deviceName);
                const auto outcome = co_await std::move(syncTask);
                message = QStringLiteral("Sync enabled — notes synced successfully.");
                if (outcome == VaultSession::SyncOutcome::error) {
                    message =
                        QStringLiteral("Sync setup failed — you can retry in Settings → Sync.");
                } else if (outcome == VaultSession::SyncOutcome::throttled) {
                    message = QStringLiteral("Sync enabled — sync limit reached, remaining "
                                             "changes will continue in a moment.");
                }
            }
            if (self) {
                // The window is fetched first, since popToFirst() takes this page off the stack
                // and self may be null afterwards.
                QWidget* window = self->window();
                if (auto* stack = PageStack::of(self)) {
                    stack->popToFirst();
                }
                // Only now: returning to the first page closes every overlay above the pages,
                // and the message is for the workspace under them.
                if (message) {
                    showTransientMessage(window, *message);
                }
            }
        }
    } catch (const SyncNetworkException& e) {
        // Only a failed connection means "no connection"; a proxy or protocol failure is shown.
        if (e.isConnectionLevel()) {
            networkFailure = true;
        } else {
            failure = restoreFailureText(e);
        }
    } catch (const std::exception& e) {
        failure = restoreFailureText(e);
    }
    if (!self || (!networkFailure && !failure)) {
        co_return;
    }
    self->m_busy = false;
    if (networkFailure) {
        // m_error is still empty from restore(), so this refresh only frees the buttons; the alert
        // carries the message. Nothing touches the page after the wait, as it may be gone by then.
        self->refresh();
        auto alert = showAlertDialog(
            self, QStringLiteral("No internet connection"),
            QStringLiteral("An internet connection is required to restore your vault from the "
                           "server. Please connect to the internet and try again."),
            QStringLiteral("OK"));
        co_await std::move(alert);
        co_return;
    }
    self->m_error = failure;
    self->refresh();
}

} // namespace varnel
