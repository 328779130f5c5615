/*
 * Moves the vault status through set-up, unlock, lock and reset, and tells listeners through
 * statusChanged. The first status comes from a detached check that start() launches once and
 * ready() waits for. Unlocking operations call the vault controller first and set the status after
 * it succeeds, so a failed unlock leaves the status as it was; lock() sets the status before the
 * controller closes things. m_pendingLock links the two sides: lock() publishes it, and unlock,
 * restore, password reset and reset wait on it, up to lockWaitLimit, before they call the
 * controller.
 */
#include "core/app_state.h"

#include "core/app_bootstrap.h"
#include "core/utils/attempt.h"
#include "core/utils/detached_task.h"
#include "core/utils/exceptions.h"
#include "core/utils/signal_wait.h"
#include "core/vault_environment.h"

#include <QDebug>
#include <QPointer>

namespace varnel {

namespace {

// Owns the timers and the flag and has only a QPointer to the lock, so it can outlive the AppState
// and the lock it was started for.
QCoro::Task<void> wakeAfter(std::shared_ptr<WaitSource> timers, std::chrono::milliseconds delay,
                            QPointer<PendingLock> pending, std::shared_ptr<bool> expired)
{
    auto sleeping = timers->sleep(delay);
    co_await std::move(sleeping);
    *expired = true;
    if (pending) {
        Q_EMIT pending->wake();
    }
}

} // namespace

QString appStatusText(AppStatus status)
{
    switch (status) {
    case AppStatus::loading:
        return QStringLiteral("AppStatus.loading");
    case AppStatus::noSetup:
        return QStringLiteral("AppStatus.noSetup");
    case AppStatus::setupSeedDisplay:
        return QStringLiteral("AppStatus.setupSeedDisplay");
    case AppStatus::setupSeedVerify:
        return QStringLiteral("AppStatus.setupSeedVerify");
    case AppStatus::setupPassword:
        return QStringLiteral("AppStatus.setupPassword");
    case AppStatus::unauthenticated:
        return QStringLiteral("AppStatus.unauthenticated");
    case AppStatus::authenticated:
        return QStringLiteral("AppStatus.authenticated");
    case AppStatus::error:
        return QStringLiteral("AppStatus.error");
    }
    // Reached only by a value outside the enumerators; with no default case, the compiler can warn
    // when a new status lacks its text.
    return {};
}

void PendingLock::finish()
{
    // Set before the signal, so that a waiter resumed by wake() sees isDone() as true and does not
    // take it for a timeout.
    m_done = true;
    Q_EMIT wake();
}

AppState::AppState(ProviderContainer& container) : m_container(&container) {}

ProviderContainer& AppState::container() const
{
    // The QPointer turns null when the container is destroyed, so an operation resumed later gets
    // an exception instead of a dangling reference.
    if (!m_container) {
        throw StateError(QStringLiteral("The vault status's providers are gone"));
    }
    return *m_container;
}

std::shared_ptr<AppBootstrap> AppState::bootstrap() const
{
    return container().read(appBootstrapProvider);
}

void AppState::setStatus(AppStatus status)
{
    if (m_status == status) {
        return;
    }
    m_status = status;
    Q_EMIT statusChanged(status);
}

void AppState::start()
{
    if (m_started) {
        return;
    }
    m_started = true;
    runDetached(build(), QStringLiteral("vault status check"));
}

QCoro::Task<void> AppState::build()
{
    // A weak handle, so the check does not keep the state alive; after the await no member may be
    // touched until it has been tested.
    const QPointer<AppState> alive(this);
    AppStatus first = AppStatus::error;
    const auto checked = co_await attempt([&]() -> QCoro::Task<void> {
        const auto controller = bootstrap();
        auto checking = controller->checkSetup();
        const bool setUp = co_await std::move(checking);
        first = setUp ? AppStatus::unauthenticated : AppStatus::noSetup;
    });
    if (checked.failed()) {
        first = AppStatus::error;
    }
    if (!alive) {
        co_return; // gone with its container during the check; its waiters woke then
    }
    // The failure and m_built are stored before the two signals, so a slot on either already finds
    // error() and status() final.
    m_error = checked.failure();
    m_built = true;
    setStatus(first);
    Q_EMIT built();
}

QCoro::Task<void> AppState::ready()
{
    start();
    // Tested because the check may already have ended: built is emitted once, and a wait begun
    // after it would not return.
    if (!m_built) {
        // Through a relay: a state deleted meanwhile (the container going) still wakes us.
        (void)co_await untilSignal(this, &AppState::built);
    }
}

// The seed is drawn first: if generateSeed() throws, the status stays put and the seed display is
// not entered.
void AppState::startSetup()
{
    (void)bootstrap()->generateSeed();
    setStatus(AppStatus::setupSeedDisplay);
}

void AppState::confirmSeedWrittenDown()
{
    setStatus(AppStatus::setupSeedVerify);
}

void AppState::backToSeedDisplay()
{
    setStatus(AppStatus::setupSeedDisplay);
}

// Only advances the status; the words themselves are not compared here.
void AppState::verifySeedWords()
{
    setStatus(AppStatus::setupPassword);
}

void AppState::cancelSetup()
{
    bootstrap()->clearSetupMnemonic();
    setStatus(AppStatus::noSetup);
}

// Shared end of set-up, unlock, restore and password reset. Listeners hear of the new status
// before the check starts. The provider may hold an empty function, and calling that would throw
// std::bad_function_call.
void AppState::becomeAuthenticated()
{
    setStatus(AppStatus::authenticated);
    const auto check = container().read(searchIndexCheckProvider);
    if (check) {
        check();
    }
}

// A detached timer and the lock's finish() race to emit the same wake(), and isDone() then tells
// which came first. With the limit at 5000 ms, a lock that needs 2 s delays the caller 2 s, one
// that needs 20 s about 5 s. Callers hold shared_from_this() meanwhile, since members are used
// after the await.
QCoro::Task<void> AppState::waitForPendingLock()
{
    // An own reference: lock() clears m_pendingLock before it calls finish(), and the object must
    // outlast that signal.
    const auto pending = m_pendingLock;
    if (!pending || pending->isDone()) {
        co_return;
    }
    auto expired = std::make_shared<bool>(false);
    const auto timers = container().read(vaultEnvironmentProvider).resolvedTimers();
    runDetached(wakeAfter(timers, lockWaitLimit, QPointer<PendingLock>(pending.get()), expired),
                QStringLiteral("pending lock wait"));
    // Covers a wake() that came before this point: a signal sent while nobody is connected is
    // lost.
    if (!pending->isDone() && !*expired) {
        (void)co_await untilSignal(pending.get(), &PendingLock::wake);
    }
    // The identity test spares a newer lock: another waiter may have dropped this one already, and
    // a later lock() may have stored its own.
    if (!pending->isDone() && m_pendingLock == pending) {
        // The lock outlasted the wait: forget it and go on; it leaves what follows alone.
        m_pendingLock.reset();
    }
}

QCoro::Task<void> AppState::completeSetup(QString password)
{
    // Keeps the state alive to the end of the coroutine, as members are used after the await. The
    // object must be owned by a shared_ptr, or this throws std::bad_weak_ptr.
    const auto self = shared_from_this();
    const auto controller = bootstrap();
    auto settingUp = controller->setupWithSeed(password);
    co_await std::move(settingUp);
    becomeAuthenticated();
}

QCoro::Task<void> AppState::unlock(QString password)
{
    const auto self = shared_from_this();
    auto waiting = waitForPendingLock();
    co_await std::move(waiting);
    // Read after the wait, so this is the provider's current controller and not one fetched up to
    // 5 s earlier.
    const auto controller = bootstrap();
    auto unlocking = controller->unlockWithPassword(password);
    co_await std::move(unlocking);
    becomeAuthenticated();
}

QCoro::Task<void> AppState::unlockPin(QString pin)
{
    const auto self = shared_from_this();
    auto waiting = waitForPendingLock();
    co_await std::move(waiting);
    const auto controller = bootstrap();
    auto unlocking = controller->unlockWithPin(pin);
    co_await std::move(unlocking);
    becomeAuthenticated();
}

// The parameters are taken by value: they live in the coroutine frame and stay valid across both
// awaits, whatever the caller does with its own strings.
QCoro::Task<void> AppState::restoreFromSeed(QStringList words, QString password, QString deviceName)
{
    const auto self = shared_from_this();
    auto waiting = waitForPendingLock();
    co_await std::move(waiting);
    const auto controller = bootstrap();
    auto restoring = controller->restoreFromSeed(words, password, deviceName);
    co_await std::move(restoring);
    becomeAuthenticated();
}

QCoro::Task<void> AppState::resetPassword(QStringList words, QString newPassword)
{
    const auto self = shared_from_this();
    auto waiting = waitForPendingLock();
    co_await std::move(waiting);
    const auto controller = bootstrap();
    auto resetting = controller->resetPasswordWithMnemonic(words, newPassword);
    co_await std::move(resetting);
    becomeAuthenticated();
}

QCoro::Task<void> AppState::lock()
{
    const auto self = shared_from_this();
    // The second call returns at once and does not wait for the first. Once a waiter has given up
    // on a slow lock, this is null again and a new lock can start.
    if (m_pendingLock) {
        co_return;
    }
    // Before anything closes: the interface leaves the workspace first.
    setStatus(AppStatus::unauthenticated);
    const auto pending = std::make_shared<PendingLock>();
    // Published before the first await, so an unlock that begins while the controller is still
    // closing things finds it.
    m_pendingLock = pending;
    const auto locked = co_await attempt([&]() -> QCoro::Task<void> {
        const auto controller = bootstrap();
        auto locking = controller->lock();
        co_await std::move(locking);
    });
    if (m_pendingLock == pending) {
        m_pendingLock.reset();
    }
    // Waiters are woken after a failed lock too; the failure itself goes only to the caller of
    // lock(), and last, so that it cannot skip this clean-up.
    pending->finish();
    locked.rethrowIfFailed();
}

QCoro::Task<void> AppState::reset()
{
    const auto self = shared_from_this();
    auto waiting = waitForPendingLock();
    co_await std::move(waiting);
    const auto wasReset = co_await attempt([&]() -> QCoro::Task<void> {
        const auto controller = bootstrap();
        auto resetting = controller->resetApp();
        co_await std::move(resetting);
    });
    // Runs whether or not resetApp() succeeded; a failure reaches the caller after the status has
    // changed.
    setStatus(AppStatus::noSetup);
    wasReset.rethrowIfFailed();
}

QCoro::Task<void> AppState::setupPin(QString pin, QString password)
{
    const auto self = shared_from_this();
    const auto controller = bootstrap();
    auto settingUp = controller->setupPin(pin, password);
    co_await std::move(settingUp);
    // The provider keeps its last value, so without this readers would still get the answer from
    // before the PIN was set.
    container().invalidate(pinEnabledProvider);
}

QCoro::Task<void> AppState::disablePin()
{
    const auto self = shared_from_this();
    const auto controller = bootstrap();
    auto disabling = controller->disablePin();
    co_await std::move(disabling);
    container().invalidate(pinEnabledProvider);
}

const ProviderKey<std::shared_ptr<AppState>> appStateProvider{
    QStringLiteral("appStateProvider"), [](ProviderRef& ref) {
        auto state = std::make_shared<AppState>(ref.container());
        // The check begins when the provider is first read, so a reader may get the state while it
        // is still loading; ready() waits for the result.
        state->start();
        return state;
    }};

const ProviderKey<bool> pinEnabledProvider{
    QStringLiteral("pinEnabledProvider"),
    [](ProviderRef& ref) { return ref.read(appBootstrapProvider)->pinEnabled(); }};

} // namespace varnel
