#pragma once

#include "core/providers/provider_container.h"
#include "core/theme/app_icon.h"
#include "core/widgets/modal_dialog.h"

#include <QStringList>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class QLineEdit;
class QVBoxLayout;

namespace varnel {

class AppButton;
class AuthTextField;
class SubmitButton;
class ThemedLabel;

/// The frame both master-password dialogs share: icon, centred title, optional line, the
/// fields, the error line, the filled main button and "Cancel". The typed secrets live only in
/// the fields and go with the dialog.
class PasswordGuardDialog : public ModalDialog
{
    Q_OBJECT
public:
    static constexpr int kWidth = 360;

    bool busy() const { return m_busy; }
    QString errorText() const;
    SubmitButton* mainButton() const { return m_main; }
    AppButton* cancelButton() const { return m_cancel; }
    AuthTextField* passwordField() const { return m_password; }

protected:
    PasswordGuardDialog(AppIcon icon, const QString& title, const QString& line,
                        const QString& mainLabel, QWidget* parent);
    /// A field in the column, above the error line.
    AuthTextField* addField(const QString& label, AppIcon icon);
    void setBusy(bool busy);
    /// None hides the error line.
    void setError(const std::optional<QString>& error);
    /// The failure's text with every "Exception: " taken out.
    static QString shownFailure(const std::exception& e);
    virtual void submit() = 0;

private:
    QVBoxLayout* m_fields;
    AuthTextField* m_password;
    ThemedLabel* m_error;
    SubmitButton* m_main;
    AppButton* m_cancel;
    bool m_busy = false;
};

/// Sets up PIN unlock after the master password: closes with true once the PIN is stored.
class PinSetupDialog : public PasswordGuardDialog
{
    Q_OBJECT
public:
    explicit PinSetupDialog(ProviderContainer& container, QWidget* parent = nullptr);
    AuthTextField* pinField() const { return m_pin; }
    AuthTextField* confirmField() const { return m_confirm; }
    std::shared_ptr<bool> result() const { return m_result; }

protected:
    void submit() override;

private:
    ProviderContainer& m_container;
    AuthTextField* m_pin;
    AuthTextField* m_confirm;
    std::shared_ptr<bool> m_result = std::make_shared<bool>(false);
};

/// Unlocks the twelve words of the recovery phrase after the master password.
class RevealSeedDialog : public PasswordGuardDialog
{
    Q_OBJECT
public:
    explicit RevealSeedDialog(ProviderContainer& container, QWidget* parent = nullptr);
    std::shared_ptr<std::optional<QStringList>> result() const { return m_result; }

protected:
    void submit() override;

private:
    ProviderContainer& m_container;
    std::shared_ptr<std::optional<QStringList>> m_result =
        std::make_shared<std::optional<QStringList>>();
};

/// True after a successful set-up; false for "Cancel" or a click outside (the set-up, once
/// started, still runs to its end).
QCoro::Task<bool> showPinSetupDialog(QWidget* context, ProviderContainer& container);
/// The twelve words, or none.
QCoro::Task<std::optional<QStringList>> showRevealSeedDialog(QWidget* context,
                                                             ProviderContainer& container);

} // namespace varnel
