#pragma once

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <array>
#include <memory>
#include <optional>

class QVBoxLayout;

namespace varnel {

class AppTopBar;
class AuthErrorBox;
class AuthTextField;
class LinkButton;
class ProviderContainer;
class SubmitButton;
class ThemedLabel;
class VaultSession;
class WordField;

/// Brings an existing synced vault to this machine: the phrase is checked locally, then a new
/// password and a device name set the vault up through the sync server. A success dialog offers
/// to switch sync on.
class SeedRestoreScreen : public QWidget
{
    Q_OBJECT
public:
    enum class Phase { mnemonic, credentials };

    explicit SeedRestoreScreen(ProviderContainer& container, QWidget* parent = nullptr);

    Phase phase() const { return m_phase; }
    bool isBusy() const { return m_busy; }
    std::optional<QString> errorMessage() const { return m_error; }
    QString titleText() const;
    QString headingText() const;
    WordField* wordField(int index) const;
    AuthTextField* newPasswordField() const { return m_newPassword; }
    AuthTextField* confirmPasswordField() const { return m_confirmPassword; }
    AuthTextField* deviceNameField() const { return m_deviceName; }
    SubmitButton* mainButton() const { return m_mainButton; }
    LinkButton* backButton() const { return m_back; }
    QStringList getWords() const;

    void verifyPhrase();
    void restore();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    static QCoro::Task<void> runRestore(QPointer<SeedRestoreScreen> self, QStringList words,
                                        QString password, QString deviceName);
    void buildPhase();
    void refresh();

    ProviderContainer& m_container;
    std::shared_ptr<VaultSession> m_session;
    std::array<QString, 12> m_words;
    QString m_passwordText;
    QString m_confirmText;
    QString m_deviceNameText;
    Phase m_phase = Phase::mnemonic;
    bool m_busy = false;
    bool m_obscure = true;
    std::optional<QString> m_error;

    AppTopBar* m_bar = nullptr;
    ThemedLabel* m_heading = nullptr;
    ThemedLabel* m_subline = nullptr;
    QWidget* m_phaseArea = nullptr;
    QVBoxLayout* m_phaseLayout = nullptr;
    std::array<QPointer<WordField>, 12> m_fields;
    AuthTextField* m_newPassword = nullptr;
    AuthTextField* m_confirmPassword = nullptr;
    AuthTextField* m_deviceName = nullptr;
    AuthErrorBox* m_errorBox = nullptr;
    SubmitButton* m_mainButton = nullptr;
    LinkButton* m_back = nullptr;
};

} // namespace varnel
