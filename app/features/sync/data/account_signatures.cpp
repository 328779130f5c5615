#include "features/sync/data/account_signatures.h"

#include "core/utils/exceptions.h"

#include <sodium.h>

namespace varnel {

QByteArray loginMessage(const QString& userId, const QString& deviceId, const QByteArray& challenge,
                        qint64 seconds)
{
    return userId.toUtf8() + deviceId.toUtf8() + challenge + QByteArray::number(seconds);
}

QByteArray registrationMessage(const QString& userId, const QString& deviceId,
                               const QString& devicePubKeyBase64, qint64 seconds)
{
    return userId.toUtf8() + deviceId.toUtf8() + devicePubKeyBase64.toUtf8() +
           QByteArray::number(seconds);
}

QString signDetachedBase64(const SecureKey& secretKey, const QByteArray& message)
{
    const auto secret = secretKey.read();
    if (secret.size() != crypto_sign_SECRETKEYBYTES) {
        throw StateError(QStringLiteral("Invalid signing key"));
    }
    QByteArray signature(crypto_sign_BYTES, '\0');
    crypto_sign_detached(reinterpret_cast<unsigned char*>(signature.data()), nullptr,
                         reinterpret_cast<const unsigned char*>(message.constData()),
                         static_cast<unsigned long long>(message.size()), secret.data());
    return QString::fromLatin1(signature.toBase64());
}

} // namespace varnel
