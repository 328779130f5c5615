#pragma once

#include "features/auth/presentation/widgets/phrase_page.h"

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
class SeedRecoveryScreen : public PhrasePage
{
    Q_OBJECT
public:
    explicit SeedRecoveryScreen(ProviderContainer& container, QWidget* parent = nullptr);

    bool verified() const { return m_verified; }
    LinkButton* resetButton() const { return m_reset; }

    void verifyMnemonic();
    void resetPassword();
    void showResetConfirmation();

private:
    static QCoro::Task<void> runVerify(QPointer<SeedRecoveryScreen> self, QStringList words);
    static QCoro::Task<void> runReset(QPointer<SeedRecoveryScreen> self, QStringList words,
                                      QString password);
    static QCoro::Task<void> runDeviceReset(QPointer<SeedRecoveryScreen> self);
    void buildPhase();
    void refresh() override;

    bool m_verified = false;

    LinkButton* m_reset = nullptr;
};

/// The reset confirmation text: it promises a server copy only while sync is on.
QString resetConfirmationMessage(bool syncEnabled);

} // namespace varnel
