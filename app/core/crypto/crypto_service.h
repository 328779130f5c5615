#pragma once

#include "core/crypto/secure_key.h"
#include "core/crypto/sodium_library.h"
#include "core/crypto/wiped_bytes.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QThreadPool>

#include <qcoro/qcorotask.h>

#include <memory>

namespace varnel {

/// The one gateway to libsodium for password keys, authenticated encryption, random material,
/// the device-bound PIN key and the share-password forms. Holds no keys: callers own them.
/// Blobs are nonce (24) ‖ ciphertext ‖ tag (16).
class CryptoService
{
public:
    explicit CryptoService(SodiumLibrary sodium);
    ~CryptoService();

    /// Argon2id over the UTF-8 password and the 16-byte salt. Runs on a worker thread and
    /// resumes on the caller's thread.
    [[nodiscard]] QCoro::Task<SecureKey> deriveKey(QString password, QByteArray salt) const;
    /// The same derivation on the calling thread.
    [[nodiscard]] SecureKey deriveKeySync(const QString& password, QByteArrayView salt) const;

    QByteArray generateSalt() const;
    QByteArray generateNonce() const;
    SecureKey generateRandomKey() const;
    QByteArray generateRandomBytes(int count) const;
    /// Random bytes kept out of shared Qt containers (entropy, device secrets).
    WipedBytes generateRandomSecret(std::size_t count) const;

    [[nodiscard]] QCoro::Task<QByteArray> encryptWithAad(QByteArray plaintext, const SecureKey& key,
                                                         QByteArray aad) const;
    [[nodiscard]] QCoro::Task<QByteArray> decryptWithAad(QByteArray blob, const SecureKey& key,
                                                         QByteArray aad) const;
    [[nodiscard]] QCoro::Task<QByteArray> encrypt(QByteArray plaintext, const SecureKey& key) const;
    [[nodiscard]] QCoro::Task<QByteArray> decrypt(QByteArray blob, const SecureKey& key) const;

    // Synchronous forms of the four above, for callers that are not coroutines.
    [[nodiscard]] QByteArray encryptWithAadSync(QByteArrayView plaintext, const SecureKey& key,
                                                QByteArrayView aad) const;
    [[nodiscard]] QByteArray decryptWithAadSync(QByteArrayView blob, const SecureKey& key,
                                                QByteArrayView aad) const;
    /// The same with key bytes already read, for batches that would otherwise read the guarded
    /// key (two page-protection changes) once per blob, and for work off the interface thread.
    [[nodiscard]] QByteArray encryptWithAadSync(QByteArrayView plaintext,
                                                const WipedBytes& keyBytes,
                                                QByteArrayView aad) const;
    [[nodiscard]] QByteArray decryptWithAadSync(QByteArrayView blob, const WipedBytes& keyBytes,
                                                QByteArrayView aad) const;
    /// Decrypts straight into wiped memory, for plaintexts that are themselves key material.
    [[nodiscard]] WipedBytes decryptSecretWithAad(QByteArrayView blob, const SecureKey& key,
                                                  QByteArrayView aad) const;

    /// Keyed BLAKE2b of the PIN key's bytes under the device secret.
    [[nodiscard]] SecureKey deriveDeviceBoundKey(const SecureKey& pinKey,
                                                 const WipedBytes& deviceSecret) const;
    /// Plain BLAKE2b (16 bytes) of the share-salt prefix followed by the share id.
    QByteArray deriveShareKdfSalt(const QString& shareId) const;

    [[nodiscard]] QCoro::Task<QString> encryptSharePassword(const SecureKey& key,
                                                            QString password) const;
    [[nodiscard]] QCoro::Task<QString> decryptSharePassword(const SecureKey& key,
                                                            QString encrypted) const;

private:
    SodiumLibrary m_sodium;
    // Argon2id fills 64 MiB per run; one worker keeps two unlocks from doubling that.
    std::unique_ptr<QThreadPool> m_kdfPool;
};

extern const ProviderKey<std::shared_ptr<CryptoService>> cryptoServiceProvider;

} // namespace varnel
