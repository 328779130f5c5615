#include "features/sync/data/sync_api_client.h"

#include "core/crypto/wiped_bytes.h"
#include "core/storage/sql/wait_stop.h"
#include "core/utils/detached_task.h"
#include "core/utils/exceptions.h"
#include "features/sync/data/json_shape.h"
#include "features/sync/data/sync_api_answers.h"
#include "features/sync/data/sync_network_exception.h"
#include "features/sync/data/sync_server_url.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

#include <QPointer>
#include <QScopeGuard>

#include <qcoro/qcorosignal.h>

#include <algorithm>
#include <cstring>

#include <nlohmann/json.hpp>

namespace varnel {

namespace {

using Json = nlohmann::ordered_json;

/// How much of a streamed answer the network holds unread before it stops reading.
constexpr qint64 streamReadBufferBytes = 1024 * 1024;
/// How much of a streamed answer is taken from the reply at a time.
constexpr qsizetype streamPieceBytes = 256 * 1024;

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

/// A request body that can be read once and never rewound. Qt re-sends a request on its own
/// when the server closes the connection before answering; it must rewind the body to do so,
/// and with this one it cannot: the reply fails instead, and no operation reaches the server
/// twice.
class OneShotBody final : public QIODevice
{
public:
    explicit OneShotBody(QByteArray bytes) : m_bytes(std::move(bytes))
    {
        open(QIODevice::ReadOnly);
    }

    bool isSequential() const override { return true; }
    bool reset() override { return false; }
    bool seek(qint64) override { return false; }
    qint64 bytesAvailable() const override
    {
        return m_bytes.size() - m_read + QIODevice::bytesAvailable();
    }
    bool atEnd() const override { return m_read >= m_bytes.size() && QIODevice::atEnd(); }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        const qint64 count = std::min(maxSize, m_bytes.size() - m_read);
        std::memcpy(data, m_bytes.constData() + m_read, std::size_t(count));
        m_read += count;
        return count;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QByteArray m_bytes;
    qint64 m_read = 0;
};

/// Aborts the reply once `deadline` has passed unless it has finished, and says so in `late`;
/// ends without waiting on once `answered` is stopped or gone.
QCoro::Task<void> abortWhenLate(std::shared_ptr<WaitSource> timers,
                                std::chrono::milliseconds deadline, QPointer<QNetworkReply> reply,
                                std::shared_ptr<bool> late, std::weak_ptr<WaitStop> answered)
{
    auto waiting = sleepUnlessStopped(std::move(timers), deadline, std::move(answered));
    const bool due = co_await std::move(waiting);
    if (due && reply && !reply->isFinished()) {
        *late = true;
        reply->abort();
    }
}

} // namespace

/// One request's reply as the waits of its caller see it. The reply's news (its headers, a
/// piece of its body, its end, its deletion) resumes a wait through an object the watch owns,
/// so that no wake-up is lost with a reply deleted or aborted before it arrives; an answer above
/// the size limit is aborted as soon as it announces or reaches it; the deadline's wait ends
/// with the watch. Dropping the watch aborts a reply still running.
class ReplyWatch
{
public:
    struct Limits {
        /// Zero: none.
        qint64 maxAnswerBytes = 0;
        bool transferLimited = false;
        std::chrono::milliseconds deadline{0};
        std::shared_ptr<WaitSource> timers;
    };

    ReplyWatch(QNetworkReply* reply, QString operation, const Limits& limits, bool streamed)
        : m_reply(reply), m_operation(std::move(operation)), m_limit(limits.maxAnswerBytes),
          m_transferLimited(limits.transferLimited)
    {
        const auto wake = [this] { wakeWaiter(); };
        QObject::connect(reply, &QNetworkReply::finished, &m_relay, wake);
        QObject::connect(reply, &QObject::destroyed, &m_relay, wake);
        QObject::connect(reply, &QNetworkReply::metaDataChanged, &m_relay, [this] {
            const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
            if (length.isValid()) {
                refuseAbove(length.toLongLong());
            }
            wakeWaiter();
        });
        QObject::connect(reply, &QNetworkReply::downloadProgress, &m_relay,
                         [this](qint64 received, qint64) { refuseAbove(received); });
        if (streamed) {
            QObject::connect(reply, &QIODevice::readyRead, &m_relay, wake);
        }
        // The transfer time-out restarts with every byte: an answer that drips must still end.
        if (limits.deadline.count() > 0 && limits.timers) {
            runDetached(abortWhenLate(limits.timers, limits.deadline, m_reply, m_late, m_answered),
                        QStringLiteral("request deadline"));
        }
    }

    ~ReplyWatch()
    {
        if (m_reply) {
            QObject::disconnect(m_reply, nullptr, &m_relay, nullptr);
            m_reply->abort();
            m_reply->deleteLater();
        }
        wipeEveryCopy(m_secret);
    }

    /// Bytes the request shares (its authorization header): zero-filled once the watch goes, in
    /// every copy that shares them, and not before, as the network may still be sending them.
    void holdUntilDone(QByteArray secret) { m_secret = std::move(secret); }

    ReplyWatch(const ReplyWatch&) = delete;
    ReplyWatch& operator=(const ReplyWatch&) = delete;

    /// None once the reply went with the client's network manager.
    QNetworkReply* reply() const { return m_reply; }
    /// The HTTP status; valid once the headers are in.
    int status() const
    {
        return m_reply ? m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() : 0;
    }
    bool hasHeaders() const
    {
        return m_reply && m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
    }
    bool isOver() const { return !m_reply || m_reply->isFinished(); }

    void setLimit(qint64 maxAnswerBytes)
    {
        m_limit = maxAnswerBytes;
        if (m_reply) {
            refuseAbove(m_reply->bytesAvailable());
        }
    }

    /// Until the reply has news. What came before the wait began is not waited for again: the
    /// caller looks at the reply before it waits.
    QCoro::Task<void> wait()
    {
        m_waiting = true;
        co_await qCoro(&m_relay, &ReplyWaitRelay::woke);
    }

    QCoro::Task<void> untilFinished()
    {
        while (!isOver()) {
            auto waiting = wait();
            co_await std::move(waiting);
        }
    }

    /// Raises what ended a reply early: the client went, the answer was too large, the deadline
    /// passed.
    void throwIfAborted() const
    {
        if (!m_reply) {
            throw SyncNetworkException(
                QStringLiteral("%1 failed: the request was cancelled").arg(m_operation),
                QNetworkReply::OperationCanceledError);
        }
        if (m_tooLarge) {
            constexpr qint64 mebibyte = 1024 * 1024;
            const QString size = m_limit % mebibyte == 0
                                     ? QStringLiteral("%1 MiB").arg(m_limit / mebibyte)
                                     : QStringLiteral("%1 bytes").arg(m_limit);
            throw SyncApiException(
                QStringLiteral("%1 failed: the answer is larger than %2").arg(m_operation, size));
        }
        if (*m_late) {
            throw SyncNetworkException(
                QStringLiteral("%1 failed: the server did not answer in time").arg(m_operation),
                QNetworkReply::TimeoutError);
        }
    }

    /// For a reply that is over: raises unless it ended with an HTTP answer.
    void throwIfFailed() const
    {
        throwIfAborted();
        const auto error = m_reply->error();
        const int errorCode = static_cast<int>(error);
        // A connection that failed (even after the status line arrived) or no HTTP answer at all.
        if ((errorCode > 0 && errorCode < 100) || !hasHeaders()) {
            const bool timedOut = error == QNetworkReply::OperationCanceledError ||
                                  error == QNetworkReply::TimeoutError;
            const auto reason = timedOut && m_transferLimited
                                    ? QStringLiteral("the server did not answer in time")
                                    : m_reply->errorString();
            throw SyncNetworkException(QStringLiteral("%1 failed: %2").arg(m_operation, reason),
                                       error);
        }
    }

private:
    void wakeWaiter()
    {
        if (std::exchange(m_waiting, false)) {
            Q_EMIT m_relay.woke();
        }
    }

    void refuseAbove(qint64 size)
    {
        if (m_limit > 0 && size > m_limit && !m_tooLarge && m_reply) {
            m_tooLarge = true;
            m_reply->abort();
        }
    }

    QPointer<QNetworkReply> m_reply;
    const QString m_operation;
    qint64 m_limit = 0;
    const bool m_transferLimited = false;
    bool m_tooLarge = false;
    const std::shared_ptr<bool> m_late = std::make_shared<bool>(false);
    const std::shared_ptr<WaitStop> m_answered = std::make_shared<WaitStop>();
    bool m_waiting = false;
    QByteArray m_secret;
    ReplyWaitRelay m_relay;
};

SyncApiClient::SyncApiClient() : m_network(std::make_unique<QNetworkAccessManager>())
{
    // A 3xx is answered like any other status: the bearer token never follows a redirect.
    m_network->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

SyncApiClient::~SyncApiClient()
{
    setJwt(std::nullopt);
}

void SyncApiClient::setJwt(const std::optional<QString>& jwt)
{
    // A copy that shares nothing with the caller's: each zero-fills its own.
    std::optional<QString> next;
    if (jwt) {
        next = QString(jwt->constData(), jwt->size());
    }
    if (m_jwt) {
        wipeEveryCopy(*m_jwt);
    }
    m_jwt = std::move(next);
}

void SyncApiClient::setBaseUrl(const QString& baseUrl)
{
    QString url = baseUrl.trimmed();
    while (url.endsWith(QLatin1Char('/'))) {
        url.chop(1);
    }
    m_baseUrl = url;
}

std::unique_ptr<ReplyWatch> SyncApiClient::start(Request request, const QString& operation,
                                                 qint64 maxAnswerBytes, bool streamed)
{
    if (request.authenticated && !m_jwt) {
        throw StateError(notAuthenticatedMessage());
    }
    QNetworkRequest http(syncServerRequestUrl(m_baseUrl, request.path));
    if (request.body) {
        http.setHeader(QNetworkRequest::ContentTypeHeader, request.contentType);
    }
    // The header's bytes are zero-filled once the request is done (the watch holds them until it
    // goes), in every copy of the request that shares them.
    QByteArray authorization;
    const auto wipeAuthorization = qScopeGuard([&authorization] { wipeEveryCopy(authorization); });
    if (request.authenticated) {
        QByteArray token = m_jwt->toUtf8();
        authorization = QByteArrayLiteral("Bearer ") + token;
        wipeEveryCopy(token);
        http.setRawHeader("Authorization", authorization);
    }
    // Nothing the server sets is kept or sent back.
    http.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    http.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    if (m_transferTimeout.count() > 0) {
        http.setTransferTimeout(static_cast<int>(m_transferTimeout.count()));
    }

    // A GET through its own call reads its answer without the copy a custom request makes.
    // Every other request goes as a custom request (which, unlike post(), adds no content type)
    // with a one-shot device of its length: Qt re-sends a request whose connection closed
    // unanswered, unless it cannot rewind the body, so even a request without a body (a revoke)
    // goes with an empty one and can never reach the server twice.
    std::unique_ptr<OneShotBody> upload;
    if (request.body || request.verb != "GET") {
        QByteArray body = request.body ? std::move(*request.body) : QByteArray();
        http.setHeader(QNetworkRequest::ContentLengthHeader, body.size());
        http.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);
        upload = std::make_unique<OneShotBody>(std::move(body));
    }
    QNetworkReply* reply = nullptr;
    if (upload) {
        reply = m_network->sendCustomRequest(http, request.verb, upload.get());
    } else {
        reply = m_network->get(http);
    }
    // The body lives until the reply is done with it.
    if (upload) {
        upload->setParent(reply);
        upload.release();
    }
    if (streamed) {
        // Read as it arrives: the network stops reading once this much waits unread.
        reply->setReadBufferSize(streamReadBufferBytes);
    }
    // What the checks after the waits need is copied now: the client may be gone by then.
    ReplyWatch::Limits limits;
    limits.maxAnswerBytes = maxAnswerBytes;
    limits.transferLimited = m_transferTimeout.count() > 0;
    if (m_deadline.count() > 0 && m_timers) {
        limits.deadline = m_deadline;
        limits.timers = m_timers;
    }
    auto watch = std::make_unique<ReplyWatch>(reply, operation, limits, streamed);
    watch->holdUntilDone(std::move(authorization));
    return watch;
}

QCoro::Task<SyncApiClient::Response> SyncApiClient::send(Request request, QString operation)
{
    const std::unique_ptr<ReplyWatch> watch =
        start(std::move(request), operation, m_maxAnswerBytes, false);
    auto waiting = watch->untilFinished();
    co_await std::move(waiting);
    watch->throwIfFailed();
    Response response;
    response.status = watch->status();
    response.body = watch->reply()->readAll();
    response.contentType = watch->reply()->rawHeader("Content-Type");
    co_return response;
}

QString SyncApiClient::Response::text() const
{
    return answerText(body, contentType);
}

JsonShape SyncApiClient::Response::json(const QString& operation) const
{
    return answerJson(body, contentType, operation);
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
    co_return readChallengeAnswer(response.json(operation));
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
    auto response = co_await std::move(calling);
    // The answer holds the token: its bytes go once it is read.
    const auto wipeAnswer = qScopeGuard([&response] { wipeEveryCopy(response.body); });
    co_return readLoginAnswer(response.json(operation));
}

QCoro::Task<QString> SyncApiClient::fetchSeedWrappedMasterKey()
{
    const auto operation = QStringLiteral("fetchSeedWrappedMasterKey");
    auto calling = call({.verb = "GET", .path = QStringLiteral("/account/key")}, operation);
    const auto response = co_await std::move(calling);
    co_return readAccountKeyAnswer(response.json(operation));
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
    co_return readDeviceListAnswer(response.json(operation));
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
    co_return readPushAnswer(response.json(operation));
}

QCoro::Task<PullResult> SyncApiClient::pull(qint64 since)
{
    auto opening = openPull(since);
    const std::unique_ptr<PullAnswerStream> stream = co_await std::move(opening);
    // Without group limits the whole answer comes as one group.
    auto reading = stream->next();
    std::optional<PullResult> whole = co_await std::move(reading);
    co_return whole.value_or(PullResult());
}

QCoro::Task<std::unique_ptr<PullAnswerStream>> SyncApiClient::openPull(qint64 since)
{
    const auto operation = QStringLiteral("pull");
    std::unique_ptr<ReplyWatch> watch =
        start({.verb = "GET", .path = QStringLiteral("/sync/pull?since=%1").arg(since)}, operation,
              m_maxPullAnswerBytes, true);
    while (!watch->isOver() && !watch->hasHeaders()) {
        auto waiting = watch->wait();
        co_await std::move(waiting);
    }
    watch->throwIfAborted();
    if (!watch->hasHeaders()) {
        watch->throwIfFailed();
    }
    const int status = watch->status();
    if (status < 200 || status > 299) {
        // A refusal is read whole for its text, within the limit of every answer read whole.
        watch->setLimit(m_maxAnswerBytes);
        auto waiting = watch->untilFinished();
        co_await std::move(waiting);
        watch->throwIfFailed();
        Response refusal;
        refusal.status = status;
        refusal.body = watch->reply()->readAll();
        refusal.contentType = watch->reply()->rawHeader("Content-Type");
        throw SyncApiException(refusal.failure(operation), status);
    }
    const QByteArray contentType = watch->reply()->rawHeader("Content-Type");
    co_return std::unique_ptr<PullAnswerStream>(
        new PullAnswerStream(std::move(watch), contentType));
}

PullAnswerStream::PullAnswerStream(std::unique_ptr<ReplyWatch> watch, const QByteArray& contentType)
    : m_watch(std::move(watch)), m_decoder(answerJsonDecoder(contentType))
{}

PullAnswerStream::~PullAnswerStream() = default;

void PullAnswerStream::setGroupLimits(std::size_t entries, qsizetype blobBytes)
{
    m_reader.setGroupLimits(entries, blobBytes);
}

QCoro::Task<std::optional<PullResult>> PullAnswerStream::next()
{
    if (m_ended) {
        co_return std::nullopt;
    }
    for (;;) {
        while (m_read < m_text.size() && !m_reader.isFull()) {
            m_read += m_reader.feed(QByteArrayView(m_text).sliced(m_read));
        }
        if (m_reader.isFull()) {
            co_return m_reader.take();
        }
        m_watch->throwIfAborted();
        QNetworkReply* reply = m_watch->reply();
        if (reply->bytesAvailable() > 0) {
            readPiece(*reply);
            continue;
        }
        if (reply->isFinished()) {
            m_watch->throwIfFailed();
            m_reader.finish();
            m_ended = true;
            // Done with the reply: its deadline's wait ends here.
            m_watch.reset();
            co_return m_reader.take();
        }
        auto waiting = m_watch->wait();
        co_await std::move(waiting);
    }
}

void PullAnswerStream::readPiece(QNetworkReply& reply)
{
    m_read = 0;
    if (m_decoder) {
        const QByteArray piece = reply.read(streamPieceBytes);
        m_text = QString(m_decoder->decode(piece)).toUtf8();
        return;
    }
    m_text.resize(streamPieceBytes);
    const qint64 got = reply.read(m_text.data(), streamPieceBytes);
    m_text.resize(std::max<qint64>(got, 0));
}

QCoro::Task<ServerNote> SyncApiClient::fetchNote(QString noteId)
{
    const auto operation = QStringLiteral("fetchNote");
    auto calling = call(
        {.verb = "GET", .path = QStringLiteral("/sync/notes/") + pathSegment(noteId, operation)},
        operation);
    const auto response = co_await std::move(calling);
    co_return readFetchedNoteAnswer(response.json(operation));
}

QCoro::Task<ServerFolder> SyncApiClient::fetchFolder(QString folderId)
{
    const auto operation = QStringLiteral("fetchFolder");
    auto calling =
        call({.verb = "GET",
              .path = QStringLiteral("/sync/folders/") + pathSegment(folderId, operation)},
             operation);
    const auto response = co_await std::move(calling);
    co_return readFetchedFolderAnswer(response.json(operation));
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
    co_return readImageUploadAnswer(response.json(operation));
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
    co_return readShareAnswer(response.json(operation), operation);
}

QCoro::Task<std::vector<SharedNoteInfo>> SyncApiClient::listShares()
{
    const auto operation = QStringLiteral("listShares");
    auto calling = call({.verb = "GET", .path = QStringLiteral("/shares")}, operation);
    const auto response = co_await std::move(calling);
    co_return readShareListAnswer(response.json(operation));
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
