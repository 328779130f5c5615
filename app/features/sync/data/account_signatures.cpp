/*
 * Composes the byte messages a device signs for its account and runs the login built on one of
 * them. The two builders produce the bytes and signDetachedBase64 turns them into a signature
 * text. runLoginExchange awaits a challenge, signs it and awaits the token; joinRegistration makes
 * no request and hands its signed extras back to the caller.
 */
#include "features/sync/data/account_signatures.h"

#include "core/utils/exceptions.h"
#include "core/utils/text_codec.h"

#include <sodium.h>

namespace varnel {

QByteArray buildLoginMessage(const QString& userId, const QString& deviceId,
                             const QByteArray& challenge, qint64 seconds)
{
    // The challenge goes in as raw bytes, unlike the key's Base64 text in the join message;
    // seconds 1700000000 add the ten ASCII digits "1700000000".
    return userId.toUtf8() + deviceId.toUtf8() + challenge + QByteArray::number(seconds);
}

QByteArray buildJoinMessage(const QString& userId, const QString& deviceId,
                            const QString& devicePubKeyBase64, qint64 seconds)
{
    return userId.toUtf8() + deviceId.toUtf8() + devicePubKeyBase64.toUtf8() +
           QByteArray::number(seconds);
}

QString signDetachedBase64(const SecureKey& secretKey, const QByteArray& message)
{
    const auto secret = secretKey.read();
    // The size must be checked first: crypto_sign_detached takes a bare pointer and reads the full
    // key length from it.
    if (secret.size() != crypto_sign_SECRETKEYBYTES) {
        throw StateError(QStringLiteral("Invalid signing key"));
    }
    QByteArray signature(crypto_sign_BYTES, '\0');
    crypto_sign_detached(reinterpret_cast<unsigned char*>(signature.data()), nullptr,
                         reinterpret_cast<const unsigned char*>(message.constData()),
                         static_cast<unsigned long long>(message.size()), secret.data());
    return QString::fromLatin1(signature.toBase64());
}

// The arguments come by value, so the coroutine's frame keeps them alive across both suspensions.
QCoro::Task<QString> runLoginExchange(std::shared_ptr<SyncApiClient> client, QString userId,
                                      QString deviceId, std::shared_ptr<Ed25519KeyPair> accountKey,
                                      std::function<qint64()> nowSeconds)
{
    auto asking = client->getChallenge(userId);
    const ChallengeResponse challenge = co_await std::move(asking);
    // The server checks the timestamp against its own clock: read ours as late as possible.
    const qint64 seconds = nowSeconds();
    // The signature covers the decoded challenge, while login sends the Base64 text as received,
    // with the same seconds that were signed.
    const QString signature = signDetachedBase64(
        accountKey->secretKey,
        buildLoginMessage(userId, deviceId, decodeBase64Strict(challenge.challenge), seconds));
    auto loggingIn = client->login(userId, deviceId, seconds, challenge.challengeId,
                                   challenge.challenge, signature);
    const QString token = co_await std::move(loggingIn);
    co_return token;
}

DeviceRegistrationExtras joinRegistration(const QString& userId, const QString& deviceId,
                                          const QString& devicePubKeyBase64,
                                          const SecureKey& accountSecretKey, qint64 seconds)
{
    DeviceRegistrationExtras extras;
    extras.signature = signDetachedBase64(
        accountSecretKey, buildJoinMessage(userId, deviceId, devicePubKeyBase64, seconds));
    extras.timestamp = seconds;
    return extras;
}

} // namespace varnel
