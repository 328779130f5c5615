#pragma once

#include <QDateTime>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QTimer;

namespace varnel {

class AuthErrorBox;
class AuthScaffold;
class AuthTextField;
class LinkButton;
class NoticeBox;
class ProviderContainer;
class SubmitButton;

/// Asks for the master password: a new one typed twice in create mode (the last set-up step), the
/// current one in unlock mode. From the fifth failed submission on, refuses submissions for
/// 5 s × 2^(failures − 5).
class UnlockScreen : public QWidget
{
    Q_OBJECT
public:
    using SubmitFn = std::function<QCoro::Task<void>(QString)>;

    /// `container` is where "Forgot password?" finds the vault for the recovery page.
    UnlockScreen(SubmitFn onSubmit, bool showForgotPassword, bool isCreateMode,
                 std::function<void()> onUsePin, std::optional<QString> initialError,
                 ProviderContainer* container = nullptr, QWidget* parent = nullptr);
    ~UnlockScreen() override;

    /// A rebuild with a new message: a message that is not none replaces the shown one.
    void setInitialError(std::optional<QString> initialError);

    AuthTextField* passwordField() const { return m_password; }
    AuthTextField* confirmField() const { return m_confirm; }
    SubmitButton* submitButton() const { return m_submitButton; }
    LinkButton* forgotPasswordButton() const { return m_forgot; }
    LinkButton* usePinButton() const { return m_usePin; }
    std::optional<QString> errorMessage() const { return m_error; }
    /// The text of the lockout box, empty while not locked out.
    QString lockoutText() const;
    int failedAttempts() const { return m_failedAttempts; }
    bool isBusy() const { return m_busy; }
    bool isLockedOut() const;
    QTimer* lockoutTimer() const { return m_lockoutTimer; }
    /// The wall clock of the lockout (tests set their own).
    void setClock(std::function<QDateTime()> now) { m_now = std::move(now); }
    /// Lockout length after `failures` failed submissions (from 5 on), in milliseconds.
    static qint64 lockoutLengthMs(int failures);

    void submit();
    /// One tick of the lockout countdown.
    void lockoutTick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    static QCoro::Task<void> runSubmit(QPointer<UnlockScreen> self, SubmitFn onSubmit,
                                       QString password);
    void startLockout();
    void refresh();

    SubmitFn m_onSubmit;
    bool m_showForgotPassword;
    bool m_isCreateMode;
    std::function<void()> m_onUsePin;
    ProviderContainer* m_container;
    bool m_busy = false;
    bool m_hidden = true;
    std::optional<QString> m_error;
    int m_failedAttempts = 0;
    std::optional<QDateTime> m_lockoutUntil;
    QTimer* m_lockoutTimer = nullptr;
    std::function<QDateTime()> m_now;
    bool m_focusedOnce = false;

    AuthScaffold* m_scaffold = nullptr;
    AuthTextField* m_password = nullptr;
    AuthTextField* m_confirm = nullptr;
    AuthErrorBox* m_errorBox = nullptr;
    QWidget* m_errorGap = nullptr;
    NoticeBox* m_lockoutBox = nullptr;
    QWidget* m_lockoutGap = nullptr;
    SubmitButton* m_submitButton = nullptr;
    LinkButton* m_forgot = nullptr;
    LinkButton* m_usePin = nullptr;
};

} // namespace varnel
