/*
 * Asks for the master password before setting a PIN or revealing the recovery phrase. A shared
 * base builds the frame and handles the busy and error states, and each subclass supplies the
 * submit step. That step checks the input, marks the dialog busy and starts a detached coroutine,
 * which either shows the failure in the open dialog or stores a result and closes it. The result
 * sits in a shared pointer held by the dialog, the coroutine and the show function, so it can
 * outlive the dialog.
 */
#include "features/settings/presentation/security_dialogs.h"

#include "core/app_bootstrap.h"
#include "core/app_state.h"
#include "core/utils/detached_task.h"
#include "core/utils/exceptions.h"
#include "core/widgets/app_button.h"
#include "core/widgets/settings_rows.h"
#include "core/widgets/themed_widgets.h"

#include <QLineEdit>
#include <QPointer>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace varnel {

PasswordGuardDialog::PasswordGuardDialog(AppIcon icon, const QString& title, const QString& line,
                                         const QString& mainLabel, QWidget* parent)
    : ModalDialog(kWidth, parent)
{
    auto* body = new QWidget(this);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(24, 28, 24, 24);
    column->setSpacing(0);
    column->addWidget(new IconView(icon, 36, ColorRoles::primary(), body), 0, Qt::AlignHCenter);
    column->addSpacing(12);
    auto* heading = new ThemedLabel(title, 18, 700, ColorRoles::textPrimary(), body);
    heading->setAlignment(Qt::AlignCenter);
    column->addWidget(heading);
    if (!line.isEmpty()) {
        column->addSpacing(8);
        auto* text = new ThemedLabel(line, 13, 400, ColorRoles::textSecondary(), body);
        text->setAlignment(Qt::AlignCenter);
        text->setWordWrap(true);
        column->addWidget(text);
    }
    column->addSpacing(18);
    // This nested layout takes its place above the error line now, so fields that a subclass adds
    // later still land there. It must exist before the first addField call, which makes the master
    // password the top field.
    m_fields = new QVBoxLayout;
    m_fields->setSpacing(10);
    column->addLayout(m_fields);
    m_password = addField(QStringLiteral("Master password"), AppIcons::lockOutline);
    m_error = new ThemedLabel(QString(), 13, 500, ColorRoles::error(), body);
    m_error->setObjectName(QStringLiteral("dialogError"));
    m_error->setWordWrap(true);
    m_error->hide();
    column->addSpacing(10);
    column->addWidget(m_error);
    column->addSpacing(14);
    m_main = new SubmitButton(mainLabel, body);
    column->addWidget(m_main);
    column->addSpacing(10);
    m_cancel = new AppButton(AppButton::Variant::outlined, QStringLiteral("Cancel"), body);
    m_cancel->setFixedHeight(44);
    column->addWidget(m_cancel);
    setContent(body);
    // The virtual submit is reached only from a click, by which time the subclass is fully
    // constructed.
    connect(m_main, &QPushButton::clicked, this, [this] {
        if (!m_busy) {
            submit();
        }
    });
    // Cancelling closes without writing a result, so the caller gets the initial false or empty
    // value.
    connect(m_cancel, &QPushButton::clicked, this, &ModalDialog::finish);
    setFocusProxy(m_password->lineEdit());
}

AuthTextField* PasswordGuardDialog::addField(const QString& label, AppIcon icon)
{
    auto* field = new AuthTextField(label, icon, false);
    field->setHidden(true);
    useBulletForHiddenText(field->lineEdit());
    m_fields->addWidget(field);
    return field;
}

QString PasswordGuardDialog::errorText() const
{
    // isHidden looks at the label's own hidden flag, so an error is also reported while the dialog
    // itself is not on screen.
    return m_error->isHidden() ? QString() : m_error->text();
}

void PasswordGuardDialog::setBusy(bool busy)
{
    // The flag is needed besides the disabled button, because Return in a field calls submit
    // without going through that button.
    m_busy = busy;
    m_main->setBusy(busy);
    m_main->setEnabled(!busy);
    m_cancel->setEnabled(!busy);
}

void PasswordGuardDialog::setError(const std::optional<QString>& error)
{
    m_error->setText(error.value_or(QString()));
    m_error->setVisible(error.has_value());
    // The layout is redone last, once the label has its new text and visibility.
    relayout();
}

QString PasswordGuardDialog::shownFailure(const std::exception& e)
{
    return errorDisplayText(e);
}

PinSetupDialog::PinSetupDialog(ProviderContainer& container, QWidget* parent)
    : PasswordGuardDialog(AppIcons::dialpad, QStringLiteral("Set up PIN unlock"), QString(),
                          QStringLiteral("Enable PIN"), parent),
      m_container(container)
{
    setObjectName(QStringLiteral("pinSetupDialog"));
    m_pin = addField(QStringLiteral("New PIN"), AppIcons::dialpad);
    m_confirm = addField(QStringLiteral("Confirm PIN"), AppIcons::dialpad);
    // The pattern also accepts empty and short text, so digits can be typed and erased one by one.
    // "12" can therefore be entered, and the format check in submit decides whether it will do.
    for (auto* field : {m_pin, m_confirm}) {
        auto* edit = field->lineEdit();
        // ASCII digits only: [0-9] does not take the digits of other scripts.
        edit->setValidator(new QRegularExpressionValidator(
            QRegularExpression(QStringLiteral("[0-9]{0,8}")), edit));
        edit->setMaxLength(8);
        edit->setInputMethodHints(Qt::ImhDigitsOnly);
    }
    connect(m_confirm->lineEdit(), &QLineEdit::returnPressed, this, [this] {
        if (!busy()) {
            submit();
        }
    });
}

void PinSetupDialog::submit()
{
    // The checks run in the order of the fields and stop at the first failure. Each returns before
    // the dialog turns busy, so the input can be corrected and submitted again.
    const QString password = passwordField()->lineEdit()->text();
    const QString pin = m_pin->lineEdit()->text();
    if (password.isEmpty()) {
        setError(QStringLiteral("Enter your master password"));
        return;
    }
    if (!AppBootstrap::pinFormatRegExp().match(pin).hasMatch()) {
        setError(QStringLiteral("PIN must be 4–8 digits"));
        return;
    }
    // With PIN 1234 and confirmation 1243 the texts differ, so no set-up is started.
    if (m_confirm->lineEdit()->text() != pin) {
        setError(QStringLiteral("PINs do not match"));
        return;
    }
    setBusy(true);
    setError(std::nullopt);
    // The coroutine owns copies of the texts and a share of the state, so the set-up does not
    // depend on the dialog, which may be gone when it ends.
    runDetached(
        [](QPointer<PinSetupDialog> self, std::shared_ptr<AppState> state,
           std::shared_ptr<bool> result, QString pin, QString password) -> QCoro::Task<void> {
            try {
                co_await state->setupPin(pin, password);
            } catch (const std::exception& e) {
                // On failure the result stays false and the dialog, if it still exists, is
                // released for another try.
                if (self) {
                    self->setBusy(false);
                    self->setError(shownFailure(e));
                }
                co_return;
            }
            *result = true;
            // The result is written before closing, because the waiting caller reads it once the
            // dialog has ended.
            if (self) {
                self->finish();
            }
        }(this, m_container.read(appStateProvider), m_result, pin, password),
        QStringLiteral("PIN set-up"));
}

RevealSeedDialog::RevealSeedDialog(ProviderContainer& container, QWidget* parent)
    : PasswordGuardDialog(AppIcons::key, QStringLiteral("Reveal recovery phrase"),
                          QStringLiteral("Enter your master password to view your 12-word phrase."),
                          QStringLiteral("Reveal"), parent),
      m_container(container)
{
    setObjectName(QStringLiteral("revealSeedDialog"));
    connect(passwordField()->lineEdit(), &QLineEdit::returnPressed, this, [this] {
        if (!busy()) {
            submit();
        }
    });
}

void RevealSeedDialog::submit()
{
    const QString password = passwordField()->lineEdit()->text();
    // Only an empty password is caught here; any other text goes to revealMnemonic, whose
    // exception ends up in the error line.
    if (password.isEmpty()) {
        setError(QStringLiteral("Enter your master password"));
        return;
    }
    setBusy(true);
    setError(std::nullopt);
    runDetached(
        [](QPointer<RevealSeedDialog> self, std::shared_ptr<AppBootstrap> bootstrap,
           std::shared_ptr<std::optional<QStringList>> result,
           QString password) -> QCoro::Task<void> {
            // The words stay in this local list until the dialog is known to be still open.
            QStringList words;
            try {
                words = co_await bootstrap->revealMnemonic(password);
            } catch (const std::exception& e) {
                if (self) {
                    self->setBusy(false);
                    self->setError(shownFailure(e));
                }
                co_return;
            }
            // Words of a dismissed dialog are not kept.
            if (self && !self->isFinished()) {
                *result = std::move(words);
                // Closing comes after the move, so the caller finds the words when its wait ends.
                self->finish();
            }
        }(this, m_container.read(appBootstrapProvider), m_result, password),
        QStringLiteral("Revealing the recovery phrase"));
}

QCoro::Task<bool> showPinSetupDialog(QWidget* context, ProviderContainer& container)
{
    auto* dialog = new PinSetupDialog(container);
    // The shared pointer is taken before the wait, since the dialog may no longer exist
    // afterwards.
    const auto result = dialog->result();
    co_await execModalDialog(context, dialog, true);
    co_return *result;
}

QCoro::Task<std::optional<QStringList>> showRevealSeedDialog(QWidget* context,
                                                             ProviderContainer& container)
{
    auto* dialog = new RevealSeedDialog(container);
    // As with the PIN dialog, the result is held separately from the dialog; it stays empty unless
    // a reveal succeeded while the dialog was open.
    const auto result = dialog->result();
    co_await execModalDialog(context, dialog, true);
    co_return *result;
}

} // namespace varnel
