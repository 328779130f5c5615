#pragma once

#include "core/widgets/themed_page.h"

#include "core/theme/app_icon.h"

#include <QWidget>

#include <qcoro/qcorotask.h>

class QVBoxLayout;

namespace varnel {

class AppButton;
class ProviderContainer;
class SubmitButton;

/// The first screen of a machine without a vault: "Create new vault" or "Restore existing vault".
class SetupWelcomeScreen : public ThemedPage
{
    Q_OBJECT
public:
    explicit SetupWelcomeScreen(ProviderContainer& container, QWidget* parent = nullptr);
    SubmitButton* createButton() const { return m_create; }
    QWidget* restoreButton() const { return m_restore; }

    /// "A vault already exists in this folder. Creating a new one deletes it."
    static QString existingVaultMessage();
    /// "A vault already exists in this folder. Restoring a vault deletes it."
    static QString existingVaultRestoreMessage();

private:
    /// Set-up and restore replace the vault files they find: each asks first, and keeps them
    /// unless told. True when there are none or the person said yes.
    QCoro::Task<bool> mayReplaceVaultFiles(QString confirmLabel, QString message);
    QCoro::Task<void> createVault();
    QCoro::Task<void> restoreVault();

    ProviderContainer& m_container;
    SubmitButton* m_create;
    QWidget* m_restore;
};

/// The explanatory page before a vault is made or restored: icon, title, subtitle, three step
/// tiles and one button.
class SetupIntroPage : public ThemedPage
{
    Q_OBJECT
public:
    SubmitButton* button() const { return m_button; }
    QWidget* backButton() const { return m_back; }

protected:
    SetupIntroPage(AppIcon icon, const QString& title, const QString& subtitle,
                   const QString& buttonLabel, QWidget* parent);
    void addStep(AppIcon icon, const QString& title, const QString& description);
    void closePage();

private:
    QVBoxLayout* m_steps;
    SubmitButton* m_button;
    QWidget* m_back;
};

/// "Before you begin": "Get started" closes the page and starts set-up.
class NewVaultScreen : public SetupIntroPage
{
    Q_OBJECT
public:
    explicit NewVaultScreen(ProviderContainer& container, QWidget* parent = nullptr);
};

/// "Before you continue": "Continue" pushes the restore page.
class RestoreIntroScreen : public SetupIntroPage
{
    Q_OBJECT
public:
    explicit RestoreIntroScreen(ProviderContainer& container, QWidget* parent = nullptr);
};

} // namespace varnel
