#include "test_account_server.h"

#include <QDateTime>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QTcpServer>
#include <QTimer>
#include <QUuid>

#include <sodium.h>

#include <stdexcept>

namespace varnel::test {

namespace {

using Json = nlohmann::ordered_json;

QString methodName(QHttpServerRequest::Method method)
{
    switch (method) {
    case QHttpServerRequest::Method::Get:
        return QStringLiteral("GET");
    case QHttpServerRequest::Method::Put:
        return QStringLiteral("PUT");
    case QHttpServerRequest::Method::Delete:
        return QStringLiteral("DELETE");
    case QHttpServerRequest::Method::Post:
        return QStringLiteral("POST");
    case QHttpServerRequest::Method::Head:
        return QStringLiteral("HEAD");
    case QHttpServerRequest::Method::Options:
        return QStringLiteral("OPTIONS");
    case QHttpServerRequest::Method::Patch:
        return QStringLiteral("PATCH");
    default:
        return QStringLiteral("OTHER");
    }
}

QByteArray randomBytes(std::size_t count)
{
    QByteArray bytes(static_cast<qsizetype>(count), Qt::Uninitialized);
    randombytes_buf(bytes.data(), count);
    return bytes;
}

/// Strict padded standard Base64; none when malformed.
std::optional<QByteArray> fromBase64(const std::string& text)
{
    if (text.size() % 4 != 0) {
        return std::nullopt;
    }
    auto result = QByteArray::fromBase64Encoding(QByteArray::fromStdString(text),
                                                 QByteArray::AbortOnBase64DecodingErrors);
    if (result.decodingStatus != QByteArray::Base64DecodingStatus::Ok) {
        return std::nullopt;
    }
    return result.decoded;
}

bool isText(const Json& body, const char* key)
{
    return body.contains(key) && body[key].is_string();
}

QString text(const Json& body, const char* key)
{
    return QString::fromStdString(body[key].get<std::string>());
}

} // namespace

std::optional<QByteArray> RecordedRequest::header(QByteArrayView name) const
{
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0) {
            return value;
        }
    }
    return std::nullopt;
}

nlohmann::ordered_json RecordedRequest::json() const
{
    return nlohmann::ordered_json::parse(body.toStdString(), nullptr, false);
}

ServerResponse ServerResponse::json(int status, const nlohmann::ordered_json& body)
{
    ServerResponse response;
    response.status = status;
    response.body = QByteArray::fromStdString(body.dump());
    return response;
}

ServerResponse ServerResponse::error(int status, const QString& message)
{
    return json(status, Json{{"error", message.toStdString()}});
}

ServerResponse ServerResponse::bytes(QByteArray body, QByteArray contentType)
{
    ServerResponse response;
    response.body = std::move(body);
    response.contentType = std::move(contentType);
    return response;
}

TestSigningKey TestSigningKey::generate()
{
    if (sodium_init() < 0) {
        throw std::runtime_error("libsodium could not be initialised");
    }
    TestSigningKey key;
    key.publicKey.resize(crypto_sign_PUBLICKEYBYTES);
    key.secretKey.resize(crypto_sign_SECRETKEYBYTES);
    crypto_sign_keypair(reinterpret_cast<unsigned char*>(key.publicKey.data()),
                        reinterpret_cast<unsigned char*>(key.secretKey.data()));
    return key;
}

QByteArray TestSigningKey::sign(const QByteArray& message) const
{
    QByteArray signature(crypto_sign_BYTES, Qt::Uninitialized);
    crypto_sign_detached(reinterpret_cast<unsigned char*>(signature.data()), nullptr,
                         reinterpret_cast<const unsigned char*>(message.constData()),
                         static_cast<unsigned long long>(message.size()),
                         reinterpret_cast<const unsigned char*>(secretKey.constData()));
    return signature;
}

bool verifyEd25519(const QByteArray& message, const QByteArray& signature,
                   const QByteArray& publicKey)
{
    if (signature.size() != crypto_sign_BYTES || publicKey.size() != crypto_sign_PUBLICKEYBYTES) {
        return false;
    }
    return crypto_sign_verify_detached(
               reinterpret_cast<const unsigned char*>(signature.constData()),
               reinterpret_cast<const unsigned char*>(message.constData()),
               static_cast<unsigned long long>(message.size()),
               reinterpret_cast<const unsigned char*>(publicKey.constData())) == 0;
}

TestAccountServer::TestAccountServer() : TestAccountServer(Limits{}) {}

TestAccountServer::TestAccountServer(Limits limits)
    : m_limits(limits), m_server(std::make_unique<QHttpServer>()),
      m_nowSeconds([] { return QDateTime::currentSecsSinceEpoch(); })
{
    if (sodium_init() < 0) {
        throw std::runtime_error("libsodium could not be initialised");
    }
    m_server->setMissingHandler(
        [this](const QHttpServerRequest& request, QHttpServerResponder&& responder) {
            handle(request, std::move(responder));
        });
    m_port = m_server->listen(QHostAddress::LocalHost, 0);
    if (m_port == 0) {
        throw std::runtime_error("the test account server could not listen on 127.0.0.1");
    }
    // A forgotten server must not outlive its test run by much.
    QTimer::singleShot(m_limits.lifetime, this, [this] {
        for (auto* server : m_server->servers()) {
            server->close();
        }
    });
    installProtocolRoutes();
}

TestAccountServer::~TestAccountServer() = default;

QString TestAccountServer::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_port);
}

void TestAccountServer::addRoute(const QString& method, const QString& pathPattern, bool bearer,
                                 Handler handler)
{
    m_routes.push_back(Route{method,
                             QRegularExpression(QRegularExpression::anchoredPattern(pathPattern)),
                             bearer, std::move(handler)});
}

ServerAccount& TestAccountServer::createAccount(const QString& userId,
                                                const QByteArray& authPublicKey,
                                                const QString& seedWrappedMasterKey)
{
    auto& account = m_accounts[userId];
    account.userId = userId;
    account.authPublicKey = authPublicKey;
    account.seedWrappedMasterKey = seedWrappedMasterKey;
    return account;
}

ServerAccount* TestAccountServer::account(const QString& userId)
{
    const auto it = m_accounts.find(userId);
    return it == m_accounts.end() ? nullptr : &it->second;
}

QString TestAccountServer::issueToken(const QString& userId, const QString& deviceId)
{
    const auto token = QString::fromLatin1(randomBytes(24).toHex());
    m_tokens.insert(token, TokenOwner{userId, deviceId});
    return token;
}

void TestAccountServer::revokeTokens()
{
    m_tokens.clear();
}

void TestAccountServer::addImage(const QString& userId, const QString& imageId,
                                 const QByteArray& bytes)
{
    m_accounts.at(userId).images[imageId] = bytes;
}

void TestAccountServer::addShare(const QString& userId, nlohmann::ordered_json share)
{
    m_accounts.at(userId).shares.push_back(std::move(share));
}

void TestAccountServer::respondNext(const QString& method, const QString& path,
                                    ServerResponse response, int times)
{
    m_overrides.push_back(Override{method, path, std::move(response), times});
}

void TestAccountServer::failNext(const QString& method, const QString& path, int status,
                                 QByteArray body, int times)
{
    ServerResponse response;
    response.status = status;
    response.contentType = QByteArrayLiteral("text/plain");
    response.body = std::move(body);
    respondNext(method, path, std::move(response), times);
}

void TestAccountServer::stallNext(const QString& method, const QString& path)
{
    m_overrides.push_back(Override{method, path, std::nullopt, 1});
}

std::vector<RecordedRequest> TestAccountServer::requestsTo(const QString& method,
                                                           const QString& path) const
{
    std::vector<RecordedRequest> result;
    for (const auto& request : m_requests) {
        if (request.method == method && request.path == path) {
            result.push_back(request);
        }
    }
    return result;
}

void TestAccountServer::handle(const QHttpServerRequest& request, QHttpServerResponder&& responder)
{
    RecordedRequest recorded;
    recorded.method = methodName(request.method());
    recorded.path = request.url().path();
    recorded.query = request.url().query();
    recorded.headers = request.headers();
    recorded.body = request.body();

    ServerResponse response;
    if (++m_handled > m_limits.maxRequests) {
        response = ServerResponse::error(503, QStringLiteral("test server request limit reached"));
    } else {
        m_requests.push_back(recorded);
        bool stall = false;
        bool overridden = false;
        for (auto it = m_overrides.begin(); it != m_overrides.end(); ++it) {
            if (it->method == recorded.method && it->path == recorded.path) {
                overridden = true;
                if (it->response) {
                    response = *it->response;
                } else {
                    stall = true;
                }
                if (--it->remaining <= 0) {
                    m_overrides.erase(it);
                }
                break;
            }
        }
        if (stall) {
            m_stalled.push_back(std::make_unique<QHttpServerResponder>(std::move(responder)));
            return;
        }
        if (!overridden) {
            response = dispatch(recorded);
        }
    }

    responder.writeStatusLine(static_cast<QHttpServerResponder::StatusCode>(response.status));
    responder.writeHeader("Content-Type", response.contentType);
    responder.writeHeader("Content-Length", QByteArray::number(response.body.size()));
    for (const auto& [name, value] : response.headers) {
        responder.writeHeader(name, value);
    }
    responder.writeBody(response.body);
}

ServerResponse TestAccountServer::dispatch(const RecordedRequest& request)
{
    for (auto it = m_routes.rbegin(); it != m_routes.rend(); ++it) {
        if (it->method != request.method) {
            continue;
        }
        const auto match = it->pattern.match(request.path);
        if (!match.hasMatch()) {
            continue;
        }
        RouteContext context{request, match.capturedTexts().mid(1)};
        if (it->bearer) {
            const auto authorization = request.header("Authorization");
            const QByteArray prefix("Bearer ");
            if (!authorization || !authorization->startsWith(prefix)) {
                return ServerResponse::error(401, QStringLiteral("Missing bearer token"));
            }
            const auto token = QString::fromUtf8(authorization->mid(prefix.size()));
            const auto owner = m_tokens.find(token);
            if (owner == m_tokens.end() || account(owner->userId) == nullptr) {
                return ServerResponse::error(401, QStringLiteral("Invalid token"));
            }
            context.account = account(owner->userId);
            context.deviceId = owner->deviceId;
        }
        return it->handler(context);
    }
    return ServerResponse::error(404, QStringLiteral("Not found"));
}

bool TestAccountServer::timestampAcceptable(qint64 timestamp) const
{
    const auto now = m_nowSeconds();
    return std::abs(now - timestamp) <= m_limits.timestampWindow.count();
}

void TestAccountServer::installProtocolRoutes()
{
    addRoute(QStringLiteral("POST"), QStringLiteral("/devices/register"), false,
             [this](RouteContext& c) { return registerDevice(c); });
    addRoute(QStringLiteral("POST"), QStringLiteral("/auth/challenge"), false,
             [this](RouteContext& c) { return challenge(c); });
    addRoute(QStringLiteral("POST"), QStringLiteral("/auth/login"), false,
             [this](RouteContext& c) { return login(c); });
    addRoute(QStringLiteral("GET"), QStringLiteral("/account/key"), true, [](RouteContext& c) {
        return ServerResponse::json(
            200, Json{{"seedWrappedMasterKey", c.account->seedWrappedMasterKey.toStdString()}});
    });
    addRoute(QStringLiteral("GET"), QStringLiteral("/shares"), true, [](RouteContext& c) {
        Json shares = Json::array();
        for (const auto& share : c.account->shares) {
            shares.push_back(share);
        }
        return ServerResponse::json(200, Json{{"shares", shares}});
    });
    addRoute(QStringLiteral("GET"), QStringLiteral("/sync/images/([^/]+)"), true,
             [](RouteContext& c) {
                 const auto it = c.account->images.find(c.captures.value(0));
                 if (it == c.account->images.end()) {
                     return ServerResponse::error(404, QStringLiteral("Image not found"));
                 }
                 return ServerResponse::bytes(it->second);
             });
}

ServerResponse TestAccountServer::registerDevice(RouteContext& context)
{
    const auto body = context.request.json();
    if (!body.is_object() || !isText(body, "userId") || !isText(body, "deviceId") ||
        !isText(body, "devicePubKey") || !isText(body, "deviceName")) {
        return ServerResponse::error(400, QStringLiteral("Malformed registration"));
    }
    const auto devicePubKey = fromBase64(body["devicePubKey"].get<std::string>());
    if (!devicePubKey || devicePubKey->size() != crypto_sign_PUBLICKEYBYTES) {
        return ServerResponse::error(400, QStringLiteral("Invalid device key"));
    }
    const auto userId = text(body, "userId");
    const auto deviceId = text(body, "deviceId");
    const bool firstForm = body.contains("authPubKey") || body.contains("seedWrappedMasterKey");
    const bool joinForm = body.contains("signature") || body.contains("timestamp");
    if (firstForm == joinForm) {
        return ServerResponse::error(400, QStringLiteral("Ambiguous registration"));
    }

    if (firstForm) {
        if (!isText(body, "authPubKey") || !isText(body, "seedWrappedMasterKey")) {
            return ServerResponse::error(400, QStringLiteral("Malformed registration"));
        }
        const auto authKey = fromBase64(body["authPubKey"].get<std::string>());
        if (!authKey || authKey->size() != crypto_sign_PUBLICKEYBYTES ||
            !fromBase64(body["seedWrappedMasterKey"].get<std::string>())) {
            return ServerResponse::error(400, QStringLiteral("Invalid account key"));
        }
        if (account(userId) != nullptr) {
            return ServerResponse::error(409, QStringLiteral("Account already exists"));
        }
        createAccount(userId, *authKey, text(body, "seedWrappedMasterKey"));
    } else {
        if (!isText(body, "signature") || !body.contains("timestamp") ||
            !body["timestamp"].is_number_integer()) {
            return ServerResponse::error(400, QStringLiteral("Malformed registration"));
        }
        auto* existing = account(userId);
        if (existing == nullptr) {
            return ServerResponse::error(404, QStringLiteral("Account not found"));
        }
        const auto timestamp = body["timestamp"].get<qint64>();
        if (!timestampAcceptable(timestamp)) {
            return ServerResponse::error(401, QStringLiteral("Timestamp out of range"));
        }
        const auto signature = fromBase64(body["signature"].get<std::string>());
        const QByteArray message =
            userId.toUtf8() + deviceId.toUtf8() +
            QByteArray::fromStdString(body["devicePubKey"].get<std::string>()) +
            QByteArray::number(timestamp);
        if (!signature || !verifyEd25519(message, *signature, existing->authPublicKey)) {
            return ServerResponse::error(401, QStringLiteral("Invalid signature"));
        }
    }
    auto& device = m_accounts[userId].devices[deviceId];
    device.deviceId = deviceId;
    device.deviceName = text(body, "deviceName");
    device.devicePubKey = text(body, "devicePubKey");
    return ServerResponse::json(201, Json{{"deviceId", deviceId.toStdString()}});
}

ServerResponse TestAccountServer::challenge(RouteContext& context)
{
    const auto body = context.request.json();
    if (!body.is_object() || !isText(body, "userId")) {
        return ServerResponse::error(400, QStringLiteral("Malformed challenge request"));
    }
    const auto userId = text(body, "userId");
    if (account(userId) == nullptr) {
        return ServerResponse::error(404, QStringLiteral("Account not found"));
    }
    const auto id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const auto challengeText = QString::fromLatin1(randomBytes(32).toBase64());
    m_challenges.insert(id, PendingChallenge{userId, challengeText});
    return ServerResponse::json(
        200, Json{{"challengeId", id.toStdString()}, {"challenge", challengeText.toStdString()}});
}

ServerResponse TestAccountServer::login(RouteContext& context)
{
    const auto body = context.request.json();
    if (!body.is_object() || !isText(body, "userId") || !isText(body, "deviceId") ||
        !body.contains("timestamp") || !body["timestamp"].is_number_integer() ||
        !isText(body, "challengeId") || !isText(body, "challenge") || !isText(body, "signature")) {
        return ServerResponse::error(400, QStringLiteral("Malformed login"));
    }
    const auto userId = text(body, "userId");
    const auto deviceId = text(body, "deviceId");
    // A challenge is good for one attempt.
    const auto pending = m_challenges.take(text(body, "challengeId"));
    if (pending.userId != userId || pending.challenge != text(body, "challenge")) {
        return ServerResponse::error(401, QStringLiteral("Unknown challenge"));
    }
    const auto* existing = account(userId);
    if (existing == nullptr) {
        return ServerResponse::error(404, QStringLiteral("Account not found"));
    }
    const auto timestamp = body["timestamp"].get<qint64>();
    if (!timestampAcceptable(timestamp)) {
        return ServerResponse::error(401, QStringLiteral("Timestamp out of range"));
    }
    const auto challengeBytes = fromBase64(pending.challenge.toStdString());
    const auto signature = fromBase64(body["signature"].get<std::string>());
    const QByteArray message = userId.toUtf8() + deviceId.toUtf8() +
                               challengeBytes.value_or(QByteArray()) +
                               QByteArray::number(timestamp);
    if (!signature || !verifyEd25519(message, *signature, existing->authPublicKey)) {
        return ServerResponse::error(401, QStringLiteral("Invalid signature"));
    }
    const auto token = issueToken(userId, deviceId);
    return ServerResponse::json(200, Json{{"token", token.toStdString()}});
}

} // namespace varnel::test
