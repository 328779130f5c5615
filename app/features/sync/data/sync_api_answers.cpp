#include "features/sync/data/sync_api_answers.h"

#include "core/utils/exceptions.h"
#include "core/utils/uuid.h"

#include <QStringDecoder>

namespace varnel {

namespace {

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

/// A note or folder with its blob: the id under `idKey`, "blob" and "serverUpdatedAt". A blob
/// that is not Base64 is read as empty: the engine sets that one item aside, as any other that
/// does not open.
template <typename T> std::optional<T> readBlobItem(const JsonShape& json, const char* idKey)
{
    auto id = json.entryId(idKey, &isUuidV4);
    auto blob = json.itemBlob("blob");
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

} // namespace

QString answerText(const QByteArray& body, const QByteArray& contentType)
{
    return decodeBody(body, contentType);
}

JsonShape answerJson(const QByteArray& body, const QByteArray& contentType,
                     const QString& operation)
{
    return JsonShape::parseObject(jsonText(body, contentType), operation);
}

std::optional<QStringDecoder> answerJsonDecoder(const QByteArray& contentType)
{
    const QByteArray charset = bodyCharset(contentType);
    if (isUtf8(charset)) {
        return std::nullopt;
    }
    QStringDecoder decoder(charset.constData());
    if (!decoder.isValid()) {
        return QStringDecoder(QStringConverter::Latin1);
    }
    return decoder;
}

ChallengeResponse readChallengeAnswer(const JsonShape& json)
{
    ChallengeResponse result;
    result.challengeId = json.requireString("challengeId");
    result.challenge = json.requireBase64("challenge");
    return result;
}

QString readLoginAnswer(const JsonShape& json)
{
    return json.requireString("token");
}

QString readAccountKeyAnswer(const JsonShape& json)
{
    return json.requireBase64("seedWrappedMasterKey");
}

std::vector<DeviceInfo> readDeviceListAnswer(const JsonShape& json)
{
    return readEntries<DeviceInfo>(json.requireObjectList("devices"), &DeviceInfo::fromJson);
}

PushResult readPushAnswer(const JsonShape& json)
{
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
    return result;
}

ServerNote readFetchedNoteAnswer(const JsonShape& json)
{
    return readFetchedItem<ServerNote>(json, "noteId");
}

ServerFolder readFetchedFolderAnswer(const JsonShape& json)
{
    return readFetchedItem<ServerFolder>(json, "folderId");
}

qint64 readImageUploadAnswer(const JsonShape& json)
{
    return json.requireInt("serverUpdatedAt");
}

SharedNoteInfo readShareAnswer(const JsonShape& json, const QString& operation)
{
    auto share = SharedNoteInfo::fromJson(json.requireObject("share"));
    if (!share) {
        throw FormatException(
            QStringLiteral("%1: the server's response has an invalid id in \"share\"")
                .arg(operation));
    }
    return std::move(*share);
}

std::vector<SharedNoteInfo> readShareListAnswer(const JsonShape& json)
{
    return readEntries<SharedNoteInfo>(json.requireObjectList("shares"), &SharedNoteInfo::fromJson);
}

} // namespace varnel
