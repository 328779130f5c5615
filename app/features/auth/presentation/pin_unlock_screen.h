#pragma once

#include "core/providers/provider_container.h"

#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QKeyEvent;

namespace varnel {

class AuthErrorBox;
class AuthScaffold;
class LinkButton;
class SpinnerView;
class SubmitButton;
class ThemedLabel;

/// The row of boxes that shows how many PIN digits have been typed, never the digits.
class PinBoxes : public QWidget
{
    Q_OBJECT
public:
    explicit PinBoxes(QWidget* parent = nullptr);
    void setState(int typed, std::optional<int> expectedLength);
    int boxCount() const;
    /// The factor that shrinks boxes, gaps and dots so the row fits `availableWidth`.
    static double scaleFor(int boxes, double availableWidth);
    double scale() const { return scaleFor(boxCount(), width()); }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_typed = 0;
    std::optional<int> m_expected;
};

/// The on-screen keypad: 1–9, backspace, 0 and confirm. No key takes the keyboard focus.
class PinKeypad : public QWidget
{
    Q_OBJECT
public:
    PinKeypad(std::function<void(int)> onDigit, std::function<void()> onBackspace,
              std::function<void()> onConfirm, QWidget* parent = nullptr);
    void setState(bool canConfirm, bool busy);
    QWidget* digitKey(int digit) const { return m_digits[digit]; }
    QWidget* backspaceKey() const { return m_backspace; }
    QWidget* confirmKey() const { return m_confirm; }

private:
    QWidget* m_digits[10] = {};
    QWidget* m_backspace = nullptr;
    QWidget* m_confirm = nullptr;
    std::function<void()> m_onConfirm;
};

/// Unlocks with the PIN, typed on the keyboard or the keypad. With auto-confirm on it submits once
/// as many digits as the stored PIN has are typed; after a wrong PIN it shows the message with the
/// attempts left, and hands over to the password screen once no PIN is set any more.
class PinUnlockScreen : public QWidget
{
    Q_OBJECT
public:
    using SubmitFn = std::function<QCoro::Task<void>(QString)>;

    PinUnlockScreen(ProviderContainer& container, SubmitFn onSubmit,
                    std::function<void()> onUsePassword,
                    std::function<void(QString)> onPinLockedOut, QWidget* parent = nullptr);

    const QString& pin() const { return m_pin; }
    bool isBusy() const { return m_busy; }
    std::optional<QString> errorMessage() const { return m_error; }
    /// What the error box shows (message and attempts left), empty when hidden.
    QString errorBoxText() const;
    std::optional<int> storedPinLength() const { return m_storedPinLength; }
    bool keypadShown() const { return m_showKeypad; }
    bool canSubmit() const;
    QString titleText() const;

    PinBoxes* boxes() const { return m_boxes; }
    PinKeypad* keypad() const { return m_keypad; }
    SubmitButton* unlockButton() const { return m_unlock; }
    LinkButton* showKeypadButton() const { return m_showKeypadButton; }
    LinkButton* usePasswordButton() const { return m_usePassword; }
    AuthScaffold* scaffold() const { return m_scaffold; }

    void onDigit(int digit);
    void onBackspace();
    void submit();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    static QCoro::Task<void> loadPinLength(QPointer<PinUnlockScreen> self,
                                           std::shared_ptr<class SecureStorageService> store);
    static QCoro::Task<void> runSubmit(QPointer<PinUnlockScreen> self, QString pin);
    bool autoConfirm() const;
    void maybeAutoConfirm();
    void showKeypad();
    void refresh();

    ProviderContainer& m_container;
    SubmitFn m_onSubmit;
    std::function<void()> m_onUsePassword;
    std::function<void(QString)> m_onPinLockedOut;
    ProviderSubscription m_settingsWatch;

    QString m_pin;
    bool m_busy = false;
    std::optional<QString> m_error;
    std::optional<int> m_attemptsLeft;
    bool m_showKeypad = false;
    std::optional<int> m_storedPinLength;

    AuthScaffold* m_scaffold = nullptr;
    ThemedLabel* m_title = nullptr;
    SpinnerView* m_titleSpinner = nullptr;
    PinBoxes* m_boxes = nullptr;
    QWidget* m_errorGap = nullptr;
    AuthErrorBox* m_errorBox = nullptr;
    QWidget* m_keypadGap = nullptr;
    PinKeypad* m_keypad = nullptr;
    SubmitButton* m_unlock = nullptr;
    LinkButton* m_showKeypadButton = nullptr;
    QWidget* m_showKeypadGap = nullptr;
    LinkButton* m_usePassword = nullptr;
};

} // namespace varnel
