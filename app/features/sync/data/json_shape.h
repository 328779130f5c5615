#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>
#include <vector>

namespace varnel {

/// The object of `utf8` when it is plain JSON (ASCII texts without escapes, integers, true,
/// false, null, arrays and objects without repeated keys), with the values Qt's parser gives it;
/// none for anything else, valid or not, which is left to that parser.
[[nodiscard]] std::optional<QJsonObject> readPlainJsonObject(QByteArrayView utf8);

/// Logs that an entry of a list was skipped because the id under `key` is not of its form; the
/// log names the entry (`path`, such as "notes[3]"), never the id, which is whatever the server
/// sent.
void warnSkippedEntry(const QString& operation, const QString& path, const char* key);

/// Logs that the blob under `key` of an entry (`path`, such as "notes[3]") is not Base64 and is
/// read as one that does not open.
void warnUnreadableBlob(const QString& operation, const QString& path, const char* key);

/// A read-only view of one JSON object of a server response. Every accessor checks that the
/// key is there and holds the expected type, and otherwise raises a FormatException naming the
/// operation and the key (never the response itself, which may carry a token). Responses are
/// read with Qt's JSON parser: a pull of megabytes of blobs is parsed several times faster than
/// by the general JSON library, and reading needs no key order.
class JsonShape
{
public:
    /// Parses a response, UTF-8 JSON text, that must be one JSON object. Invalid UTF-8 is a
    /// format error like any other malformed text.
    [[nodiscard]] static JsonShape parseObject(QByteArrayView utf8, const QString& operation);

    [[nodiscard]] QString requireString(const char* key) const;
    /// Absent or null give none.
    [[nodiscard]] std::optional<QString> optionalString(const char* key) const;
    [[nodiscard]] qint64 requireInt(const char* key) const;
    [[nodiscard]] std::optional<qint64> optionalInt(const char* key) const;
    [[nodiscard]] bool requireBool(const char* key) const;
    /// An integer of milliseconds since the epoch, as a local date-time.
    [[nodiscard]] QDateTime requireTime(const char* key) const;
    /// The same, or none when absent or null.
    [[nodiscard]] std::optional<QDateTime> optionalTime(const char* key) const;
    /// A text that must be standard padded Base64; gives the text as received.
    [[nodiscard]] QString requireBase64(const char* key) const;
    /// The same check; gives the decoded bytes.
    [[nodiscard]] QByteArray requireBase64Bytes(const char* key) const;
    /// An item's blob: a text that must be there. Text that is not standard padded Base64 gives
    /// no bytes (with a logged warning that names the entry), so that the item reads as one
    /// whose blob does not open instead of failing the whole answer.
    [[nodiscard]] QByteArray itemBlob(const char* key) const;
    /// A text that `isValid` accepts; anything else is a format error.
    [[nodiscard]] QString requireId(const char* key, bool (*isValid)(const QString&)) const;
    /// The id of a list entry: a text as requireId, but none when `isValid` refuses it (with a
    /// logged warning that names the entry, never the text), so the caller skips that entry.
    [[nodiscard]] std::optional<QString> entryId(const char* key,
                                                 bool (*isValid)(const QString&)) const;
    /// A member that must be an object.
    [[nodiscard]] JsonShape requireObject(const char* key) const;
    /// A list whose every element must be an object.
    [[nodiscard]] std::vector<JsonShape> requireObjectList(const char* key) const;
    /// Like requireObjectList, but absent or null give an empty list.
    [[nodiscard]] std::vector<JsonShape> optionalObjectList(const char* key) const;

private:
    JsonShape(QJsonObject object, QString operation, QString path);

    /// Undefined when absent.
    QJsonValue find(const char* key) const;
    QJsonValue require(const char* key) const;
    [[noreturn]] void fail(const QString& what) const;
    [[noreturn]] void wrongType(const char* key, const char* expected) const;
    QString keyPath(const char* key) const;

    QJsonObject m_object;
    QString m_operation;
    QString m_path;
};

} // namespace varnel
