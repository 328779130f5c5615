#pragma once

#include "core/providers/provider_container.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

class QTimer;

namespace varnel {

class VaultSession;

/// Wraps the workspace while the vault is unlocked: locks it after `autoLockMinutes` without
/// input (keys, clicks, wheel, touch; not pointer moves) and on going to the background when
/// `lockOnBackground` is on and no native dialog holds the lock off. On resume with sync on it
/// asks for a pull.
class AutoLockListener : public QWidget
{
    Q_OBJECT
public:
    AutoLockListener(ProviderContainer& container, QWidget* child, QWidget* parent = nullptr);
    ~AutoLockListener() override;

    QWidget* child() const { return m_child; }
    /// The pending idle timer, or null when the idle lock is off or has fired.
    QTimer* idleTimer() const;
    std::optional<int> armedMinutes() const { return m_armedMinutes; }
    /// What a lifecycle report does (the application state changes call it).
    void onApplicationStateChanged(Qt::ApplicationState state);
    /// Called when the idle timer fires.
    void lockNow();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void resetIdleTimer();
    void onSettingsChanged();

    ProviderContainer& m_container;
    std::shared_ptr<VaultSession> m_session;
    QWidget* m_child;
    QTimer* m_idleTimer;
    bool m_idleArmed = false;
    std::optional<int> m_armedMinutes;
    ProviderSubscription m_settingsWatch;
    QPointer<QWidget> m_watchedWindow;
};

} // namespace varnel
