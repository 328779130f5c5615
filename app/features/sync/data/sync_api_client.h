#pragma once

#include "features/sync/data/challenge_response.h"
#include "features/sync/data/shared_note_info.h"

#include <QByteArray>
#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

class QNetworkAccessManager;

namespace varnel {

/// What a device registration sends beyond its identity. A first device sends `authPubKey` and
/// `seedWrappedMasterKey`; a device joining an existing account sends `signature` and
/// `timestamp` (whole Unix seconds). Each field given is sent; the others are left out.
struct DeviceRegistrationExtras {
    std::optional<QString> authPubKey;
    std::optional<QString> seedWrappedMasterKey;
    std::optional<QString> signature;
    std::optional<qint64> timestamp;
};

/// The one client of the account server: JSON over HTTPS (plain http only to a loopback
/// address), holding the base address and the bearer token in memory. It never retries and
/// caches nothing. Runs on the interface thread.
///
/// Failures: an HTTP answer outside success raises SyncApiException ("<operation> failed:
/// <status> <body>"); a request that got no HTTP answer raises SyncNetworkException (see its
/// isConnectionLevel()); a response of the wrong shape raises FormatException; a bearer
/// operation without a token raises StateError before anything is sent.
class SyncApiClient
{
public:
    SyncApiClient();
    ~SyncApiClient();
    SyncApiClient(const SyncApiClient&) = delete;
    SyncApiClient& operator=(const SyncApiClient&) = delete;

    /// The server's base address; request paths are appended to it. Trailing slashes are
    /// dropped. Empty until a user of the client sets it.
    const QString& baseUrl() const { return m_baseUrl; }
    void setBaseUrl(const QString& baseUrl);

    const std::optional<QString>& jwt() const { return m_jwt; }
    void setJwt(std::optional<QString> jwt) { m_jwt = std::move(jwt); }

    /// Aborts a request that transfers nothing for this long (a connection-level failure).
    /// Zero, the default, sets no limit.
    void setTransferTimeout(std::chrono::milliseconds timeout) { m_transferTimeout = timeout; }
    std::chrono::milliseconds transferTimeout() const { return m_transferTimeout; }

    /// POST "/devices/register"; succeeds on 200 or 201 only, and its failure carries no
    /// status code (a 409 is recognised by its text).
    [[nodiscard]] QCoro::Task<void> registerDevice(QString userId, QString deviceId,
                                                   QString devicePubKey, QString deviceName,
                                                   DeviceRegistrationExtras extras = {});
    /// POST "/auth/challenge".
    [[nodiscard]] QCoro::Task<ChallengeResponse> getChallenge(QString userId);
    /// POST "/auth/login"; gives the token, which the caller stores with setJwt.
    [[nodiscard]] QCoro::Task<QString> login(QString userId, QString deviceId, qint64 timestamp,
                                             QString challengeId, QString challenge,
                                             QString signature);
    /// GET "/account/key" (bearer); the seed-wrapped master key as Base64 text.
    [[nodiscard]] QCoro::Task<QString> fetchSeedWrappedMasterKey();
    /// GET "/shares" (bearer); revoked shares are included.
    [[nodiscard]] QCoro::Task<std::vector<SharedNoteInfo>> listShares();
    /// GET "/sync/images/<imageId>" (bearer); the stored image file, bytes unchanged.
    [[nodiscard]] QCoro::Task<QByteArray> downloadImage(QString imageId);

private:
    struct Response {
        int status = 0;
        QByteArray body;
        /// The body as text, decoded by the response's content type.
        QString text;
    };

    QCoro::Task<Response> send(QByteArray verb, QString path, std::optional<QByteArray> jsonBody,
                               bool authenticated, QString operation);
    static void checkStatus(const Response& response, const QString& operation);

    std::unique_ptr<QNetworkAccessManager> m_network;
    QString m_baseUrl;
    std::optional<QString> m_jwt;
    std::chrono::milliseconds m_transferTimeout{0};
};

} // namespace varnel
