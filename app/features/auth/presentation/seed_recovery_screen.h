#pragma once

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <array>
#include <optional>

class QVBoxLayout;

namespace varnel {

class AuthErrorBox;
class AuthTextField;
class LinkButton;
class ProviderContainer;
class SubmitButton;
class ThemedLabel;
class VaultSession;
class WordField;

/// The page for a forgotten master password: the 12-word phrase is proved against this vault,
/// then a new password unlocks it. "Reset Application" wipes the vault from this device instead.
class SeedRecoveryScreen : public QWidget
{
    Q_OBJECT
public:
    explicit SeedRecoveryScreen(ProviderContainer& container, QWidget* parent = nullptr);

    bool verified() const { return m_verified; }
    bool isBusy() const { return m_busy; }
    std::optional<QString> errorMessage() const { return m_error; }
    QString headingText() const;
    WordField* wordField(int index) const;
    AuthTextField* newPasswordField() const { return m_newPassword; }
    AuthTextField* confirmPasswordField() const { return m_confirmPassword; }
    SubmitButton* mainButton() const { return m_mainButton; }
    LinkButton* backButton() const { return m_back; }
    LinkButton* resetButton() const { return m_reset; }
    /// The twelve held words, lower-cased and trimmed.
    QStringList getWords() const;

    void verifyMnemonic();
    void resetPassword();
    void showResetConfirmation();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    static QCoro::Task<void> runVerify(QPointer<SeedRecoveryScreen> self, QStringList words);
    static QCoro::Task<void> runReset(QPointer<SeedRecoveryScreen> self, QStringList words,
                                      QString password);
    static QCoro::Task<void> runDeviceReset(QPointer<SeedRecoveryScreen> self);
    void advanceToNextField(int index);
    void buildPhase();
    void refresh();

    ProviderContainer& m_container;
    std::shared_ptr<VaultSession> m_session;
    std::array<QString, 12> m_words;
    bool m_verified = false;
    bool m_busy = false;
    bool m_obscure = true;
    std::optional<QString> m_error;

    ThemedLabel* m_heading = nullptr;
    ThemedLabel* m_subline = nullptr;
    QWidget* m_phaseArea = nullptr;
    QVBoxLayout* m_phaseLayout = nullptr;
    std::array<QPointer<WordField>, 12> m_fields;
    AuthTextField* m_newPassword = nullptr;
    AuthTextField* m_confirmPassword = nullptr;
    AuthErrorBox* m_errorBox = nullptr;
    SubmitButton* m_mainButton = nullptr;
    LinkButton* m_back = nullptr;
    LinkButton* m_reset = nullptr;
};

/// The reset confirmation text: it promises a server copy only while sync is on.
QString resetConfirmationMessage(bool syncEnabled);

} // namespace varnel
