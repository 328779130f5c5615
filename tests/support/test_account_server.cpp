#include "test_account_server.h"

#include <QDateTime>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>
#include <QUuid>

#include <sodium.h>

#include <algorithm>
#include <stdexcept>

namespace varnel::test {

namespace {

using Json = nlohmann::ordered_json;

QString methodName(QHttpServerRequest::Method method)
{
    // These names are what routes and overrides are compared with. A verb outside the list becomes
    // "OTHER", which no built-in route uses, so it ends as a 404.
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
    // The buffer can start uninitialised because randombytes_buf fills it completely. libsodium
    // must be running by then, which the server's constructor sees to.
    QByteArray bytes(static_cast<qsizetype>(count), Qt::Uninitialized);
    randombytes_buf(bytes.data(), count);
    return bytes;
}

/// Strict padded standard Base64; none when malformed.
std::optional<QByteArray> fromBase64(const std::string& text)
{
    // Qt's decoder takes text that lacks its padding, so this length test is what refuses "QUI"
    // while "QUI=" passes. Empty text passes too and gives empty bytes, not none.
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

std::string toBase64(const QByteArray& bytes)
{
    return bytes.toBase64().toStdString();
}

// The server checks what it is sent on its own terms, as a real one would.

bool isText(const Json& body, const char* key)
{
    // contains() comes first because reading a missing key of a const JSON object is undefined. It
    // is also false when `body` is not an object.
    return body.contains(key) && body[key].is_string();
}

bool isInt(const Json& body, const char* key)
{
    // A number written with a fraction, such as 3.0, is not an integer here.
    return body.contains(key) && body[key].is_number_integer();
}

/// Present, and an integer or null.
bool isIntOrNull(const Json& body, const char* key)
{
    return body.contains(key) && (body[key].is_number_integer() || body[key].is_null());
}

bool isTextOrNull(const Json& body, const char* key)
{
    // As with isIntOrNull, an absent key fails while an explicit null passes, so a client has to
    // send the field even when it has no value.
    return body.contains(key) && (body[key].is_string() || body[key].is_null());
}

QString text(const Json& body, const char* key)
{
    // Callers check the key with isText first; get() throws on a value of another type.
    return QString::fromStdString(body[key].get<std::string>());
}

bool matches(const QString& text, const char* pattern)
{
    // Anchoring makes the pattern cover the whole text, so a valid id with anything before or
    // after it is refused.
    const QRegularExpression re(QRegularExpression::anchoredPattern(QLatin1String(pattern)));
    return re.match(text).hasMatch();
}

bool isItemId(const QString& id)
{
    // A version 4 UUID in lower case: the third group starts with 4 and the fourth with 8, 9, a or
    // b. Upper-case hex digits are refused.
    return matches(id, "[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
}

bool isShareId(const QString& id)
{
    return matches(id, "[1-9A-HJ-NP-Za-km-z]{16}");
}

Json optionalInt(const std::optional<qint64>& value)
{
    // An absent value is sent as an explicit null, so the key is there in either case.
    return value ? Json(*value) : Json(nullptr);
}

ServerResponse badRequest(const char* what)
{
    return ServerResponse::error(400, QString::fromLatin1(what));
}

/// One kind of pushed item (notes or folders): the key names and where the account keeps it.
struct ItemKind {
    // Used twice: as the key of the array in a push and as the path segment of the single-item GET
    // route, so a change here moves both.
    const char* list;
    const char* idKey;
    const char* tombstoneList;
    // Pointers to members rather than to maps: one constant kind serves every account, and
    // `account.*kind.items` picks the map of the account at hand.
    std::map<QString, ServerItem> ServerAccount::*items;
    std::map<QString, qint64> ServerAccount::*tombstones;
};

const ItemKind noteKind{"notes", "noteId", "tombstones", &ServerAccount::notes,
                        &ServerAccount::noteTombstones};
const ItemKind folderKind{"folders", "folderId", "folderTombstones", &ServerAccount::folders,
                          &ServerAccount::folderTombstones};

bool validItems(const Json& body, const ItemKind& kind)
{
    // The list itself is required, but it may be empty: a push with nothing of this kind sends [].
    if (!body.contains(kind.list) || !body[kind.list].is_array()) {
        return false;
    }
    for (const auto& item : body[kind.list]) {
        // The order of the tests matters. Each type check stands before the read that depends on
        // it, so malformed items lead to false and not to a JSON exception. applyItems relies on
        // this check when it dereferences the decoded blob.
        if (!item.is_object() || !isText(item, kind.idKey) || !isItemId(text(item, kind.idKey)) ||
            !isText(item, "blob") || !fromBase64(item["blob"].get<std::string>()) ||
            !isIntOrNull(item, "lastKnownServerUpdatedAt")) {
            return false;
        }
    }
    return true;
}

bool validTombstones(const Json& body, const char* list, const char* idKey)
{
    if (!body.contains(list) || !body[list].is_array()) {
        return false;
    }
    // `deletedAt` has to be an integer, yet applyTombstones doesn't use its value: the stored time
    // is the server's stamp.
    for (const auto& item : body[list]) {
        if (!item.is_object() || !isText(item, idKey) || !isItemId(text(item, idKey)) ||
            !isInt(item, "deletedAt")) {
            return false;
        }
    }
    return true;
}

/// Applies pushed items: one the server lacks, or whose last known stamp is the server's
/// current one, is stored under a new stamp; anything else (a null on an item the server has
/// included) is a conflict that carries the server's copy.
void applyItems(ServerAccount& account, const Json& body, const ItemKind& kind, qint64 now,
                Json& accepted, Json& conflicts)
{
    auto& items = account.*kind.items;
    for (const auto& item : body[kind.list]) {
        const auto id = text(item, kind.idKey);
        // Null says that the device has not seen a server copy of this item, so it can create the
        // item but not replace one.
        const auto lastKnown = item["lastKnownServerUpdatedAt"];
        const auto existing = items.find(id);
        const auto deleted = (account.*kind.tombstones).find(id);
        // With this switch on, an id that was deleted can't be created again. The device gets a
        // conflict with the deletion's stamp and an empty blob, which stands for "there is no
        // copy".
        if (account.refusesDeletedIds && existing == items.end() &&
            deleted != (account.*kind.tombstones).end()) {
            conflicts.push_back(Json{{kind.idKey, id.toStdString()},
                                     {"serverUpdatedAt", deleted->second},
                                     {"blob", ""}});
            continue;
        }
        // With a stored stamp of 100, a push that last saw 100 replaces the item, while one that
        // last saw 90 gets a conflict carrying stamp 100 and the stored blob. An id repeated in
        // one push meets the stamp its first copy has just been given.
        if (existing == items.end() ||
            (!lastKnown.is_null() && lastKnown.get<qint64>() == existing->second.serverUpdatedAt)) {
            const qint64 stamp = account.stamp(now);
            // Storing the item also drops its tombstone below, so a later pull doesn't list the id
            // as both present and deleted.
            items[id] = ServerItem{*fromBase64(item["blob"].get<std::string>()), stamp};
            (account.*kind.tombstones).erase(id);
            accepted.push_back(Json{{kind.idKey, id.toStdString()}, {"serverUpdatedAt", stamp}});
        } else {
            conflicts.push_back(Json{{kind.idKey, id.toStdString()},
                                     {"serverUpdatedAt", existing->second.serverUpdatedAt},
                                     {"blob", toBase64(existing->second.blob)}});
        }
    }
}

/// Deletions are stamped with the server's clock, never the device's: the pull cursor of every
/// device then only ever follows server stamps.
void applyTombstones(ServerAccount& account, const Json& list, const char* idKey,
                     std::map<QString, ServerItem>& items, std::map<QString, qint64>& tombstones,
                     qint64 now)
{
    for (const auto& item : list) {
        const auto id = text(item, idKey);
        // Erasing an unknown id does nothing, but the tombstone is still written, so other devices
        // hear of the deletion in any case.
        items.erase(id);
        // Each deletion takes a stamp of its own, and deleting the same id again moves its
        // tombstone forward, so devices pull it once more.
        tombstones[id] = account.stamp(now);
    }
}

qint64 itemStamp(const ServerItem& item)
{
    // This and tombstoneStamp give stampedSince one way to read a stamp, from a whole item or from
    // a bare number.
    return item.serverUpdatedAt;
}

qint64 tombstoneStamp(const qint64& stamp)
{
    return stamp;
}

/// A body of JSON text with blobs in it, each blob Base64-encoded only when its turn comes, a
/// slice at a time: an answer of gigabytes goes out without a copy of it.
class BlobTextBody
{
public:
    void text(QByteArrayView text) { m_text += text; }
    void number(qint64 value) { m_text += QByteArray::number(value); }
    void blob(const QByteArray& blob)
    {
        // A part is a stretch of text and the blob that follows it. The QByteArray shares its data
        // with the stored item until one of them changes, so collecting parts copies no blob
        // contents.
        m_parts.push_back({std::move(m_text), blob});
        // A moved-from array holds no promised value; clearing it gives the next stretch a known
        // empty start.
        m_text.clear();
    }

    std::shared_ptr<StreamedBody> finish()
    {
        // Text after the last blob becomes a part with an empty blob. The parts are moved out
        // below, so finish() can be called once per builder.
        m_parts.push_back({std::move(m_text), QByteArray()});
        auto body = std::make_shared<StreamedBody>();
        for (const auto& part : m_parts) {
            // Base64 takes 4 characters for every started group of 3 bytes: 4 bytes give (4 + 2) /
            // 3 * 4 = 8, and none give 0. The sum goes out as Content-Length, so it must equal
            // what `next` yields, and it has to be made before the parts are moved away.
            body->size += part.text.size() + (part.blob.size() + 2) / 3 * 4;
        }
        // The lambda is a small state machine: `part` is the current part, `textDone` tells
        // whether its text has gone, and `blobAt` is the place in its raw blob. A call returns one
        // piece and keeps its place for the next.
        body->next = [parts = std::move(m_parts), part = std::size_t(0), textDone = false,
                      blobAt = qsizetype(0)]() mutable -> QByteArray {
            // A multiple of three bytes: the slices' Base64 joins into the whole blob's.
            constexpr qsizetype slice = 3 * 256 * 1024;
            while (part < parts.size()) {
                Part& current = parts[part];
                if (!textDone) {
                    textDone = true;
                    // An empty piece means the end to the reader, so empty text is passed over
                    // instead of returned.
                    if (!current.text.isEmpty()) {
                        // The exchange hands the text over and leaves an empty array, so what was
                        // sent is not kept twice.
                        return std::exchange(current.text, QByteArray());
                    }
                }
                // A blob of 1000000 bytes goes out as slices of 786432 and 213568 bytes. They
                // encode to 1048576 and 284760 characters, together the 1333336 that the size
                // formula counted.
                if (blobAt < current.blob.size()) {
                    const QByteArray encoded =
                        current.blob.sliced(blobAt, std::min(slice, current.blob.size() - blobAt))
                            .toBase64();
                    // This may step past the end after a short last slice; the comparison above
                    // then fails and the part is finished.
                    blobAt += slice;
                    return encoded;
                }
                ++part;
                // Both marks start over with the part, or the next part's text would be skipped
                // and its blob begun midway.
                textDone = false;
                blobAt = 0;
            }
            return QByteArray();
        };
        return body;
    }

private:
    struct Part {
        QByteArray text;
        QByteArray blob;
    };
    std::vector<Part> m_parts;
    QByteArray m_text;
};

/// Entries stamped after `since`, in stamp order.
template <typename Value>
std::vector<std::pair<QString, const Value*>>
stampedSince(const std::map<QString, Value>& entries, qint64 since, qint64 (*stampOf)(const Value&))
{
    std::vector<std::pair<QString, const Value*>> picked;
    for (const auto& [id, value] : entries) {
        // Strictly later: a device whose cursor equals an entry's stamp already has that entry and
        // doesn't get it again.
        if (stampOf(value) > since) {
            // The pointers lead into the account's map, so the result is good only while that map
            // stays unchanged.
            picked.emplace_back(id, &value);
        }
    }
    // The map runs in id order, which says nothing about time, so the picked entries are sorted by
    // stamp.
    std::sort(picked.begin(), picked.end(), [stampOf](const auto& a, const auto& b) {
        return stampOf(*a.second) < stampOf(*b.second);
    });
    return picked;
}

void pulledItems(BlobTextBody& out, const char* list, const std::map<QString, ServerItem>& items,
                 const char* idKey, qint64 since)
{
    // The JSON is put together as text, because a JSON object would need every blob encoded in
    // memory at once.
    out.text(QByteArray("\"") + list + "\":[");
    bool first = true;
    for (const auto& [id, item] : stampedSince(items, since, &itemStamp)) {
        out.text(first ? "{\"" : ",{\"");
        first = false;
        // This text ends inside an open string: the blob's Base64 comes next, and the following
        // text() call closes the quote. The three calls have to stay in this order.
        out.text(QByteArray(idKey) + "\":\"" + id.toUtf8() + "\",\"blob\":\"");
        out.blob(item->blob);
        out.text("\",\"serverUpdatedAt\":");
        out.number(item->serverUpdatedAt);
        out.text("}");
    }
    out.text("]");
}

void pulledTombstones(BlobTextBody& out, const char* list,
                      const std::map<QString, qint64>& tombstones, const char* idKey, qint64 since)
{
    out.text(QByteArray("\"") + list + "\":[");
    bool first = true;
    for (const auto& [id, stamp] : stampedSince(tombstones, since, &tombstoneStamp)) {
        // The comma goes before each entry but the first, so none trails at the end of the array.
        out.text(first ? "{\"" : ",{\"");
        first = false;
        out.text(QByteArray(idKey) + "\":\"" + id.toUtf8() + "\",\"deletedAt\":");
        out.number(*stamp);
        out.text("}");
    }
    out.text("]");
}

Json deviceJson(const ServerDevice& device, const QString& currentDeviceId)
{
    // `isCurrent` depends on who asks: it compares with the device the request's token belongs to,
    // so the same device reads differently in two devices' lists.
    return Json{{"deviceId", device.deviceId.toStdString()},
                {"deviceName", device.deviceName.toStdString()},
                {"registeredAt", device.registeredAt},
                {"isCurrent", device.deviceId == currentDeviceId},
                {"revokedAt", optionalInt(device.revokedAt)}};
}

} // namespace

std::optional<QByteArray> RecordedRequest::header(QByteArrayView name) const
{
    for (const auto& [key, value] : headers) {
        // HTTP header names are not case-sensitive. The first match wins, and none differs from a
        // header that is present but empty.
        if (key.compare(name, Qt::CaseInsensitive) == 0) {
            return value;
        }
    }
    return std::nullopt;
}

nlohmann::ordered_json RecordedRequest::json() const
{
    // The last argument turns exceptions off: malformed text gives a discarded value. Its
    // is_object() is false, so the handlers answer it with 400.
    return nlohmann::ordered_json::parse(body.toStdString(), nullptr, false);
}

ServerResponse ServerResponse::json(int status, const nlohmann::ordered_json& body)
{
    ServerResponse response;
    response.status = status;
    response.body = QByteArray::fromStdString(body.dump());
    return response;
}

QByteArray ServerResponse::wholeBody() const
{
    if (!streamed) {
        return body;
    }
    QByteArray whole;
    whole.reserve(streamed->size);
    // Reading uses the stream up. Copies of a response share the same StreamedBody, so a second
    // call on one of them would find nothing left.
    for (QByteArray piece = streamed->next(); !piece.isEmpty(); piece = streamed->next()) {
        whole += piece;
    }
    return whole;
}

ServerResponse ServerResponse::error(int status, const QString& message)
{
    // Errors have one shape, {"error": message}, except where a test queues a plain-text failure
    // through failNext.
    return json(status, Json{{"error", message.toStdString()}});
}

ServerResponse ServerResponse::bytes(QByteArray body, QByteArray contentType)
{
    ServerResponse response;
    response.body = std::move(body);
    response.contentType = std::move(contentType);
    return response;
}

ServerDevice* ServerAccount::device(const QString& deviceId)
{
    const auto it = std::find_if(devices.begin(), devices.end(),
                                 [&](const ServerDevice& d) { return d.deviceId == deviceId; });
    // The pointer leads into the account's own list: look the device up again after the list has
    // grown. Null means the id is unknown.
    return it == devices.end() ? nullptr : &*it;
}

nlohmann::ordered_json* ServerAccount::share(const QString& shareId)
{
    const auto id = shareId.toStdString();
    const auto it = std::find_if(shares.begin(), shares.end(), [&](const Json& s) {
        // Tests can store a share of any shape through addShare, so an entry without a shareId is
        // passed over.
        return s.contains("shareId") && s["shareId"] == id;
    });
    return it == shares.end() ? nullptr : &*it;
}

qint64 ServerAccount::stamp(qint64 nowMs)
{
    // Stamps rise strictly even when the clock stands still or goes back. After 500, a call at 500
    // or at 400 gives 501, while a call at 900 gives 900. Two changes therefore don't share a
    // stamp, and a cursor can't skip one of them.
    lastStamp = std::max(nowMs, lastStamp + 1);
    return lastStamp;
}

TestSigningKey TestSigningKey::generate()
{
    // A key may be made before a server exists, so libsodium is started here as well.
    if (sodium_init() < 0) {
        throw std::runtime_error("libsodium could not be initialised");
    }
    TestSigningKey key;
    // libsodium writes through raw pointers, so both arrays need their full length beforehand.
    key.publicKey.resize(crypto_sign_PUBLICKEYBYTES);
    key.secretKey.resize(crypto_sign_SECRETKEYBYTES);
    crypto_sign_keypair(reinterpret_cast<unsigned char*>(key.publicKey.data()),
                        reinterpret_cast<unsigned char*>(key.secretKey.data()));
    return key;
}

QByteArray TestSigningKey::sign(const QByteArray& message) const
{
    QByteArray signature(crypto_sign_BYTES, Qt::Uninitialized);
    // The null argument leaves out the length: a detached Ed25519 signature has the fixed size the
    // array was given.
    crypto_sign_detached(reinterpret_cast<unsigned char*>(signature.data()), nullptr,
                         reinterpret_cast<const unsigned char*>(message.constData()),
                         static_cast<unsigned long long>(message.size()),
                         reinterpret_cast<const unsigned char*>(secretKey.constData()));
    return signature;
}

bool verifyEd25519(const QByteArray& message, const QByteArray& signature,
                   const QByteArray& publicKey)
{
    // The library reads fixed lengths from the raw pointers and has no way to see the arrays'
    // sizes, so a short key or signature must be refused before the call.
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
      m_nowMs([] { return QDateTime::currentMSecsSinceEpoch(); })
{
    if (sodium_init() < 0) {
        throw std::runtime_error("libsodium could not be initialised");
    }
    // No route is registered with QHttpServer itself, so requests arrive at this handler and the
    // class's own route table decides. That allows recording, overrides and replaced routes.
    m_server->setMissingHandler(
        [this](const QHttpServerRequest& request, QHttpServerResponder&& responder) {
            handle(request, std::move(responder));
        });
    // Port 0 lets the system pick a free port, so several servers can run side by side. A result
    // of 0 means that listening failed.
    m_port = m_server->listen(QHostAddress::LocalHost, 0);
    if (m_port == 0) {
        throw std::runtime_error("the test account server could not listen on 127.0.0.1");
    }
    // A forgotten server of a run by hand must not outlive its run by much.
    if (m_limits.lifetime) {
        // With `this` as context, the timer is dropped if the server is destroyed first.
        QTimer::singleShot(*m_limits.lifetime, this, [this] {
            // Closing the listeners refuses new connections; exhausted() then tells the owner that
            // the run is over.
            for (auto* server : m_server->servers()) {
                server->close();
            }
            reportExhausted();
        });
    }
    installProtocolRoutes();
}

// What one piecewise answer needs between two write signals. It lives on the heap in m_streaming,
// because signal handlers keep a plain pointer to it.
struct TestAccountServer::Streaming {
    std::unique_ptr<QHttpServerResponder> responder;
    // A QPointer turns null when the client's connection is destroyed, and pump() then stops
    // writing.
    QPointer<QTcpSocket> socket;
    std::shared_ptr<StreamedBody> body;
    // The piece in hand, and below it how much of it has gone: a piece can be written in several
    // steps when stopAt falls inside it.
    QByteArray piece;
    qsizetype pieceAt = 0;
    // Body bytes written over all pieces, without status line and headers; stopAt is measured
    // against this.
    qint64 written = 0;
    /// Where the body stops (none: at its end), and whether the connection closes there.
    std::optional<qint64> stopAt;
    bool cut = false;
    bool done = false;
    /// The connection's signals reach this answer only while it lives.
    QObject context;
};

// Defined here, after Streaming is complete, because destroying the owned entries needs the full
// type.
TestAccountServer::~TestAccountServer() = default;

void TestAccountServer::stream(QHttpServerResponder&& responder, const ServerResponse& response,
                               std::optional<qint64> stopAt, bool cut)
{
    auto streaming = std::make_unique<Streaming>();
    streaming->responder = std::make_unique<QHttpServerResponder>(std::move(responder));
    // Taken once the responder is in its lasting place, as the write signals of this socket drive
    // the rest of the answer.
    streaming->socket = streaming->responder->socket();
    streaming->body = response.streamed;
    // A plain body is wrapped as a stream of one piece, so pump() has a single case to deal with.
    if (!streaming->body) {
        auto whole = std::make_shared<StreamedBody>();
        whole->size = response.body.size();
        // The first call hands out the whole body and leaves an empty one, and the second call's
        // empty result marks the end.
        whole->next = [body = response.body]() mutable { return std::exchange(body, {}); };
        streaming->body = std::move(whole);
    }
    streaming->stopAt = stopAt;
    streaming->cut = cut;
    QHttpServerResponder& out = *streaming->responder;
    out.writeStatusLine(static_cast<QHttpServerResponder::StatusCode>(response.status));
    out.writeHeader("Content-Type", response.contentType);
    // The full size is announced even when the body will stop early, which is how the client can
    // tell that bytes are missing.
    out.writeHeader("Content-Length", QByteArray::number(streaming->body->size));
    for (const auto& [name, value] : response.headers) {
        out.writeHeader(name, value);
    }
    // The entry itself stays where it is when m_streaming moves its owning pointers about, so this
    // address remains good until the entry is erased.
    Streaming* raw = streaming.get();
    if (streaming->socket) {
        // The entry's own context object ends the connection when the entry is erased, so the
        // lambda can't run with a stale pointer.
        QObject::connect(streaming->socket, &QTcpSocket::bytesWritten, &streaming->context,
                         [this, raw] { pump(*raw); });
    }
    m_streaming.push_back(std::move(streaming));
    // The first round starts here; afterwards bytesWritten asks for more as the socket empties.
    pump(*raw);
}

void TestAccountServer::pump(Streaming& streaming)
{
    // A little is kept in the connection's buffer: the rest is made when it is taken.
    constexpr qint64 buffered = 1024 * 1024;
    // Writing pauses once a mebibyte waits in the socket. The next bytesWritten signal resumes it,
    // so a huge answer isn't built up in memory.
    while (!streaming.done && streaming.socket && streaming.socket->bytesToWrite() < buffered) {
        if (streaming.pieceAt == streaming.piece.size()) {
            streaming.piece = streaming.body->next();
            streaming.pieceAt = 0;
            // The end is only marked. Callers still hold a reference to the entry and may be
            // looping over the list, so handle() erases it at a later request.
            if (streaming.piece.isEmpty()) {
                streaming.done = true;
                streaming.body.reset();
                return;
            }
        }
        qint64 count = streaming.piece.size() - streaming.pieceAt;
        if (streaming.stopAt) {
            // With stopAt 100 and a piece of 250 bytes, the first round writes 100. The second has
            // 0 left and either cuts the connection or waits.
            count = std::min(count, *streaming.stopAt - streaming.written);
            if (count <= 0) {
                if (streaming.cut) {
                    streaming.done = true;
                    streaming.body.reset();
                    streaming.piece = QByteArray();
                    // disconnectFromHost lets data already buffered go out before it closes, so
                    // the client still receives the bytes up to the cut.
                    streaming.socket->disconnectFromHost();
                }
                return; // held until releaseHeld()
            }
        }
        streaming.responder->writeBody(streaming.piece.constData() + streaming.pieceAt, count);
        // Both counters move by the same amount, but pieceAt starts over with a new piece while
        // `written` runs on.
        streaming.pieceAt += count;
        streaming.written += count;
    }
}

void TestAccountServer::cutNextAfter(const QString& method, const QString& path, qint64 bytes)
{
    // `bytes` counts body bytes, so 0 sends the headers and then closes. The request itself is
    // carried out in full, and only its answer is cut.
    m_overrides.push_back(Override{method, path, std::nullopt, 1, Treatment::cutPart, bytes});
}

void TestAccountServer::holdNextAfter(const QString& method, const QString& path, qint64 bytes)
{
    // Like a cut, but the connection stays open at that point until releaseHeld() lets the
    // remainder go.
    m_overrides.push_back(Override{method, path, std::nullopt, 1, Treatment::holdPart, bytes});
}

bool TestAccountServer::isHolding() const
{
    // True once a part-held answer has reached its stopping point. `bytes` must be smaller than
    // the body: an answer that ends at or before that point counts as done. Answers held whole by
    // holdNext() are not looked at.
    return std::any_of(m_streaming.begin(), m_streaming.end(), [](const auto& streaming) {
        return !streaming->done && !streaming->cut && streaming->stopAt &&
               streaming->written == *streaming->stopAt;
    });
}

QString TestAccountServer::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_port);
}

void TestAccountServer::addRoute(const QString& method, const QString& pathPattern, bool bearer,
                                 Handler handler)
{
    // The pattern must cover the whole path. A route added later takes precedence, because
    // dispatch() searches from the back.
    m_routes.push_back(Route{method,
                             QRegularExpression(QRegularExpression::anchoredPattern(pathPattern)),
                             bearer, std::move(handler)});
}

ServerAccount& TestAccountServer::createAccount(const QString& userId,
                                                const QByteArray& authPublicKey,
                                                const QString& seedWrappedMasterKey)
{
    // An account that already exists keeps its devices, items and stamps; only its keys are
    // replaced.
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
    // 24 random bytes give 48 hex characters. The user isn't looked up here; dispatch() refuses a
    // token whose account doesn't exist.
    const auto token = QString::fromLatin1(randomBytes(24).toHex());
    m_tokens.insert(token, TokenOwner{userId, deviceId});
    return token;
}

void TestAccountServer::revokeTokens()
{
    // Accounts and devices stay as they are, so the next bearer request gets a 401 and a new login
    // can mend it.
    m_tokens.clear();
}

void TestAccountServer::addImage(const QString& userId, const QString& imageId,
                                 const QByteArray& bytes)
{
    // at() throws for an unknown user, so the account has to be created first.
    auto& account = m_accounts.at(userId);
    // The image takes a fresh stamp like an uploaded one, so devices see it in their next pull.
    account.images[imageId] = ServerItem{bytes, account.stamp(nowMs())};
}

void TestAccountServer::addShare(const QString& userId, nlohmann::ordered_json share)
{
    m_accounts.at(userId).shares.push_back(std::move(share));
}

void TestAccountServer::bumpViewCount(const QString& shareId, int by)
{
    for (auto& [userId, account] : m_accounts) {
        if (auto* share = account.share(shareId)) {
            auto& count = (*share)["viewCount"];
            // A share that a test stored without a count, or with a null one, is counted from 0.
            count = (count.is_number_integer() ? count.get<qint64>() : 0) + by;
        }
    }
}

void TestAccountServer::respondNext(const QString& method, const QString& path,
                                    ServerResponse response, int times)
{
    // The path is compared without the query, so one override for "/sync/pull" fits any cursor.
    // Overrides for the same method and path are used up in the order they were queued.
    m_overrides.push_back(Override{method, path, std::move(response), times});
}

void TestAccountServer::failNext(const QString& method, const QString& path, int status,
                                 QByteArray body, int times)
{
    ServerResponse response;
    response.status = status;
    // The failure is plain text and not the usual JSON error, as a proxy in front of a server
    // might send it.
    response.contentType = QByteArrayLiteral("text/plain");
    response.body = std::move(body);
    respondNext(method, path, std::move(response), times);
}

void TestAccountServer::stallNext(const QString& method, const QString& path)
{
    // A stalled request is not carried out: the account stays as it was and the client waits
    // without an answer.
    m_overrides.push_back(Override{method, path, std::nullopt, 1, Treatment::stall});
}

void TestAccountServer::dropNextAnswer(const QString& method, const QString& path)
{
    // Unlike a stall, the handler runs and its changes stay. The client just doesn't hear of it,
    // so a retry meets a server that has already applied the request.
    m_overrides.push_back(Override{method, path, std::nullopt, 1, Treatment::dropAnswer});
}

void TestAccountServer::holdNext(const QString& method, const QString& path)
{
    // The request is carried out at once; the finished answer waits for releaseHeld(). Changes
    // made in between don't show in it.
    m_overrides.push_back(Override{method, path, std::nullopt, 1, Treatment::hold});
}

void TestAccountServer::releaseHeld()
{
    // The list is taken over before anything is sent, so a change to m_held while the answers go
    // out can't disturb this loop.
    auto held = std::move(m_held);
    m_held.clear();
    for (auto& answer : held) {
        send(*answer.responder, answer.response, answer.method, answer.path);
    }
    for (const auto& streaming : m_streaming) {
        // Part-held answers lose their stopping point and go on from the byte they had reached.
        // Cut ones are left alone, as their connection is to be closed.
        if (!streaming->cut && streaming->stopAt) {
            streaming->stopAt.reset();
            pump(*streaming);
        }
    }
}

void TestAccountServer::dripNext(const QString& method, const QString& path)
{
    m_overrides.push_back(Override{method, path, std::nullopt, 1, Treatment::drip});
}

bool TestAccountServer::drip()
{
    // Each call sends one more byte of every dripping answer. For a body of 5 bytes, handle()
    // sends the first, four calls here send the others and return true, and the next one returns
    // false.
    bool sent = false;
    for (auto& dripping : m_dripping) {
        if (!dripping.rest.isEmpty()) {
            dripping.responder->writeBody(dripping.rest.left(1));
            dripping.rest.remove(0, 1);
            sent = true;
        }
    }
    return sent;
}

std::vector<RecordedRequest> TestAccountServer::requestsTo(const QString& method,
                                                           const QString& path) const
{
    std::vector<RecordedRequest> result;
    for (const auto& request : m_requests) {
        // The path is the percent-encoded one as recorded, without the query, so a test has to
        // pass it in that form.
        if (request.method == method && request.path == path) {
            result.push_back(request);
        }
    }
    return result;
}

void TestAccountServer::reportExhausted()
{
    // The request limit and the lifetime can both end a run; the flag makes the signal fire once.
    if (!m_exhausted) {
        m_exhausted = true;
        Q_EMIT exhausted();
    }
}

void TestAccountServer::handle(const QHttpServerRequest& request, QHttpServerResponder&& responder)
{
    RecordedRequest recorded;
    recorded.method = methodName(request.method());
    // The path stays encoded while routes are matched, so a "%2F" inside an id doesn't split it
    // into two segments. dispatch() decodes the captured parts afterwards.
    recorded.path = request.url().path(QUrl::FullyEncoded);
    recorded.query = request.url().query();
    recorded.headers = request.headers();
    recorded.body = request.body();

    // Answers streamed to their end are done with.
    m_streaming.erase(std::remove_if(m_streaming.begin(), m_streaming.end(),
                                     [](const auto& streaming) { return streaming->done; }),
                      m_streaming.end());
    ServerResponse response;
    qint64 stopAt = 0;
    // Requests count here whatever happens to them later. With a limit of 3, the fourth gets a 503
    // and is neither recorded nor announced through received().
    if (++m_handled > m_limits.maxRequests) {
        response = ServerResponse::error(503, QStringLiteral("test server request limit reached"));
    } else {
        if (m_recording) {
            m_requests.push_back(recorded);
        }
        // Announced before the request is carried out, so a listener still sees the account as it
        // was.
        Q_EMIT received(recorded.method, recorded.path);
        Treatment treatment = Treatment::answer;
        bool overridden = false;
        for (auto it = m_overrides.begin(); it != m_overrides.end(); ++it) {
            // The first override that fits is used and the search ends, so a request takes up one
            // override at most.
            if (it->method == recorded.method && it->path == recorded.path) {
                treatment = it->treatment;
                stopAt = it->bytes;
                // Only a queued answer replaces the handler. The other treatments change how the
                // real answer travels, so except for a stall it still has to be made by
                // dispatch().
                overridden = it->treatment == Treatment::answer;
                if (it->response) {
                    response = *it->response;
                }
                // Erasing makes the iterator invalid, which is why the loop is left straight
                // after.
                if (--it->remaining <= 0) {
                    m_overrides.erase(it);
                }
                break;
            }
        }
        if (treatment == Treatment::stall) {
            // The responder is parked with nothing written to it. This comes before dispatch(), so
            // the handler doesn't run.
            m_stalled.push_back(std::make_unique<QHttpServerResponder>(std::move(responder)));
            return;
        }
        if (!overridden) {
            response = dispatch(recorded);
        }
        if (treatment == Treatment::dropAnswer) {
            // By now dispatch() has made its changes, and only the answer is withheld.
            m_stalled.push_back(std::make_unique<QHttpServerResponder>(std::move(responder)));
            return;
        }
        if (treatment == Treatment::hold) {
            m_held.push_back({std::make_unique<QHttpServerResponder>(std::move(responder)),
                              response, recorded.method, recorded.path});
            return;
        }
        if (treatment == Treatment::drip) {
            // The body is joined first, because its full length has to be announced before the
            // first byte goes out.
            const QByteArray body = response.wholeBody();
            auto kept = std::make_unique<QHttpServerResponder>(std::move(responder));
            kept->writeStatusLine(static_cast<QHttpServerResponder::StatusCode>(response.status));
            kept->writeHeader("Content-Type", response.contentType);
            kept->writeHeader("Content-Length", QByteArray::number(body.size()));
            // One byte is sent straight away, so the client sees that the answer has begun; drip()
            // sends the others.
            kept->writeBody(body.left(1));
            m_dripping.push_back({std::move(kept), body.mid(1)});
            return;
        }
        if (treatment == Treatment::cutPart || treatment == Treatment::holdPart) {
            stream(std::move(responder), response, stopAt, treatment == Treatment::cutPart);
            // For a cut or part-held answer this signal means that sending has begun, not that the
            // body has arrived.
            Q_EMIT answered(recorded.method, recorded.path, response.status);
            return;
        }
    }
    if (response.streamed) {
        stream(std::move(responder), response, std::nullopt, false);
        Q_EMIT answered(recorded.method, recorded.path, response.status);
        // This path returns before the check at the end of the function, so the last permitted
        // request is tested for here too.
        if (m_handled == m_limits.maxRequests) {
            QTimer::singleShot(0, this, [this] { reportExhausted(); });
        }
        return;
    }

    send(responder, response, recorded.method, recorded.path);
    if (m_handled == m_limits.maxRequests) {
        // After the event loop has sent the last answer.
        QTimer::singleShot(0, this, [this] { reportExhausted(); });
    }
}

void TestAccountServer::send(QHttpServerResponder& responder, const ServerResponse& response,
                             const QString& method, const QString& path)
{
    responder.writeStatusLine(static_cast<QHttpServerResponder::StatusCode>(response.status));
    responder.writeHeader("Content-Type", response.contentType);
    // A streamed body is joined here, as this path writes the answer in one go. An answer that was
    // held whole comes this way.
    const QByteArray body = response.wholeBody();
    responder.writeHeader("Content-Length", QByteArray::number(body.size()));
    for (const auto& [name, value] : response.headers) {
        responder.writeHeader(name, value);
    }
    responder.writeBody(body);
    Q_EMIT answered(method, path, response.status);
}

ServerResponse TestAccountServer::dispatch(const RecordedRequest& request)
{
    // The newest route is tried first, so a test can replace a built-in one by adding its own with
    // the same method and path.
    for (auto it = m_routes.rbegin(); it != m_routes.rend(); ++it) {
        // A known path with the wrong verb falls through to the 404 at the end.
        if (it->method != request.method) {
            continue;
        }
        const auto match = it->pattern.match(request.path);
        if (!match.hasMatch()) {
            continue;
        }
        RouteContext context{request, {}};
        // The first captured text is the whole match and is left out, so captures[0] is the
        // pattern's first group. It is decoded here: "a%2Fb" reaches the handler as "a/b".
        for (const auto& captured : match.capturedTexts().mid(1)) {
            context.captures << QUrl::fromPercentEncoding(captured.toUtf8());
        }
        if (it->bearer) {
            const auto authorization = request.header("Authorization");
            const QByteArray prefix("Bearer ");
            // The scheme is compared exactly, with its capital B and one space.
            if (!authorization || !authorization->startsWith(prefix)) {
                return ServerResponse::error(401, QStringLiteral("Missing bearer token"));
            }
            const auto token = QString::fromUtf8(authorization->mid(prefix.size()));
            const auto owner = m_tokens.find(token);
            if (owner == m_tokens.end() || account(owner->userId) == nullptr) {
                return ServerResponse::error(401, QStringLiteral("Invalid token"));
            }
            // Handlers of bearer routes can use context.account without a null test. Routes
            // without a token don't pass here and must find the account themselves.
            context.account = account(owner->userId);
            context.deviceId = owner->deviceId;
        }
        return it->handler(context);
    }
    return ServerResponse::error(404, QStringLiteral("Not found"));
}

bool TestAccountServer::timestampAcceptable(qint64 timestamp) const
{
    // Clients sign whole seconds while the server's clock counts milliseconds. The window is open
    // to both sides and includes its ends.
    const auto now = nowMs() / 1000;
    return std::abs(now - timestamp) <= m_limits.timestampWindow.count();
}

void TestAccountServer::installProtocolRoutes()
{
    // Wraps a member function as a route handler, so the table below can name methods directly.
    const auto route = [this](const char* method, const char* path, bool bearer,
                              ServerResponse (TestAccountServer::*handler)(RouteContext&)) {
        addRoute(QLatin1String(method), QLatin1String(path), bearer,
                 [this, handler](RouteContext& c) { return (this->*handler)(c); });
    };
    // Registration, challenge and login need no token, because they are the steps that lead to
    // one.
    route("POST", "/devices/register", false, &TestAccountServer::registerDevice);
    route("POST", "/auth/challenge", false, &TestAccountServer::challenge);
    route("POST", "/auth/login", false, &TestAccountServer::login);
    route("GET", "/devices", true, &TestAccountServer::listDevices);
    route("PATCH", "/devices/([^/]+)/name", true, &TestAccountServer::renameDevice);
    route("POST", "/devices/([^/]+)/revoke", true, &TestAccountServer::revokeDevice);
    route("POST", "/sync/push", true, &TestAccountServer::push);
    route("GET", "/sync/pull", true, &TestAccountServer::pull);
    route("PUT", "/sync/images/([^/]+)", true, &TestAccountServer::uploadImage);
    route("POST", "/shares", true, &TestAccountServer::uploadShare);
    route("DELETE", "/shares/([^/]+)", true, &TestAccountServer::revokeShare);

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
    // The handler keeps a pointer to the kind, which is a constant of this file and so outlives
    // the routes.
    for (const ItemKind* kind : {&noteKind, &folderKind}) {
        const auto path = QStringLiteral("/sync/%1/([^/]+)").arg(QLatin1String(kind->list));
        addRoute(QStringLiteral("GET"), path, true, [kind](RouteContext& c) {
            const auto& items = c.account->*kind->items;
            const auto it = items.find(c.captures.value(0));
            if (it == items.end()) {
                return ServerResponse::error(404, QStringLiteral("Not found"));
            }
            return ServerResponse::json(200, Json{{kind->idKey, it->first.toStdString()},
                                                  {"blob", toBase64(it->second.blob)},
                                                  {"serverUpdatedAt", it->second.serverUpdatedAt}});
        });
    }
    addRoute(QStringLiteral("GET"), QStringLiteral("/sync/images/([^/]+)"), true,
             [](RouteContext& c) {
                 const auto it = c.account->images.find(c.captures.value(0));
                 if (it == c.account->images.end()) {
                     return ServerResponse::error(404, QStringLiteral("Image not found"));
                 }
                 // An image goes out as its stored bytes, while notes and folders travel as Base64
                 // inside JSON.
                 return ServerResponse::bytes(it->second.blob);
             });
}

ServerResponse TestAccountServer::registerDevice(RouteContext& context)
{
    const auto body = context.request.json();
    if (!body.is_object() || !isText(body, "userId") || !isText(body, "deviceId") ||
        !isText(body, "devicePubKey") || !isText(body, "deviceName")) {
        return badRequest("Malformed registration");
    }
    // The decoded length is checked, so Base64 that is well formed but holds a key of the wrong
    // size is refused as well.
    const auto devicePubKey = fromBase64(body["devicePubKey"].get<std::string>());
    if (!devicePubKey || devicePubKey->size() != crypto_sign_PUBLICKEYBYTES) {
        return badRequest("Invalid device key");
    }
    const auto userId = text(body, "userId");
    const auto deviceId = text(body, "deviceId");
    if (!isItemId(deviceId)) {
        return badRequest("Invalid device id");
    }
    // A first device brings the account's keys; a joining one brings a signature and a timestamp.
    // One field is enough to pick a form, so half a form is reported as malformed further down.
    const bool firstForm = body.contains("authPubKey") || body.contains("seedWrappedMasterKey");
    const bool joinForm = body.contains("signature") || body.contains("timestamp");
    // Equal flags mean both forms or neither, for example an authPubKey together with a signature.
    if (firstForm == joinForm) {
        return badRequest("Ambiguous registration");
    }

    if (firstForm) {
        if (!isText(body, "authPubKey") || !isText(body, "seedWrappedMasterKey")) {
            return badRequest("Malformed registration");
        }
        const auto authKey = fromBase64(body["authPubKey"].get<std::string>());
        if (!authKey || authKey->size() != crypto_sign_PUBLICKEYBYTES ||
            !fromBase64(body["seedWrappedMasterKey"].get<std::string>())) {
            return badRequest("Invalid account key");
        }
        // Registering can't overwrite an account: another device has to join it with a signature.
        if (account(userId) != nullptr) {
            return ServerResponse::error(409, QStringLiteral("Account already exists"));
        }
        createAccount(userId, *authKey, text(body, "seedWrappedMasterKey"));
    } else {
        if (!isText(body, "signature") || !isInt(body, "timestamp")) {
            return badRequest("Malformed registration");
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
        // The signed text has no separators and uses the device key's Base64 text as sent, not its
        // decoded bytes. Client and server must build it byte for byte alike.
        const QByteArray message =
            userId.toUtf8() + deviceId.toUtf8() +
            QByteArray::fromStdString(body["devicePubKey"].get<std::string>()) +
            QByteArray::number(timestamp);
        // The account's auth key is checked, not the device's own: joining proves possession of
        // the phrase. The optional is tested first, so it is dereferenced only when decoding
        // worked.
        if (!signature || !verifyEd25519(message, *signature, existing->authPublicKey)) {
            return ServerResponse::error(401, QStringLiteral("Invalid signature"));
        }
    }
    // Both forms have made sure by now that the account exists.
    auto& owner = *account(userId);
    auto* device = owner.device(deviceId);
    // Revoking is final for a device id: a valid signature doesn't bring it back.
    if (device != nullptr && device->revokedAt) {
        return ServerResponse::error(403, QStringLiteral("Device revoked"));
    }
    // A device that registers again keeps its entry and its registeredAt; only name and key are
    // renewed.
    if (device == nullptr) {
        owner.devices.push_back(ServerDevice{deviceId, {}, {}, nowMs(), std::nullopt});
        device = &owner.devices.back();
    }
    device->deviceName = text(body, "deviceName");
    device->devicePubKey = text(body, "devicePubKey");
    return ServerResponse::json(201, Json{{"deviceId", deviceId.toStdString()}});
}

ServerResponse TestAccountServer::challenge(RouteContext& context)
{
    const auto body = context.request.json();
    if (!body.is_object() || !isText(body, "userId")) {
        return badRequest("Malformed challenge request");
    }
    const auto userId = text(body, "userId");
    if (account(userId) == nullptr) {
        return ServerResponse::error(404, QStringLiteral("Account not found"));
    }
    const auto id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // 32 random bytes, handed out as 44 characters of Base64. The text is stored as sent, because
    // login() compares it as text.
    const auto challengeText = QString::fromLatin1(randomBytes(32).toBase64());
    // Several challenges for one user can be open at once, as they are kept by their own id.
    m_challenges.insert(id, PendingChallenge{userId, challengeText, nowMs()});
    return ServerResponse::json(
        200, Json{{"challengeId", id.toStdString()}, {"challenge", challengeText.toStdString()}});
}

ServerResponse TestAccountServer::login(RouteContext& context)
{
    const auto body = context.request.json();
    if (!body.is_object() || !isText(body, "userId") || !isText(body, "deviceId") ||
        !isInt(body, "timestamp") || !isText(body, "challengeId") || !isText(body, "challenge") ||
        !isText(body, "signature")) {
        return badRequest("Malformed login");
    }
    const auto userId = text(body, "userId");
    const auto deviceId = text(body, "deviceId");
    // A challenge is good for one attempt, and only for a while.
    const auto pending = m_challenges.take(text(body, "challengeId"));
    // The challenge is already out of the table here, so a failed attempt uses it up too. One that
    // was issued to another user is refused.
    if (pending.userId != userId || pending.challenge != text(body, "challenge")) {
        return ServerResponse::error(401, QStringLiteral("Unknown challenge"));
    }
    // Issue time and clock are in milliseconds, the lifetime in seconds. An age exactly equal to
    // the lifetime still passes.
    if (nowMs() - pending.issuedAt > m_limits.challengeLifetime.count() * 1000) {
        return ServerResponse::error(401, QStringLiteral("Challenge expired"));
    }
    auto* existing = account(userId);
    if (existing == nullptr) {
        return ServerResponse::error(404, QStringLiteral("Account not found"));
    }
    const auto timestamp = body["timestamp"].get<qint64>();
    if (!timestampAcceptable(timestamp)) {
        return ServerResponse::error(401, QStringLiteral("Timestamp out of range"));
    }
    // The signature covers the challenge's raw bytes, unlike registration, where the Base64 text
    // of the device key is signed.
    const auto challengeBytes = fromBase64(pending.challenge.toStdString());
    const auto signature = fromBase64(body["signature"].get<std::string>());
    const QByteArray message = userId.toUtf8() + deviceId.toUtf8() +
                               challengeBytes.value_or(QByteArray()) +
                               QByteArray::number(timestamp);
    if (!signature || !verifyEd25519(message, *signature, existing->authPublicKey)) {
        return ServerResponse::error(401, QStringLiteral("Invalid signature"));
    }
    // Looked up after the signature, so only a holder of the account's key learns whether a device
    // is unknown or revoked.
    const auto* device = existing->device(deviceId);
    if (device == nullptr) {
        return ServerResponse::error(401, QStringLiteral("Unknown device"));
    }
    if (device->revokedAt) {
        // A test can set another answer for a revoked device's login; without one it is a 403.
        return m_revokedLogin.value_or(
            ServerResponse::error(403, QStringLiteral("Device revoked")));
    }
    const auto token = issueToken(userId, deviceId);
    return ServerResponse::json(200, Json{{"token", token.toStdString()}});
}

ServerResponse TestAccountServer::renameDevice(RouteContext& context)
{
    const auto body = context.request.json();
    if (!body.is_object() || !isText(body, "deviceName")) {
        return badRequest("Malformed name change");
    }
    // The search stays within the caller's own account, so another account's device id gives a
    // 404.
    auto* device = context.account->device(context.captures.value(0));
    if (device == nullptr) {
        return ServerResponse::error(404, QStringLiteral("Device not found"));
    }
    device->deviceName = text(body, "deviceName");
    return ServerResponse::json(200, deviceJson(*device, context.deviceId));
}

ServerResponse TestAccountServer::listDevices(RouteContext& context)
{
    Json devices = Json::array();
    for (const auto& device : context.account->devices) {
        // Revoked devices stay in the list and are told apart by their revokedAt.
        devices.push_back(deviceJson(device, context.deviceId));
    }
    return ServerResponse::json(200, Json{{"devices", devices}});
}

ServerResponse TestAccountServer::revokeDevice(RouteContext& context)
{
    auto* device = context.account->device(context.captures.value(0));
    if (device == nullptr) {
        return ServerResponse::error(404, QStringLiteral("Device not found"));
    }
    // A repeated revoke succeeds as well but keeps the time of the first.
    if (!device->revokedAt) {
        device->revokedAt = nowMs();
    }
    // A revoked device is signed out everywhere at once.
    for (auto it = m_tokens.begin(); it != m_tokens.end();) {
        // Both ids are compared, since a device id is unique only within its account. erase()
        // gives the next entry, so the loop steps forward only when nothing was removed.
        if (it->userId == context.account->userId && it->deviceId == device->deviceId) {
            it = m_tokens.erase(it);
        } else {
            ++it;
        }
    }
    return ServerResponse::json(200, deviceJson(*device, context.deviceId));
}

ServerResponse TestAccountServer::push(RouteContext& context)
{
    const auto body = context.request.json();
    // Everything is checked before anything is applied: a refused push changes nothing.
    if (!body.is_object() || !validItems(body, noteKind) ||
        !validTombstones(body, "tombstones", "noteId") || !validItems(body, folderKind) ||
        !validTombstones(body, "folderTombstones", "folderId") ||
        !validTombstones(body, "imageTombstones", "imageId")) {
        return badRequest("Malformed push");
    }
    auto& account = *context.account;
    // One reading of the clock serves the whole push; stamp() still keeps the entries apart. Three
    // changes at 1000 on a fresh account get 1000, 1001 and 1002.
    const qint64 now = nowMs();
    Json accepted = Json::array();
    Json conflicts = Json::array();
    Json acceptedFolders = Json::array();
    Json folderConflicts = Json::array();
    // Items are applied before the deletions of their kind, so an id that a push names in both
    // ends up deleted. The other order would bring it back.
    applyItems(account, body, noteKind, now, accepted, conflicts);
    applyTombstones(account, body["tombstones"], "noteId", account.notes, account.noteTombstones,
                    now);
    applyItems(account, body, folderKind, now, acceptedFolders, folderConflicts);
    applyTombstones(account, body["folderTombstones"], "folderId", account.folders,
                    account.folderTombstones, now);
    applyTombstones(account, body["imageTombstones"], "imageId", account.images,
                    account.imageTombstones, now);
    // Deletions aren't confirmed one by one: the 200 itself says that they were applied.
    return ServerResponse::json(200, Json{{"accepted", accepted},
                                          {"conflicts", conflicts},
                                          {"acceptedFolders", acceptedFolders},
                                          {"folderConflicts", folderConflicts}});
}

ServerResponse TestAccountServer::pull(RouteContext& context)
{
    bool ok = false;
    const qint64 since =
        QUrlQuery(context.request.query).queryItemValue(QStringLiteral("since")).toLongLong(&ok);
    // A missing or empty `since` fails the conversion just as text does, so a first pull has to
    // send a number such as 0.
    if (!ok) {
        return badRequest("Malformed cursor");
    }
    const auto& account = *context.account;
    BlobTextBody body;
    body.text("{");
    // Lists and commas alternate by hand from here on, so a new list needs its own separator.
    pulledItems(body, "notes", account.notes, "noteId", since);
    body.text(",");
    pulledTombstones(body, "tombstones", account.noteTombstones, "noteId", since);
    body.text(",");
    pulledItems(body, "folders", account.folders, "folderId", since);
    body.text(",");
    pulledTombstones(body, "folderTombstones", account.folderTombstones, "folderId", since);
    // Images are listed by id and size only; a device fetches the bytes with a GET per image,
    // which keeps them out of this answer.
    body.text(",\"images\":[");
    bool first = true;
    for (const auto& [id, image] : stampedSince(account.images, since, &itemStamp)) {
        body.text(first ? "" : ",");
        first = false;
        body.text(QByteArray::fromStdString(Json{{"imageId", id.toStdString()},
                                                 {"blobSize", image->blob.size()},
                                                 {"serverUpdatedAt", image->serverUpdatedAt}}
                                                .dump()));
    }
    body.text("],");
    pulledTombstones(body, "imageTombstones", account.imageTombstones, "imageId", since);
    body.text("}");
    ServerResponse response;
    // The body holds its own QByteArray values, so a push that arrives while this answer is still
    // going out doesn't change it.
    response.streamed = body.finish();
    return response;
}

ServerResponse TestAccountServer::uploadImage(RouteContext& context)
{
    const auto imageId = context.captures.value(0);
    if (!isItemId(imageId)) {
        return badRequest("Invalid image id");
    }
    // The match is exact: a missing header or one with added parameters gets a 415.
    if (context.request.header("Content-Type") != QByteArray("application/octet-stream")) {
        return ServerResponse::error(415, QStringLiteral("Expected application/octet-stream"));
    }
    auto& account = *context.account;
    const qint64 stamp = account.stamp(nowMs());
    // No last known stamp is asked for, unlike notes and folders: a second upload under the same
    // id simply replaces the first.
    account.images[imageId] = ServerItem{context.request.body, stamp};
    // The upload brings a deleted id back, so its tombstone must go or a pull would report the
    // image both ways.
    account.imageTombstones.erase(imageId);
    return ServerResponse::json(200, Json{{"serverUpdatedAt", stamp}});
}

ServerResponse TestAccountServer::uploadShare(RouteContext& context)
{
    const auto body = context.request.json();
    if (!body.is_object() || !isText(body, "shareId") || !isText(body, "sourceNoteId") ||
        !isText(body, "publicTitle") || !isText(body, "updateMode") ||
        !isInt(body, "cryptoVersion") || !isTextOrNull(body, "encryptedPassword") ||
        !isText(body, "blobBase64") || !isIntOrNull(body, "expiresAt") ||
        !isIntOrNull(body, "maxViewCount")) {
        return badRequest("Malformed share");
    }
    // Checked apart from the shape, so a well-formed share of another version gets its own
    // message.
    if (body["cryptoVersion"].get<qint64>() != 1) {
        return badRequest("Unsupported crypto version");
    }
    if (!isShareId(text(body, "shareId")) || !isItemId(text(body, "sourceNoteId"))) {
        return badRequest("Invalid id");
    }
    const auto blob = fromBase64(body["blobBase64"].get<std::string>());
    if (!blob) {
        return badRequest("Invalid blob");
    }
    // A test can make the server answer one upload under another id than the client asked for. The
    // replacement is used as given, and a refused upload doesn't use it up because the checks come
    // first.
    const QString shareId = m_nextShareId.value_or(text(body, "shareId"));
    m_nextShareId.reset();

    auto& account = *context.account;
    const qint64 now = nowMs();
    auto* existing = account.share(shareId);
    // `existing` is null exactly when this is true, so the fields below read it only for an
    // update. Among what they keep is revokedAt, so uploading again doesn't revive a revoked
    // share.
    const bool created = existing == nullptr;
    // An update keeps what the server counts and when it first saw the share.
    Json share{{"shareId", shareId.toStdString()},
               {"sourceNoteId", body["sourceNoteId"]},
               {"publicTitle", body["publicTitle"]},
               {"updateMode", body["updateMode"]},
               {"cryptoVersion", 1},
               {"blobSize", blob->size()},
               {"encryptedPassword", body["encryptedPassword"]},
               {"maxViewCount", body["maxViewCount"]},
               {"viewCount", created ? Json(0) : (*existing)["viewCount"]},
               {"createdAt", created ? Json(now) : (*existing)["createdAt"]},
               {"updatedAt", now},
               {"expiresAt", body["expiresAt"]},
               {"revokedAt", created ? Json(nullptr) : (*existing)["revokedAt"]}};
    if (created) {
        account.shares.push_back(share);
    } else {
        *existing = share;
    }
    // The blob is stored apart from the share's JSON, so listing the shares sends blobSize but not
    // the contents.
    account.shareBlobs[shareId] = *blob;
    // The id may have been replaced above by one of any form; the signal goes out only for a
    // well-formed one.
    if (isShareId(shareId)) {
        Q_EMIT shareUploaded(shareId, *blob);
    }
    // 201 tells the client that the share is new, 200 that one was updated.
    return ServerResponse::json(created ? 201 : 200, Json{{"share", share}});
}

ServerResponse TestAccountServer::revokeShare(RouteContext& context)
{
    auto* share = context.account->share(context.captures.value(0));
    if (share == nullptr) {
        return ServerResponse::error(404, QStringLiteral("Share not found"));
    }
    // The first revocation's time stands when the request is repeated, and the repeat still
    // succeeds.
    if ((*share)["revokedAt"].is_null()) {
        (*share)["revokedAt"] = nowMs();
    }
    ServerResponse response;
    // 204 carries no body, so the response's body is left as it was built.
    response.status = 204;
    return response;
}

} // namespace varnel::test
