#pragma once

#include "features/auth/presentation/widgets/phrase_page.h"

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
class SeedRestoreScreen : public PhrasePage
{
    Q_OBJECT
public:
    enum class Phase { mnemonic, credentials };

    explicit SeedRestoreScreen(ProviderContainer& container, QWidget* parent = nullptr);

    Phase phase() const { return m_phase; }
    QString titleText() const;
    AuthTextField* deviceNameField() const { return m_deviceName; }

    void verifyPhrase();
    void restore();

private:
    static QCoro::Task<void> runRestore(QPointer<SeedRestoreScreen> self, QStringList words,
                                        QString password, QString deviceName);
    void buildPhase();
    void refresh() override;

    QString m_passwordText;
    QString m_confirmText;
    QString m_deviceNameText;
    Phase m_phase = Phase::mnemonic;

    AuthTextField* m_deviceName = nullptr;
};

} // namespace varnel
