#include "features/sync/data/sync_api_client.h"

#include "core/utils/exceptions.h"
#include "features/sync/data/json_shape.h"
#include "features/sync/data/sync_network_exception.h"
#include "features/sync/data/sync_server_url.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QStringDecoder>

#include <qcoro/qcoronetworkreply.h>

#include <nlohmann/json.hpp>

namespace varnel {

namespace {

using Json = nlohmann::ordered_json;

const QString& notAuthenticatedMessage()
{
    static const QString message =
        QString::fromUtf8("Not authenticated \u2014 call authenticate() first");
    return message;
}

std::string utf8(const QString& text)
{
    return text.toStdString();
}

QByteArray encodeJson(const Json& body)
{
    return QByteArray::fromStdString(body.dump());
}

/// UTF-8 for JSON without a charset, the named charset when one is given and known, Latin-1
/// otherwise.
QString decodeBody(const QByteArray& body, const QByteArray& contentType)
{
    const auto parts = contentType.split(';');
    const auto mime = parts.value(0).trimmed().toLower();
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const auto param = parts[i].trimmed();
        const auto eq = param.indexOf('=');
        if (eq < 0 || param.left(eq).trimmed().toLower() != "charset") {
            continue;
        }
        auto name = param.mid(eq + 1).trimmed();
        if (name.size() >= 2 && name.startsWith('"') && name.endsWith('"')) {
            name = name.mid(1, name.size() - 2);
        }
        const auto encoding = QStringConverter::encodingForName(name.constData());
        if (encoding) {
            QStringDecoder decoder(*encoding);
            return decoder.decode(body);
        }
        return QString::fromLatin1(body);
    }
    if (mime == "application/json") {
        return QString::fromUtf8(body);
    }
    return QString::fromLatin1(body);
}

/// Ids go into paths as they are; refuse any that could change the path or add a query.
void checkPathId(const QString& id, const QString& operation)
{
    static const QRegularExpression safe(QRegularExpression::anchoredPattern("[0-9A-Za-z_-]+"));
    if (!safe.match(id).hasMatch()) {
        throw ArgumentError(QStringLiteral("%1: not a valid id").arg(operation));
    }
}

struct DeleteLater {
    void operator()(QNetworkReply* reply) const { reply->deleteLater(); }
};

} // namespace

SyncApiClient::SyncApiClient() : m_network(std::make_unique<QNetworkAccessManager>())
{
    // The bearer token must never follow a redirect to another host or scheme.
    m_network->setRedirectPolicy(QNetworkRequest::SameOriginRedirectPolicy);
}

SyncApiClient::~SyncApiClient() = default;

void SyncApiClient::setBaseUrl(const QString& baseUrl)
{
    QString url = baseUrl.trimmed();
    while (url.endsWith(QLatin1Char('/'))) {
        url.chop(1);
    }
    m_baseUrl = url;
}

QCoro::Task<SyncApiClient::Response> SyncApiClient::send(QByteArray verb, QString path,
                                                         std::optional<QByteArray> jsonBody,
                                                         bool authenticated, QString operation)
{
    std::optional<QString> token;
    if (authenticated) {
        if (!m_jwt) {
            throw StateError(notAuthenticatedMessage());
        }
        token = m_jwt;
    }
    QNetworkRequest request(syncServerRequestUrl(m_baseUrl, path));
    if (jsonBody) {
        request.setHeader(QNetworkRequest::ContentTypeHeader,
                          QByteArrayLiteral("application/json"));
    }
    if (token) {
        request.setRawHeader("Authorization", "Bearer " + token->toUtf8());
    }
    if (m_transferTimeout.count() > 0) {
        request.setTransferTimeout(static_cast<int>(m_transferTimeout.count()));
    }

    QNetworkReply* raw = nullptr;
    if (verb == "GET") {
        raw = m_network->get(request);
    } else if (verb == "POST") {
        raw = m_network->post(request, jsonBody.value_or(QByteArray()));
    } else {
        raw = m_network->sendCustomRequest(request, verb, jsonBody.value_or(QByteArray()));
    }
    std::unique_ptr<QNetworkReply, DeleteLater> reply(raw);
    co_await raw;

    const auto error = reply->error();
    const auto status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const int errorCode = static_cast<int>(error);
    // A connection that failed (even after the status line arrived) or no HTTP answer at all.
    if ((errorCode > 0 && errorCode < 100) || !status.isValid()) {
        const bool timedOut =
            error == QNetworkReply::OperationCanceledError || error == QNetworkReply::TimeoutError;
        const auto reason = timedOut && m_transferTimeout.count() > 0
                                ? QStringLiteral("the server did not answer in time")
                                : reply->errorString();
        throw SyncNetworkException(QStringLiteral("%1 failed: %2").arg(operation, reason), error);
    }

    Response response;
    response.status = status.toInt();
    response.body = reply->readAll();
    response.text = decodeBody(response.body, reply->rawHeader("Content-Type"));
    co_return response;
}

void SyncApiClient::checkStatus(const Response& response, const QString& operation)
{
    if (response.status < 200 || response.status > 299) {
        throw SyncApiException(QStringLiteral("%1 failed: %2 %3")
                                   .arg(operation)
                                   .arg(response.status)
                                   .arg(response.text),
                               response.status);
    }
}

QCoro::Task<void> SyncApiClient::registerDevice(QString userId, QString deviceId,
                                                QString devicePubKey, QString deviceName,
                                                DeviceRegistrationExtras extras)
{
    Json body = Json::object();
    body["userId"] = utf8(userId);
    body["deviceId"] = utf8(deviceId);
    body["devicePubKey"] = utf8(devicePubKey);
    body["deviceName"] = utf8(deviceName);
    if (extras.authPubKey) {
        body["authPubKey"] = utf8(*extras.authPubKey);
    }
    if (extras.seedWrappedMasterKey) {
        body["seedWrappedMasterKey"] = utf8(*extras.seedWrappedMasterKey);
    }
    if (extras.signature) {
        body["signature"] = utf8(*extras.signature);
    }
    if (extras.timestamp) {
        body["timestamp"] = *extras.timestamp;
    }
    std::optional<QByteArray> encoded = encodeJson(body);
    auto task = send("POST", QStringLiteral("/devices/register"), std::move(encoded), false,
                     QStringLiteral("registerDevice"));
    const auto response = co_await std::move(task);
    if (response.status != 200 && response.status != 201) {
        // Deliberately without a status code: callers recognise 409 by the text.
        throw SyncApiException(
            QStringLiteral("registerDevice failed: %1 %2").arg(response.status).arg(response.text));
    }
}

QCoro::Task<ChallengeResponse> SyncApiClient::getChallenge(QString userId)
{
    Json body = Json::object();
    body["userId"] = utf8(userId);
    std::optional<QByteArray> encoded = encodeJson(body);
    const auto operation = QStringLiteral("getChallenge");
    auto task =
        send("POST", QStringLiteral("/auth/challenge"), std::move(encoded), false, operation);
    const auto response = co_await std::move(task);
    checkStatus(response, operation);
    const auto json = JsonShape::parseObject(response.text, operation);
    ChallengeResponse result;
    result.challengeId = json.requireString("challengeId");
    result.challenge = json.requireBase64("challenge");
    co_return result;
}

QCoro::Task<QString> SyncApiClient::login(QString userId, QString deviceId, qint64 timestamp,
                                          QString challengeId, QString challenge, QString signature)
{
    Json body = Json::object();
    body["userId"] = utf8(userId);
    body["deviceId"] = utf8(deviceId);
    body["timestamp"] = timestamp;
    body["challengeId"] = utf8(challengeId);
    body["challenge"] = utf8(challenge);
    body["signature"] = utf8(signature);
    std::optional<QByteArray> encoded = encodeJson(body);
    const auto operation = QStringLiteral("login");
    auto task = send("POST", QStringLiteral("/auth/login"), std::move(encoded), false, operation);
    const auto response = co_await std::move(task);
    checkStatus(response, operation);
    const auto json = JsonShape::parseObject(response.text, operation);
    co_return json.requireString("token");
}

QCoro::Task<QString> SyncApiClient::fetchSeedWrappedMasterKey()
{
    const auto operation = QStringLiteral("fetchSeedWrappedMasterKey");
    auto task = send("GET", QStringLiteral("/account/key"), std::nullopt, true, operation);
    const auto response = co_await std::move(task);
    checkStatus(response, operation);
    const auto json = JsonShape::parseObject(response.text, operation);
    co_return json.requireBase64("seedWrappedMasterKey");
}

QCoro::Task<std::vector<SharedNoteInfo>> SyncApiClient::listShares()
{
    const auto operation = QStringLiteral("listShares");
    auto task = send("GET", QStringLiteral("/shares"), std::nullopt, true, operation);
    const auto response = co_await std::move(task);
    checkStatus(response, operation);
    const auto json = JsonShape::parseObject(response.text, operation);
    std::vector<SharedNoteInfo> shares;
    for (const auto& item : json.requireObjectList("shares")) {
        shares.push_back(SharedNoteInfo::fromJson(item));
    }
    co_return shares;
}

QCoro::Task<QByteArray> SyncApiClient::downloadImage(QString imageId)
{
    const auto operation = QStringLiteral("downloadImage");
    checkPathId(imageId, operation);
    auto task =
        send("GET", QStringLiteral("/sync/images/") + imageId, std::nullopt, true, operation);
    const auto response = co_await std::move(task);
    checkStatus(response, operation);
    co_return response.body;
}

} // namespace varnel
