#pragma once

#include "core/providers/provider_container.h"
#include "core/storage/secure_storage_backend.h"
#include "core/utils/serial_queue.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace varnel {

/// Typed access to the application's entries in the secure store. Every store operation runs
/// strictly one after another in the order requested, across all callers; a failure reaches
/// only the caller whose operation failed. Bytes are stored as standard Base64, integers as
/// decimal text, booleans as "true"/"false".
///
/// Held by a shared pointer (as the process's one service is), an operation keeps the service
/// alive until it ends, so a store answer arriving after the last owner let go resumes nothing
/// freed.
class SecureStorageService : public std::enable_shared_from_this<SecureStorageService>
{
public:
    static const QString isSetupKey;
    static const QString masterSaltKey;
    static const QString passwordWrappedEntropyKey;
    static const QString seedWrappedMasterKeyKey;
    static const QString userIdKey;
    static const QString pinSaltKey;
    static const QString pinDeviceSecretKey;
    static const QString pinWrappedEntropyKey;
    static const QString pinAttemptsRemainingKey;
    static const QString pinLengthKey;
    static const QString jwtKey;
    static const QString deviceIdKey;
    static const QString devicePubKeyKey;
    static const QString deviceNameKey;
    static const QString syncEnabledKey;
    static const QString lastSyncAtKey;
    static const QString lastSyncWallTimeKey;

    /// Every entry name the application writes; nothing else is ever stored under "varnel_".
    static const QStringList& knownKeys();

    explicit SecureStorageService(std::shared_ptr<SecureStorageBackend> backend);

    QCoro::Task<void> markSetup();
    /// True only when "varnel_is_setup" holds exactly "true".
    QCoro::Task<bool> isSetup();

    QCoro::Task<void> storeSalt(QByteArray salt);
    QCoro::Task<std::optional<QByteArray>> getSalt();
    QCoro::Task<void> storePasswordWrappedEntropy(QByteArray wrapped);
    QCoro::Task<std::optional<QByteArray>> getPasswordWrappedEntropy();
    QCoro::Task<void> storeSeedWrappedMasterKey(QByteArray wrapped);
    QCoro::Task<std::optional<QByteArray>> getSeedWrappedMasterKey();
    QCoro::Task<void> storeUserId(QString userId);
    QCoro::Task<std::optional<QString>> getUserId();

    /// Writes salt, device secret, wrapped entropy, attempts "5" and length, in that order.
    QCoro::Task<void> storePin(QByteArray pinSalt, QByteArray deviceSecret,
                               QByteArray pinWrappedEntropy, int pinLength);
    /// Whether "varnel_pin_wrapped_entropy" exists (whatever it holds).
    QCoro::Task<bool> hasPin();
    QCoro::Task<std::optional<QByteArray>> getPinSalt();
    QCoro::Task<std::optional<QByteArray>> getPinDeviceSecret();
    QCoro::Task<std::optional<QByteArray>> getPinWrappedEntropy();
    /// 0 when absent; a FormatException when not a decimal integer.
    QCoro::Task<int> getPinAttemptsRemaining();
    QCoro::Task<void> setPinAttemptsRemaining(int attempts);
    /// None when absent or not a number.
    QCoro::Task<std::optional<int>> getPinLength();
    /// Deletes the five PIN entries in the order `storePin` writes them.
    QCoro::Task<void> clearPin();

    QCoro::Task<void> storeJwt(QString token);
    QCoro::Task<std::optional<QString>> getJwt();
    QCoro::Task<void> clearJwt();
    QCoro::Task<void> storeDeviceId(QString deviceId);
    QCoro::Task<std::optional<QString>> getDeviceId();
    /// The key arrives already Base64-encoded.
    QCoro::Task<void> storeDevicePubKey(QString publicKeyBase64);
    QCoro::Task<void> storeDeviceName(QString name);
    QCoro::Task<std::optional<QString>> getDeviceName();
    QCoro::Task<void> setSyncEnabled(bool enabled);
    QCoro::Task<bool> isSyncEnabled();
    QCoro::Task<void> setLastSyncCursor(qint64 cursor);
    QCoro::Task<qint64> getLastSyncCursor();
    QCoro::Task<void> setLastSyncWallTime(qint64 ms);
    QCoro::Task<qint64> getLastSyncWallTime();
    /// Removes what sync learnt of the vault: the switch, the token, the pull cursor and the last
    /// sync time, which then read as off, none, 0 and 0. The device's identity stays.
    QCoro::Task<void> clearSyncState();

    /// Removes every entry of the application (vault reset).
    QCoro::Task<void> clearAll();

private:
    /// The owner to hold across a wait; none for a service that no shared pointer holds.
    std::shared_ptr<SecureStorageService> keepAlive() { return weak_from_this().lock(); }

    QCoro::Task<std::optional<QString>> _read(QString key);
    QCoro::Task<void> _write(QString key, QString value);
    QCoro::Task<void> _delete(QString key);
    QCoro::Task<void> _deleteAll();

    QCoro::Task<void> writeBytes(QString key, QByteArray bytes);
    QCoro::Task<std::optional<QByteArray>> readBytes(QString key);
    QCoro::Task<qint64> readCounter(QString key);
    QCoro::Task<bool> readFlag(QString key);

    std::shared_ptr<SecureStorageBackend> m_backend;
    SerialQueue m_pending;
};

/// The one secure-store service of the process, on the platform's keychain.
extern const ProviderKey<std::shared_ptr<SecureStorageService>> secureStorageServiceProvider;

} // namespace varnel
