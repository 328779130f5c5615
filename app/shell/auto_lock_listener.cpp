/*
 * Wraps a child widget and turns input anywhere in the application into a restart of a single-shot
 * countdown. When the countdown runs out, the session's lock is started as a detached task. Going
 * to the background, or minimising the window, takes a second path to the same lock, subject to a
 * setting and a suppression count. A changed period re-arms the countdown, and m_armedMinutes
 * keeps the period last read so that a change can be told from other settings' changes.
 */
#include "shell/auto_lock_listener.h"

#include "core/providers/app_settings_notifier.h"
#include "core/utils/detached_task.h"
#include "core/widgets/suppress_auto_lock_notifier.h"
#include "features/auth/presentation/vault_session.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindowStateChangeEvent>

#include <algorithm>
#include <limits>

namespace varnel {

AutoLockListener::AutoLockListener(ProviderContainer& container, QWidget* child, QWidget* parent)
    : QWidget(parent), m_container(container), m_session(container.read(vaultSessionProvider)),
      m_child(child), m_idleTimer(new QTimer(this))
{
    setObjectName(QStringLiteral("autoLockListener"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    child->setParent(this);
    layout->addWidget(child);
    // The focus given to the page goes to what it wraps (whose shortcuts need it there).
    setFocusProxy(child);
    m_idleTimer->setSingleShot(true);
    connect(m_idleTimer, &QTimer::timeout, this, &AutoLockListener::lockNow);
    // On the application object the filter sees events for dialogs and other windows too, so input
    // there also counts as activity.
    qApp->installEventFilter(this);
    connect(qApp, &QGuiApplication::applicationStateChanged, this,
            &AutoLockListener::onApplicationStateChanged);
    m_settingsWatch = ProviderSubscription(&m_container.get(appSettingsProvider), this,
                                           [this] { onSettingsChanged(); });
    // Starts the first countdown here, so a vault that is unlocked and then left untouched still
    // locks.
    resetIdleTimer();
}

AutoLockListener::~AutoLockListener()
{
    qApp->removeEventFilter(this);
    m_idleTimer->stop();
}

QTimer* AutoLockListener::idleTimer() const
{
    return m_idleArmed && m_idleTimer->isActive() ? m_idleTimer : nullptr;
}

// Reads the period afresh on each call. A value below 1 leaves the timer stopped, but it is still
// recorded in m_armedMinutes, so switching the idle lock back on later is noticed as a change.
void AutoLockListener::resetIdleTimer()
{
    m_idleTimer->stop();
    m_idleArmed = false;
    const int minutes = m_container.read(appSettingsProvider).autoLockMinutes;
    m_armedMinutes = minutes;
    if (minutes < 1) {
        return;
    }
    // A timer holds at most INT_MAX ms (about 24.8 days): a longer period arms it for that long
    // rather than wrapping round to a short or negative one.
    const qint64 periodMs =
        std::min<qint64>(qint64(minutes) * 60 * 1000, std::numeric_limits<int>::max());
    // For example, 5 minutes gives 300000 ms. 35791 minutes still fits in an int, and from 35792
    // on the cap applies.
    m_idleTimer->start(std::chrono::milliseconds(periodMs));
    m_idleArmed = true;
}

void AutoLockListener::onSettingsChanged()
{
    const int minutes = m_container.read(appSettingsProvider).autoLockMinutes;
    if (m_armedMinutes != minutes) {
        QPointer<AutoLockListener> self(this);
        // The re-arm waits for the event loop, so it runs after the current settings notification
        // has returned.
        QTimer::singleShot(0, this, [self] {
            if (self) {
                self->resetIdleTimer();
            }
        });
    }
}

void AutoLockListener::lockNow()
{
    m_idleTimer->stop();
    m_idleArmed = false;
    runDetached(m_session->lock(), QStringLiteral("auto-lock"));
}

void AutoLockListener::onApplicationStateChanged(Qt::ApplicationState state)
{
    switch (state) {
    case Qt::ApplicationHidden:
    case Qt::ApplicationSuspended:
        // A suppression count of 1 or more holds off this lock only; the idle timer does not
        // consult it.
        if (suppressAutoLockNotifier().value() < 1 &&
            m_container.read(appSettingsProvider).lockOnBackground) {
            lockNow();
        }
        break;
    case Qt::ApplicationActive:
        if (m_session->syncEnabled()) {
            m_session->triggerPull();
        }
        break;
    default:
        break;
    }
}

bool AutoLockListener::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::TouchBegin:
    case QEvent::TabletPress:
        // Each event reaches the filter once per receiver it bubbles through; re-arming is cheap.
        if (watched->isWidgetType() || watched->inherits("QWindow")) {
            resetIdleTimer();
        }
        break;
    case QEvent::WindowStateChange:
        // Minimising the window counts as going to the background.
        if (watched == window() && window()->isMinimized()) {
            // Passing the minimised window off as a hidden application puts it under the same
            // setting and suppression checks.
            onApplicationStateChanged(Qt::ApplicationHidden);
        }
        break;
    default:
        break;
    }
    // The base implementation returns false, so the filter only observes and the event goes on to
    // its receiver.
    return QWidget::eventFilter(watched, event);
}

} // namespace varnel
