#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class QHttpServer;
class QHttpServerRequest;
class QHttpServerResponder;

namespace varnel::test {

/// One request as the test account server received it.
struct RecordedRequest {
    QString method;
    QString path;
    QString query;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;

    /// The value of a header (case-insensitive name), or none.
    std::optional<QByteArray> header(QByteArrayView name) const;
    /// The body parsed as JSON (discarded when it is not JSON).
    nlohmann::ordered_json json() const;
};

/// What the server answers.
struct ServerResponse {
    int status = 200;
    QByteArray contentType = QByteArrayLiteral("application/json");
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers;

    static ServerResponse json(int status, const nlohmann::ordered_json& body);
    /// {"error": message} with the given status.
    static ServerResponse error(int status, const QString& message);
    static ServerResponse bytes(QByteArray body,
                                QByteArray contentType = "application/octet-stream");
};

struct ServerDevice {
    QString deviceId;
    QString deviceName;
    QString devicePubKey;
};

/// One account as the server keeps it.
struct ServerAccount {
    QString userId;
    QByteArray authPublicKey;
    QString seedWrappedMasterKey;
    std::map<QString, ServerDevice> devices;
    std::map<QString, QByteArray> images;
    /// Share objects exactly as GET "/shares" lists them.
    std::vector<nlohmann::ordered_json> shares;
};

/// What a route handler sees: the request, the path's captured groups and, on bearer routes,
/// the account and device the token belongs to.
struct RouteContext {
    const RecordedRequest& request;
    QStringList captures;
    ServerAccount* account = nullptr;
    QString deviceId;
};

/// A loopback account server for tests: listens on 127.0.0.1 on a free port, speaks the
/// account protocol (device registration in both forms, challenge and login with real Ed25519
/// checks against the account's key, the wrapped master key, shares and image downloads) and
/// records every request. Tests seed accounts, make endpoints fail and add routes of their own.
/// It stops answering after `maxRequests` requests and stops listening after `lifetime`.
class TestAccountServer : public QObject
{
    Q_OBJECT
public:
    struct Limits {
        int maxRequests = 1000;
        std::chrono::milliseconds lifetime{120000};
        /// How far a signed timestamp may be from the server's clock.
        std::chrono::seconds timestampWindow{300};
    };
    using Handler = std::function<ServerResponse(RouteContext&)>;

    explicit TestAccountServer(Limits limits);
    TestAccountServer();
    ~TestAccountServer() override;

    /// "http://127.0.0.1:<port>".
    QString baseUrl() const;
    quint16 port() const { return m_port; }

    /// Adds a route (later routes of the same method and path win). `pathPattern` must match
    /// the whole path; its groups become `RouteContext::captures`. Bearer routes answer 401
    /// without a valid token before the handler runs.
    void addRoute(const QString& method, const QString& pathPattern, bool bearer, Handler handler);

    // Accounts, tokens and stored data.
    ServerAccount& createAccount(const QString& userId, const QByteArray& authPublicKey,
                                 const QString& seedWrappedMasterKey);
    ServerAccount* account(const QString& userId);
    /// A valid token for the account without a login.
    QString issueToken(const QString& userId, const QString& deviceId);
    /// Every token issued so far is refused from now on (401).
    void revokeTokens();
    void addImage(const QString& userId, const QString& imageId, const QByteArray& bytes);
    void addShare(const QString& userId, nlohmann::ordered_json share);
    /// The server's clock in Unix seconds (defaults to the system clock).
    void setClock(std::function<qint64()> nowSeconds) { m_nowSeconds = std::move(nowSeconds); }

    // Failures and odd answers.
    /// The next `times` requests to method + path get this answer instead of the route's.
    void respondNext(const QString& method, const QString& path, ServerResponse response,
                     int times = 1);
    /// Shorthand: answer with the status and the body as plain text.
    void failNext(const QString& method, const QString& path, int status, QByteArray body = {},
                  int times = 1);
    /// The next request to method + path gets no answer at all (for time-out tests).
    void stallNext(const QString& method, const QString& path);

    // The request log.
    const std::vector<RecordedRequest>& requests() const { return m_requests; }
    std::vector<RecordedRequest> requestsTo(const QString& method, const QString& path) const;
    void clearRequests() { m_requests.clear(); }

private:
    struct Route {
        QString method;
        QRegularExpression pattern;
        bool bearer;
        Handler handler;
    };
    struct Override {
        QString method;
        QString path;
        std::optional<ServerResponse> response; // none: stall
        int remaining;
    };
    struct TokenOwner {
        QString userId;
        QString deviceId;
    };
    struct PendingChallenge {
        QString userId;
        QString challenge;
    };

    void handle(const QHttpServerRequest& request, QHttpServerResponder&& responder);
    ServerResponse dispatch(const RecordedRequest& request);
    void installProtocolRoutes();
    ServerResponse registerDevice(RouteContext& context);
    ServerResponse challenge(RouteContext& context);
    ServerResponse login(RouteContext& context);
    bool timestampAcceptable(qint64 timestamp) const;

    Limits m_limits;
    std::unique_ptr<QHttpServer> m_server;
    quint16 m_port = 0;
    std::vector<Route> m_routes;
    std::vector<Override> m_overrides;
    std::vector<std::unique_ptr<QHttpServerResponder>> m_stalled;
    std::vector<RecordedRequest> m_requests;
    std::map<QString, ServerAccount> m_accounts;
    QHash<QString, TokenOwner> m_tokens;
    QHash<QString, PendingChallenge> m_challenges;
    std::function<qint64()> m_nowSeconds;
    int m_handled = 0;
};

/// A throwaway Ed25519 key pair for signing logins and registrations in tests.
struct TestSigningKey {
    QByteArray publicKey;
    QByteArray secretKey;

    static TestSigningKey generate();
    /// Detached signature, 64 bytes.
    QByteArray sign(const QByteArray& message) const;
    QString publicKeyBase64() const { return QString::fromLatin1(publicKey.toBase64()); }
};

/// Ed25519 detached-signature check (libsodium).
bool verifyEd25519(const QByteArray& message, const QByteArray& signature,
                   const QByteArray& publicKey);

} // namespace varnel::test
