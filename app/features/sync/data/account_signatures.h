#pragma once

#include "core/crypto/secure_key.h"

#include <QByteArray>
#include <QString>

namespace varnel {

/// The signed login message: user id, device id, the challenge bytes, the decimal seconds.
QByteArray loginMessage(const QString& userId, const QString& deviceId, const QByteArray& challenge,
                        qint64 seconds);
/// The signed message of a device joining an account: user id, device id, the device public
/// key's Base64 text, the decimal seconds.
QByteArray registrationMessage(const QString& userId, const QString& deviceId,
                               const QString& devicePubKeyBase64, qint64 seconds);
/// Standard Base64 of the detached Ed25519 signature of `message` under the 64-byte secret key.
[[nodiscard]] QString signDetachedBase64(const SecureKey& secretKey, const QByteArray& message);

} // namespace varnel
