#include "features/sync/data/sync_api_client.h"

#include "core/utils/exceptions.h"
#include "core/utils/uuid.h"
#include "features/sync/data/json_shape.h"
#include "features/sync/data/sync_network_exception.h"
#include "features/sync/data/sync_server_url.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStringDecoder>
#include <QUrl>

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

Json optionalInt(const std::optional<qint64>& value)
{
    return value ? Json(*value) : Json(nullptr);
}

QByteArray encodeJson(const Json& body)
{
    return QByteArray::fromStdString(body.dump());
}

/// The character set a response body is read in: the named one when the content type names
/// one, UTF-8 for JSON without one, Latin-1 otherwise.
QByteArray bodyCharset(const QByteArray& contentType)
{
    const auto parts = contentType.split(';');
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
        return name;
    }
    return parts.value(0).trimmed().toLower() == "application/json" ? QByteArrayLiteral("utf-8")
                                                                    : QByteArrayLiteral("latin1");
}

bool isUtf8(const QByteArray& charset)
{
    return QStringConverter::encodingForName(charset.constData()) == QStringConverter::Utf8;
}

/// The body as text; a character set the platform does not know is read as Latin-1.
QString decodeBody(const QByteArray& body, const QByteArray& contentType)
{
    QStringDecoder decoder(bodyCharset(contentType).constData());
    if (!decoder.isValid()) {
        return QString::fromLatin1(body);
    }
    return decoder.decode(body);
}

/// The body as UTF-8 JSON text. A UTF-8 body is parsed as it came, so that a large answer is
/// not converted twice.
QByteArray jsonText(const QByteArray& body, const QByteArray& contentType)
{
    if (isUtf8(bodyCharset(contentType))) {
        return body;
    }
    return decodeBody(body, contentType).toUtf8();
}

/// An id as one path segment. Percent-encoding keeps "/", "?" and "#" from reshaping the
/// request; the dot segments and the empty id would still name another path, so they are
/// refused.
QString pathSegment(const QString& id, const QString& operation)
{
    if (id.isEmpty() || id == QLatin1String(".") || id == QLatin1String("..")) {
        throw ArgumentError(QStringLiteral("%1: not a valid id").arg(operation));
    }
    return QString::fromLatin1(QUrl::toPercentEncoding(id));
}

/// Reads the entries of a list; an entry the reader answers none for (an invalid id) is left
/// out, every other failure fails the whole list.
template <typename T, typename Read>
std::vector<T> readEntries(const std::vector<JsonShape>& items, Read read)
{
    std::vector<T> entries;
    entries.reserve(items.size());
    for (const auto& item : items) {
        if (auto entry = read(item)) {
            entries.push_back(std::move(*entry));
        }
    }
    return entries;
}

/// A note or folder with its blob: the id under `idKey`, "blob" and "serverUpdatedAt".
template <typename T> std::optional<T> readBlobItem(const JsonShape& json, const char* idKey)
{
    auto id = json.entryId(idKey, &isUuidV4);
    auto blob = json.requireBase64Bytes("blob");
    const auto stamp = json.requireInt("serverUpdatedAt");
    if (!id) {
        return std::nullopt;
    }
    return T{std::move(*id), std::move(blob), stamp};
}

/// A single item answered by a fetch: an invalid id fails the fetch, there is nothing to skip.
template <typename T> T readFetchedItem(const JsonShape& json, const char* idKey)
{
    (void)json.requireId(idKey, &isUuidV4);
    return *readBlobItem<T>(json, idKey);
}

/// An id with one integer beside it: accepted items and tombstones.
template <typename T>
std::optional<T> readStamped(const JsonShape& json, const char* idKey, const char* timeKey)
{
    auto id = json.entryId(idKey, &isUuidV4);
    const auto time = json.requireInt(timeKey);
    if (!id) {
        return std::nullopt;
    }
    return T{std::move(*id), time};
}

std::optional<ServerImageMeta> readImageMeta(const JsonShape& json)
{
    auto id = json.entryId("imageId", &isUuidV4);
    const auto size = json.requireInt("blobSize");
    const auto stamp = json.requireInt("serverUpdatedAt");
    if (!id) {
        return std::nullopt;
    }
    return ServerImageMeta{std::move(*id), size, stamp};
}

/// Writes one JSON object in the order its keys are given. Values go through the ordered JSON
/// type, except Base64 texts, which are copied as they are: their alphabet needs no escaping,
/// and for the megabytes of blobs in a push the general escaper would be most of the work.
class JsonWriter
{
public:
    explicit JsonWriter(qsizetype expectedSize) { m_out.reserve(expectedSize); }

    void beginObject()
    {
        separate();
        m_out += '{';
        m_first = true;
    }
    void endObject()
    {
        m_out += '}';
        m_first = false;
    }
    void beginList(const char* key)
    {
        name(key);
        m_out += '[';
        m_first = true;
    }
    void endList()
    {
        m_out += ']';
        m_first = false;
    }
    void value(const char* key, const Json& value)
    {
        name(key);
        m_out += value.dump();
    }
    void base64(const char* key, const QByteArray& bytes)
    {
        name(key);
        m_out += '"';
        m_out += bytes.toBase64();
        m_out += '"';
    }
    QByteArray take() { return std::move(m_out); }

private:
    void separate()
    {
        if (!m_first) {
            m_out += ',';
        }
        m_first = false;
    }
    /// Keys are this file's own literals, none of which needs escaping.
    void name(const char* key)
    {
        separate();
        m_out += '"';
        m_out += key;
        m_out += "\":";
    }

    QByteArray m_out;
    bool m_first = true;
};

/// The Base64 length of `bytes` and room for an entry's keys.
qsizetype encodedSize(const QByteArray& bytes)
{
    return (bytes.size() + 2) / 3 * 4 + 128;
}

template <typename Item>
void writeItems(JsonWriter& out, const char* list, const char* idKey,
                const std::vector<Item>& items, QString Item::*id)
{
    out.beginList(list);
    for (const auto& item : items) {
        out.beginObject();
        out.value(idKey, utf8(item.*id));
        out.base64("blob", item.blob);
        out.value("lastKnownServerUpdatedAt", optionalInt(item.lastKnownServerUpdatedAt));
        out.endObject();
    }
    out.endList();
}

template <typename Tombstone>
void writeTombstones(JsonWriter& out, const char* list, const char* idKey,
                     const std::vector<Tombstone>& tombstones, QString Tombstone::*id)
{
    out.beginList(list);
    for (const auto& tombstone : tombstones) {
        out.beginObject();
        out.value(idKey, utf8(tombstone.*id));
        out.value("deletedAt", tombstone.deletedAt);
        out.endObject();
    }
    out.endList();
}

struct DeleteLater {
    void operator()(QNetworkReply* reply) const { reply->deleteLater(); }
};

} // namespace

SyncApiClient::SyncApiClient() : m_network(std::make_unique<QNetworkAccessManager>())
{
    // A 3xx is answered like any other status: the bearer token never follows a redirect.
    m_network->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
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

QCoro::Task<SyncApiClient::Response> SyncApiClient::send(Request request, QString operation)
{
    std::optional<QString> token;
    if (request.authenticated) {
        if (!m_jwt) {
            throw StateError(notAuthenticatedMessage());
        }
        token = m_jwt;
    }
    QNetworkRequest http(syncServerRequestUrl(m_baseUrl, request.path));
    if (request.body) {
        http.setHeader(QNetworkRequest::ContentTypeHeader, request.contentType);
    }
    if (token) {
        http.setRawHeader("Authorization", "Bearer " + token->toUtf8());
    }
    // Nothing the server sets is kept or sent back.
    http.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    http.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    if (m_transferTimeout.count() > 0) {
        http.setTransferTimeout(static_cast<int>(m_transferTimeout.count()));
    }

    // The plain verbs through their own calls: a GET so made reads its answer without the copy
    // a custom request makes. A POST without a body goes as a custom request, which, unlike
    // post(), adds no content type.
    QNetworkReply* raw = nullptr;
    if (request.verb == "GET" && !request.body) {
        raw = m_network->get(http);
    } else if (request.verb == "POST" && request.body) {
        raw = m_network->post(http, *request.body);
    } else if (request.verb == "PUT" && request.body) {
        raw = m_network->put(http, *request.body);
    } else if (request.body) {
        raw = m_network->sendCustomRequest(http, request.verb, *request.body);
    } else {
        raw = m_network->sendCustomRequest(http, request.verb);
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
    response.contentType = reply->rawHeader("Content-Type");
    co_return response;
}

QString SyncApiClient::Response::text() const
{
    return decodeBody(body, contentType);
}

JsonShape SyncApiClient::Response::json(const QString& operation) const
{
    return JsonShape::parseObject(jsonText(body, contentType), operation);
}

QString SyncApiClient::Response::failure(const QString& operation) const
{
    return QStringLiteral("%1 failed: %2 %3").arg(operation).arg(status).arg(text());
}

QCoro::Task<SyncApiClient::Response> SyncApiClient::call(Request request, QString operation)
{
    auto sending = send(std::move(request), operation);
    auto response = co_await std::move(sending);
    if (response.status < 200 || response.status > 299) {
        throw SyncApiException(response.failure(operation), response.status);
    }
    co_return response;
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
    const auto operation = QStringLiteral("registerDevice");
    auto sending = send({.verb = "POST",
                         .path = QStringLiteral("/devices/register"),
                         .body = encodeJson(body),
                         .authenticated = false},
                        operation);
    const auto response = co_await std::move(sending);
    if (response.status != 200 && response.status != 201) {
        // Deliberately without a status code: callers recognise 409 by the text.
        throw SyncApiException(response.failure(operation));
    }
}

QCoro::Task<ChallengeResponse> SyncApiClient::getChallenge(QString userId)
{
    Json body = Json::object();
    body["userId"] = utf8(userId);
    const auto operation = QStringLiteral("getChallenge");
    auto calling = call({.verb = "POST",
                         .path = QStringLiteral("/auth/challenge"),
                         .body = encodeJson(body),
                         .authenticated = false},
                        operation);
    const auto response = co_await std::move(calling);
    const auto json = response.json(operation);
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
    const auto operation = QStringLiteral("login");
    auto calling = call({.verb = "POST",
                         .path = QStringLiteral("/auth/login"),
                         .body = encodeJson(body),
                         .authenticated = false},
                        operation);
    const auto response = co_await std::move(calling);
    const auto json = response.json(operation);
    co_return json.requireString("token");
}

QCoro::Task<QString> SyncApiClient::fetchSeedWrappedMasterKey()
{
    const auto operation = QStringLiteral("fetchSeedWrappedMasterKey");
    auto calling = call({.verb = "GET", .path = QStringLiteral("/account/key")}, operation);
    const auto response = co_await std::move(calling);
    const auto json = response.json(operation);
    co_return json.requireBase64("seedWrappedMasterKey");
}

QCoro::Task<void> SyncApiClient::updateDeviceName(QString deviceId, QString deviceName)
{
    const auto operation = QStringLiteral("updateDeviceName");
    Json body = Json::object();
    body["deviceName"] = utf8(deviceName);
    auto calling =
        call({.verb = "PATCH",
              .path = QStringLiteral("/devices/%1/name").arg(pathSegment(deviceId, operation)),
              .body = encodeJson(body)},
             operation);
    co_await std::move(calling);
}

QCoro::Task<std::vector<DeviceInfo>> SyncApiClient::listDevices()
{
    const auto operation = QStringLiteral("listDevices");
    auto calling = call({.verb = "GET", .path = QStringLiteral("/devices")}, operation);
    const auto response = co_await std::move(calling);
    const auto json = response.json(operation);
    co_return readEntries<DeviceInfo>(json.requireObjectList("devices"), &DeviceInfo::fromJson);
}

QCoro::Task<void> SyncApiClient::revokeDevice(QString deviceId)
{
    const auto operation = QStringLiteral("revokeDevice");
    auto calling =
        call({.verb = "POST",
              .path = QStringLiteral("/devices/%1/revoke").arg(pathSegment(deviceId, operation))},
             operation);
    co_await std::move(calling);
}

QCoro::Task<PushResult> SyncApiClient::push(std::vector<PushNote> notes,
                                            std::vector<PushTombstone> tombstones,
                                            std::vector<PushFolder> folders,
                                            std::vector<PushFolderTombstone> folderTombstones,
                                            std::vector<PushImageTombstone> imageTombstones)
{
    const auto operation = QStringLiteral("push");
    qsizetype expected =
        256 + 96 * qsizetype(tombstones.size() + folderTombstones.size() + imageTombstones.size());
    for (const auto& note : notes) {
        expected += encodedSize(note.blob);
    }
    for (const auto& folder : folders) {
        expected += encodedSize(folder.blob);
    }
    JsonWriter body(expected);
    body.beginObject();
    writeItems(body, "notes", "noteId", notes, &PushNote::noteId);
    writeTombstones(body, "tombstones", "noteId", tombstones, &PushTombstone::noteId);
    writeItems(body, "folders", "folderId", folders, &PushFolder::folderId);
    writeTombstones(body, "folderTombstones", "folderId", folderTombstones,
                    &PushFolderTombstone::folderId);
    writeTombstones(body, "imageTombstones", "imageId", imageTombstones,
                    &PushImageTombstone::imageId);
    body.endObject();
    QByteArray encoded = body.take();
    auto calling =
        call({.verb = "POST", .path = QStringLiteral("/sync/push"), .body = std::move(encoded)},
             operation);
    const auto response = co_await std::move(calling);
    const auto json = response.json(operation);
    PushResult result;
    result.accepted =
        readEntries<AcceptedNote>(json.requireObjectList("accepted"), [](const JsonShape& entry) {
            return readStamped<AcceptedNote>(entry, "noteId", "serverUpdatedAt");
        });
    result.conflicts = readEntries<ServerConflict>(
        json.requireObjectList("conflicts"),
        [](const JsonShape& entry) { return readBlobItem<ServerConflict>(entry, "noteId"); });
    result.acceptedFolders = readEntries<AcceptedFolder>(
        json.optionalObjectList("acceptedFolders"), [](const JsonShape& entry) {
            return readStamped<AcceptedFolder>(entry, "folderId", "serverUpdatedAt");
        });
    result.folderConflicts = readEntries<ServerFolderConflict>(
        json.optionalObjectList("folderConflicts"), [](const JsonShape& entry) {
            return readBlobItem<ServerFolderConflict>(entry, "folderId");
        });
    co_return result;
}

QCoro::Task<PullResult> SyncApiClient::pull(qint64 since)
{
    const auto operation = QStringLiteral("pull");
    auto calling =
        call({.verb = "GET", .path = QStringLiteral("/sync/pull?since=%1").arg(since)}, operation);
    const auto response = co_await std::move(calling);
    const auto json = response.json(operation);
    PullResult result;
    result.notes = readEntries<ServerNote>(json.requireObjectList("notes"), [](const JsonShape& e) {
        return readBlobItem<ServerNote>(e, "noteId");
    });
    result.tombstones = readEntries<ServerTombstone>(
        json.requireObjectList("tombstones"), [](const JsonShape& entry) {
            return readStamped<ServerTombstone>(entry, "noteId", "deletedAt");
        });
    result.folders =
        readEntries<ServerFolder>(json.optionalObjectList("folders"), [](const JsonShape& e) {
            return readBlobItem<ServerFolder>(e, "folderId");
        });
    result.folderTombstones = readEntries<ServerFolderTombstone>(
        json.optionalObjectList("folderTombstones"), [](const JsonShape& entry) {
            return readStamped<ServerFolderTombstone>(entry, "folderId", "deletedAt");
        });
    result.images = readEntries<ServerImageMeta>(json.optionalObjectList("images"), &readImageMeta);
    result.imageTombstones = readEntries<ServerImageTombstone>(
        json.optionalObjectList("imageTombstones"), [](const JsonShape& entry) {
            return readStamped<ServerImageTombstone>(entry, "imageId", "deletedAt");
        });
    co_return result;
}

QCoro::Task<ServerNote> SyncApiClient::fetchNote(QString noteId)
{
    const auto operation = QStringLiteral("fetchNote");
    auto calling = call(
        {.verb = "GET", .path = QStringLiteral("/sync/notes/") + pathSegment(noteId, operation)},
        operation);
    const auto response = co_await std::move(calling);
    co_return readFetchedItem<ServerNote>(response.json(operation), "noteId");
}

QCoro::Task<ServerFolder> SyncApiClient::fetchFolder(QString folderId)
{
    const auto operation = QStringLiteral("fetchFolder");
    auto calling =
        call({.verb = "GET",
              .path = QStringLiteral("/sync/folders/") + pathSegment(folderId, operation)},
             operation);
    const auto response = co_await std::move(calling);
    co_return readFetchedItem<ServerFolder>(response.json(operation), "folderId");
}

QCoro::Task<qint64> SyncApiClient::uploadImage(QString imageId, QByteArray bytes)
{
    const auto operation = QStringLiteral("uploadImage");
    auto calling = call({.verb = "PUT",
                         .path = QStringLiteral("/sync/images/") + pathSegment(imageId, operation),
                         .body = std::move(bytes),
                         .contentType = QByteArrayLiteral("application/octet-stream")},
                        operation);
    const auto response = co_await std::move(calling);
    const auto json = response.json(operation);
    co_return json.requireInt("serverUpdatedAt");
}

QCoro::Task<QByteArray> SyncApiClient::downloadImage(QString imageId)
{
    const auto operation = QStringLiteral("downloadImage");
    auto calling = call(
        {.verb = "GET", .path = QStringLiteral("/sync/images/") + pathSegment(imageId, operation)},
        operation);
    const auto response = co_await std::move(calling);
    co_return response.body;
}

QCoro::Task<SharedNoteInfo>
SyncApiClient::createOrUpdateShare(QString shareId, QString sourceNoteId, QString publicTitle,
                                   QString updateMode, QByteArray blob, ShareUploadOptions options)
{
    const auto operation = QStringLiteral("createOrUpdateShare");
    JsonWriter body(encodedSize(blob) + 512);
    body.beginObject();
    body.value("shareId", utf8(shareId));
    body.value("sourceNoteId", utf8(sourceNoteId));
    body.value("publicTitle", utf8(publicTitle));
    body.value("updateMode", utf8(updateMode));
    body.value("cryptoVersion", 1);
    body.value("encryptedPassword",
               options.encryptedPassword ? Json(utf8(*options.encryptedPassword)) : Json(nullptr));
    body.base64("blobBase64", blob);
    body.value("expiresAt",
               options.expiresAt ? Json(options.expiresAt->toMSecsSinceEpoch()) : Json(nullptr));
    body.value("maxViewCount", optionalInt(options.maxViewCount));
    body.endObject();
    QByteArray encoded = body.take();
    auto calling = call(
        {.verb = "POST", .path = QStringLiteral("/shares"), .body = std::move(encoded)}, operation);
    const auto response = co_await std::move(calling);
    const auto json = response.json(operation);
    auto share = SharedNoteInfo::fromJson(json.requireObject("share"));
    if (!share) {
        throw FormatException(
            QStringLiteral("%1: the server's response has an invalid id in \"share\"")
                .arg(operation));
    }
    co_return std::move(*share);
}

QCoro::Task<std::vector<SharedNoteInfo>> SyncApiClient::listShares()
{
    const auto operation = QStringLiteral("listShares");
    auto calling = call({.verb = "GET", .path = QStringLiteral("/shares")}, operation);
    const auto response = co_await std::move(calling);
    const auto json = response.json(operation);
    co_return readEntries<SharedNoteInfo>(json.requireObjectList("shares"),
                                          &SharedNoteInfo::fromJson);
}

QCoro::Task<void> SyncApiClient::revokeShare(QString shareId)
{
    const auto operation = QStringLiteral("revokeShare");
    auto calling = call(
        {.verb = "DELETE", .path = QStringLiteral("/shares/") + pathSegment(shareId, operation)},
        operation);
    co_await std::move(calling);
}

} // namespace varnel
