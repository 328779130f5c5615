#pragma once

#include "core/crypto/secure_key.h"
#include "core/crypto/wiped_bytes.h"
#include "core/providers/provider_container.h"
#include "core/vault_feature_steps.h"

#include <QPointer>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <memory>
#include <optional>

namespace varnel {

class Bip39Service;
class CryptoService;
class SecureStorageService;
class SeedKeyService;
struct VaultEnvironment;

/// The phrase of a set-up in progress.
struct SetupWizardState {
    std::optional<WipedBytes> entropy;
    std::optional<QStringList> words;
};

/// The vault controller: knows how the vault's keys hang together, holds the unwrapped keys
/// while the vault is unlocked and opens the two databases. It never changes the vault status
/// (AppState does). Every flow disposes its temporary keys and wipes the entropy and key bytes
/// it read, also when it fails. It is held by `shared_ptr`: each flow keeps it alive to its end,
/// and a flow that resumes after its container has gone fails with a StateError.
class AppBootstrap : public std::enable_shared_from_this<AppBootstrap>
{
public:
    /// Exactly 4 to 8 ASCII digits.
    static const QRegularExpression& pinFormatRegExp();
    static constexpr int pinAttemptLimit = 5;

    explicit AppBootstrap(ProviderContainer& container);
    virtual ~AppBootstrap();
    AppBootstrap(const AppBootstrap&) = delete;
    AppBootstrap& operator=(const AppBootstrap&) = delete;

    /// The master key while unlocked, else null.
    const std::shared_ptr<SecureKey>& masterKey() const { return m_masterKey; }
    /// The account's authentication key pair while unlocked, else null.
    const std::shared_ptr<Ed25519KeyPair>& authKeyPair() const { return m_authKeyPair; }
    bool pinEnabled() const { return m_pinEnabled; }
    const SetupWizardState& wizard() const { return m_wizard; }

    // Set-up and password unlock.
    QCoro::Task<bool> checkSetup();
    QStringList generateSeed();
    void clearSetupMnemonic();
    QCoro::Task<void> setupWithSeed(QString password);
    QCoro::Task<void> unlockWithPassword(QString password);
    QCoro::Task<QStringList> revealMnemonic(QString password);

    // PIN and recovery.
    QCoro::Task<void> setupPin(QString pin, QString password);
    QCoro::Task<void> disablePin();
    QCoro::Task<void> unlockWithPin(QString pin);
    QCoro::Task<void> verifyMnemonic(QStringList words);
    QCoro::Task<void> resetPasswordWithMnemonic(QStringList words, QString newPassword);

    // Restore, lock and reset.
    /// Refused while a vault is set up here; the old files go only after the phrase, the server
    /// and the master key's unwrap have succeeded.
    QCoro::Task<void> restoreFromSeed(QStringList words, QString password, QString deviceName);
    /// Never raises. Disposes and invalidates only what belonged to the unlock it found: a later
    /// unlock that went on while this lock was still closing is left alone.
    QCoro::Task<void> lock();
    QCoro::Task<void> resetApp();

    static QString resetFailedMessage();
    /// The reset's message when the secure store kept some entries; `failure` is the first
    /// deletion's failure text.
    static QString secureStoreResetFailedMessage(const QString& failure);
    static QString vaultAlreadySetUpMessage();
    /// The unlock's message when a database file is damaged (the file is left as it is).
    static QString unreadableDatabaseMessage();
    /// Whether the data folder holds a vault's files (notes database or images) that set-up
    /// would replace, whatever the secure store says.
    bool hasVaultFiles() const;

protected:
    // The steps below stand between the controller and the file system so that tests can slow
    // them down or make them fail.
    virtual QCoro::Task<void> closeNotesDatabase();
    virtual QCoro::Task<void> closeSearchDatabase();
    /// True when the folder is gone afterwards.
    virtual bool removeFolderRecursively(const QString& path);

private:
    QCoro::Task<void> closeAndDeleteDatabases();
    QCoro::Task<WipedBytes> _entropyFromPassword(QString password);
    QCoro::Task<void> _deriveAndSetKeysFromEntropy(WipedBytes entropy);
    QCoro::Task<void> _initializeDatabases();
    QCoro::Task<bool> removeDataFolder();
    /// The features stop what runs on the unlocked vault (sync, the title cache).
    void stopFeatures();
    const VaultFeatureSteps& featureSteps() const;
    void setKeys(std::shared_ptr<SecureKey> masterKey, std::shared_ptr<Ed25519KeyPair> keyPair);
    void disposeKeys();
    void invalidateAfterLock();

    std::shared_ptr<CryptoService> crypto() const;
    std::shared_ptr<SeedKeyService> seedKeys() const;
    std::shared_ptr<Bip39Service> bip39() const;
    std::shared_ptr<SecureStorageService> secureStorage() const;
    const VaultEnvironment& environment() const;
    /// Throws StateError once the container is gone (a flow that outlived it).
    ProviderContainer& container() const;

    QPointer<ProviderContainer> m_container;
    std::shared_ptr<SecureKey> m_masterKey;
    std::shared_ptr<Ed25519KeyPair> m_authKeyPair;
    bool m_pinEnabled = false;
    SetupWizardState m_wizard;
    // Counts every change of the held keys (unlock, lock, reset).
    std::uint64_t m_generation = 0;
};

/// The one vault controller of the process; never replaced, not even by a reset.
extern const ProviderKey<std::shared_ptr<AppBootstrap>> appBootstrapProvider;

} // namespace varnel
