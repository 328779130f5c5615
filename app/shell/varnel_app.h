#pragma once

#include "core/app_state.h"
#include "core/providers/provider_container.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

namespace varnel {

class AppThemeController;
class PageStack;
class VaultSession;

/// Chooses between the PIN screen and the password screen while the vault is locked, and takes
/// over from the PIN screen when too many wrong PINs have disabled it.
class UnauthenticatedGate : public QWidget
{
    Q_OBJECT
public:
    explicit UnauthenticatedGate(ProviderContainer& container, QWidget* parent = nullptr);
    /// The screen shown now: a PinUnlockScreen or an UnlockScreen.
    QWidget* screen() const { return m_screen; }

private:
    void rebuild();

    ProviderContainer& m_container;
    std::shared_ptr<VaultSession> m_session;
    bool m_forcePassword = false;
    std::optional<QString> m_carriedError;
    QPointer<QWidget> m_screen;
};

/// The root view: the application frame (title, theme, theme mode) and the page stack whose first
/// page follows the vault status. Going from unlocked to locked pops every page above the first.
class VarnelApp : public QWidget
{
    Q_OBJECT
public:
    explicit VarnelApp(ProviderContainer& container, QWidget* parent = nullptr);

    PageStack* pages() const { return m_pages; }
    AppThemeController* themeController() const { return m_theme; }
    /// The page for the current status.
    QWidget* homePage() const;

protected:
    /// Tab and Shift+Tab go through the page shown in the order its controls are seen.
    bool focusNextPrevChild(bool next) override;

private:
    void showStatus();
    void onStatusChanged(std::optional<AppStatus> before, std::optional<AppStatus> after);

    ProviderContainer& m_container;
    std::shared_ptr<VaultSession> m_session;
    AppThemeController* m_theme;
    PageStack* m_pages;
    ProviderSubscription m_settingsWatch;
};

} // namespace varnel
