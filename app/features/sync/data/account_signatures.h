#pragma once

#include "core/crypto/secure_key.h"
#include "features/sync/data/sync_api_client.h"

#include <QByteArray>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

namespace varnel {

// The two signed messages of the account protocol, and the exchanges that send them. Both are
// raw concatenations without separators, signed detached with the account's Ed25519 key.

/// The login message: user id, device id, the challenge bytes, the decimal Unix seconds.
[[nodiscard]] QByteArray buildLoginMessage(const QString& userId, const QString& deviceId,
                                           const QByteArray& challenge, qint64 seconds);
/// The message of a device joining an account: user id, device id, the device public key's
/// Base64 text, the decimal Unix seconds.
[[nodiscard]] QByteArray buildJoinMessage(const QString& userId, const QString& deviceId,
                                          const QString& devicePubKeyBase64, qint64 seconds);
/// Standard Base64 of the detached Ed25519 signature of `message` under the 64-byte secret key.
[[nodiscard]] QString signDetachedBase64(const SecureKey& secretKey, const QByteArray& message);

/// The login exchange: asks for a challenge, reads `nowSeconds` only once it has arrived, signs
/// the login message with the account key and logs in. Gives the token; storing it is the
/// caller's business.
[[nodiscard]] QCoro::Task<QString> runLoginExchange(std::shared_ptr<SyncApiClient> client,
                                                    QString userId, QString deviceId,
                                                    std::shared_ptr<Ed25519KeyPair> accountKey,
                                                    std::function<qint64()> nowSeconds);

/// The registration extras of a device joining an existing account: the signed join message
/// and its timestamp (no account key, no wrapped master key).
[[nodiscard]] DeviceRegistrationExtras
joinRegistration(const QString& userId, const QString& deviceId, const QString& devicePubKeyBase64,
                 const SecureKey& accountSecretKey, qint64 seconds);

} // namespace varnel
