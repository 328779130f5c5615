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
class QTcpSocket;

namespace varnel::test {

/// One request as the test account server received it.
struct RecordedRequest {
    QString method;
    /// The path as it travelled, percent-encoding kept.
    QString path;
    QString query;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;

    /// The value of a header (case-insensitive name), or none.
    std::optional<QByteArray> header(QByteArrayView name) const;
    /// The body parsed as JSON (discarded when it is not JSON).
    nlohmann::ordered_json json() const;
};

/// A body made as the connection takes it, never held whole: its size and its pieces in order,
/// an empty piece after the last.
struct StreamedBody {
    qint64 size = 0;
    std::function<QByteArray()> next;
};

/// What the server answers.
struct ServerResponse {
    int status = 200;
    QByteArray contentType = QByteArrayLiteral("application/json");
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers;
    /// When set, the body instead of `body`. A pull is answered so: its blobs are encoded as
    /// they go out.
    std::shared_ptr<StreamedBody> streamed;

    /// The body, made whole when it is streamed.
    QByteArray wholeBody() const;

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
    qint64 registeredAt = 0;
    std::optional<qint64> revokedAt;
};

/// A stored note, folder or image: its bytes and the stamp of its last change.
struct ServerItem {
    QByteArray blob;
    qint64 serverUpdatedAt = 0;
};

/// One account as the server keeps it. Every change is stamped with the account's own
/// monotonic clock (`stamp`), so that stamps never repeat and pulls never miss a change.
struct ServerAccount {
    QString userId;
    QByteArray authPublicKey;
    QString seedWrappedMasterKey;
    /// In registration order.
    std::vector<ServerDevice> devices;
    std::map<QString, ServerItem> notes;
    std::map<QString, ServerItem> folders;
    std::map<QString, ServerItem> images;
    /// Id to the server stamp of the deletion.
    std::map<QString, qint64> noteTombstones;
    std::map<QString, qint64> folderTombstones;
    std::map<QString, qint64> imageTombstones;
    /// Share objects exactly as GET "/shares" lists them, and each share's uploaded blob.
    std::vector<nlohmann::ordered_json> shares;
    std::map<QString, QByteArray> shareBlobs;
    qint64 lastStamp = 0;
    /// A pushed note or folder whose id was deleted is refused as a conflict with an empty blob
    /// at the deletion's stamp, as strict account servers answer, instead of being stored anew.
    bool refusesDeletedIds = false;

    ServerDevice* device(const QString& deviceId);
    nlohmann::ordered_json* share(const QString& shareId);
    /// max(now, last stamp + 1), remembered as the last stamp.
    qint64 stamp(qint64 nowMs);
};

/// What a route handler sees: the request, the path's captured groups (percent-decoded) and,
/// on bearer routes, the account and device the token belongs to.
struct RouteContext {
    const RecordedRequest& request;
    QStringList captures;
    ServerAccount* account = nullptr;
    QString deviceId;
};

/// A loopback account server for tests and for runs by hand: listens on 127.0.0.1 on a free
/// port and speaks the whole account protocol: device registration in both forms, challenge and
/// login with real Ed25519 checks against the account's key, the device list with renaming and
/// revocation, push and pull with conflict detection, notes, folders, images and shares. It
/// records every request. Tests seed accounts, make endpoints fail and add routes of their own.
/// It stops answering after `maxRequests` requests, and stops listening after `lifetime` when
/// one is given (a run by hand; a test's server goes with its test).
class TestAccountServer : public QObject
{
    Q_OBJECT
public:
    struct Limits {
        int maxRequests = 1000;
        std::optional<std::chrono::milliseconds> lifetime;
        /// How far a signed timestamp may be from the server's clock.
        std::chrono::seconds timestampWindow{300};
        /// How long a challenge may be answered.
        std::chrono::seconds challengeLifetime{300};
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
    /// Stores an image file as an upload would, stamped now.
    void addImage(const QString& userId, const QString& imageId, const QByteArray& bytes);
    void addShare(const QString& userId, nlohmann::ordered_json share);
    /// Adds `by` to the view count of the share with this id, in whichever account holds it.
    void bumpViewCount(const QString& shareId, int by = 1);
    /// The server's clock in milliseconds since the epoch (defaults to the system clock).
    void setClock(std::function<qint64()> nowMs) { m_nowMs = std::move(nowMs); }
    qint64 nowMs() const { return m_nowMs(); }

    // Failures and odd answers.
    /// The next `times` requests to method + path get this answer instead of the route's.
    void respondNext(const QString& method, const QString& path, ServerResponse response,
                     int times = 1);
    /// Shorthand: answer with the status and the body as plain text.
    void failNext(const QString& method, const QString& path, int status, QByteArray body = {},
                  int times = 1);
    /// The next request to method + path gets no answer at all (for time-out tests).
    void stallNext(const QString& method, const QString& path);
    /// The next request to method + path is carried out (stored) as usual, but its answer is
    /// never sent: an answer lost on its way back.
    void dropNextAnswer(const QString& method, const QString& path);
    /// The next request to method + path is carried out as usual, but its answer waits until
    /// `releaseHeld` (for what happens while a request is on its way).
    void holdNext(const QString& method, const QString& path);
    /// Sends the answers `holdNext` kept back, and the rest of those `holdNextAfter` stopped.
    void releaseHeld();
    /// The next request to method + path gets its status line, its headers and the first byte
    /// of its body only; each `drip` sends one more byte.
    void dripNext(const QString& method, const QString& path);
    /// Sends one more byte of each answer begun by `dripNext`; false when none is left.
    bool drip();
    /// The next request to method + path is answered with its status line, its headers (the
    /// whole length included) and the first `bytes` bytes of its body, and then the connection
    /// is closed: an answer cut on its way.
    void cutNextAfter(const QString& method, const QString& path, qint64 bytes);
    /// The same, but the rest waits until `releaseHeld`.
    void holdNextAfter(const QString& method, const QString& path, qint64 bytes);
    /// Whether an answer begun by `holdNextAfter` has reached its hold.
    bool isHolding() const;
    /// What the login of a revoked device is answered (403 {"error":"Device revoked"} unless
    /// set).
    void setRevokedLoginAnswer(std::optional<ServerResponse> response)
    {
        m_revokedLogin = std::move(response);
    }
    /// The next share upload is stored and answered under this id instead of the one sent.
    void answerNextShareWithId(const QString& shareId) { m_nextShareId = shareId; }

    // The request log.
    const std::vector<RecordedRequest>& requests() const { return m_requests; }
    std::vector<RecordedRequest> requestsTo(const QString& method, const QString& path) const;
    void clearRequests() { m_requests.clear(); }
    /// Whether requests are kept in the log (on by default).
    void setRecording(bool recording) { m_recording = recording; }

Q_SIGNALS:
    /// When a request has arrived, before it is carried out.
    void received(const QString& method, const QString& path);
    /// After each answer; carries no header or body, so it may be printed.
    void answered(const QString& method, const QString& path, int status);
    /// A share upload was stored (the share id is always a valid one).
    void shareUploaded(const QString& shareId, const QByteArray& blob);
    /// The request limit or the lifetime ran out; the server answers nothing useful any more.
    void exhausted();

private:
    struct Route {
        QString method;
        QRegularExpression pattern;
        bool bearer;
        Handler handler;
    };
    enum class Treatment { answer, stall, dropAnswer, drip, hold, cutPart, holdPart };
    struct Override {
        QString method;
        QString path;
        std::optional<ServerResponse> response; // the answer of Treatment::answer
        int remaining;
        Treatment treatment = Treatment::answer;
        /// Where Treatment::cutPart and Treatment::holdPart stop the body.
        qint64 bytes = 0;
    };
    /// An answer whose body goes out as the connection takes it.
    struct Streaming;
    struct Dripping {
        std::unique_ptr<QHttpServerResponder> responder;
        QByteArray rest;
    };
    struct Held {
        std::unique_ptr<QHttpServerResponder> responder;
        ServerResponse response;
        QString method;
        QString path;
    };
    void send(QHttpServerResponder& responder, const ServerResponse& response,
              const QString& method, const QString& path);
    struct TokenOwner {
        QString userId;
        QString deviceId;
    };
    struct PendingChallenge {
        QString userId;
        QString challenge;
        qint64 issuedAt = 0;
    };

    void handle(const QHttpServerRequest& request, QHttpServerResponder&& responder);
    /// Writes the status line and the headers, then the body as the connection takes it.
    void stream(QHttpServerResponder&& responder, const ServerResponse& response,
                std::optional<qint64> stopAt, bool cut);
    void pump(Streaming& streaming);
    ServerResponse dispatch(const RecordedRequest& request);
    void installProtocolRoutes();
    void reportExhausted();
    ServerResponse registerDevice(RouteContext& context);
    ServerResponse challenge(RouteContext& context);
    ServerResponse login(RouteContext& context);
    ServerResponse renameDevice(RouteContext& context);
    ServerResponse listDevices(RouteContext& context);
    ServerResponse revokeDevice(RouteContext& context);
    ServerResponse push(RouteContext& context);
    ServerResponse pull(RouteContext& context);
    ServerResponse uploadImage(RouteContext& context);
    ServerResponse uploadShare(RouteContext& context);
    ServerResponse revokeShare(RouteContext& context);
    bool timestampAcceptable(qint64 timestamp) const;

    Limits m_limits;
    std::unique_ptr<QHttpServer> m_server;
    quint16 m_port = 0;
    std::vector<Route> m_routes;
    std::vector<Override> m_overrides;
    std::vector<std::unique_ptr<QHttpServerResponder>> m_stalled;
    std::vector<Dripping> m_dripping;
    std::vector<std::unique_ptr<Streaming>> m_streaming;
    std::vector<Held> m_held;
    std::optional<ServerResponse> m_revokedLogin;
    std::vector<RecordedRequest> m_requests;
    bool m_recording = true;
    std::map<QString, ServerAccount> m_accounts;
    QHash<QString, TokenOwner> m_tokens;
    QHash<QString, PendingChallenge> m_challenges;
    std::optional<QString> m_nextShareId;
    std::function<qint64()> m_nowMs;
    int m_handled = 0;
    bool m_exhausted = false;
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
