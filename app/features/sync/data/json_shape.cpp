#include "features/sync/data/json_shape.h"

#include "features/sync/data/sync_log.h"

#include "core/utils/exceptions.h"
#include "core/utils/text_codec.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QVariant>

namespace varnel {

namespace {

/// Qt keeps a JSON number written without fraction or exponent that fits 64 bits as an
/// integer; everything else (1.5, 1e3, 2^64) is a double, which no integer field accepts.
bool isInteger(const QJsonValue& v)
{
    return v.isDouble() && v.toVariant().typeId() == QMetaType::LongLong;
}

} // namespace

JsonShape::JsonShape(QJsonObject object, QString operation, QString path)
    : m_object(std::move(object)), m_operation(std::move(operation)), m_path(std::move(path))
{}

JsonShape JsonShape::parseObject(QByteArrayView utf8, const QString& operation)
{
    QJsonParseError error;
    const auto document =
        QJsonDocument::fromJson(QByteArray::fromRawData(utf8.data(), utf8.size()), &error);
    if (error.error != QJsonParseError::NoError) {
        throw FormatException(
            QStringLiteral("%1: the server's response is not valid JSON").arg(operation));
    }
    if (!document.isObject()) {
        throw FormatException(
            QStringLiteral("%1: the server's response is not a JSON object").arg(operation));
    }
    return JsonShape(document.object(), operation, {});
}

QString JsonShape::keyPath(const char* key) const
{
    const auto name = QString::fromUtf8(key);
    return m_path.isEmpty() ? name : m_path + QLatin1Char('.') + name;
}

void JsonShape::fail(const QString& what) const
{
    throw FormatException(QStringLiteral("%1: the server's response %2").arg(m_operation, what));
}

void JsonShape::wrongType(const char* key, const char* expected) const
{
    fail(QStringLiteral("has \"%1\" of the wrong type (expected %2)")
             .arg(keyPath(key), QString::fromUtf8(expected)));
}

QJsonValue JsonShape::find(const char* key) const
{
    return m_object.value(QLatin1String(key));
}

QJsonValue JsonShape::require(const char* key) const
{
    auto v = find(key);
    if (v.isUndefined()) {
        fail(QStringLiteral("lacks \"%1\"").arg(keyPath(key)));
    }
    return v;
}

QString JsonShape::requireString(const char* key) const
{
    const auto v = require(key);
    if (!v.isString()) {
        wrongType(key, "a text");
    }
    return v.toString();
}

std::optional<QString> JsonShape::optionalString(const char* key) const
{
    const auto v = find(key);
    if (v.isUndefined() || v.isNull()) {
        return std::nullopt;
    }
    if (!v.isString()) {
        wrongType(key, "a text or null");
    }
    return v.toString();
}

qint64 JsonShape::requireInt(const char* key) const
{
    const auto v = require(key);
    if (!isInteger(v)) {
        wrongType(key, "an integer");
    }
    return v.toInteger();
}

std::optional<qint64> JsonShape::optionalInt(const char* key) const
{
    const auto v = find(key);
    if (v.isUndefined() || v.isNull()) {
        return std::nullopt;
    }
    if (!isInteger(v)) {
        wrongType(key, "an integer or null");
    }
    return v.toInteger();
}

bool JsonShape::requireBool(const char* key) const
{
    const auto v = require(key);
    if (!v.isBool()) {
        wrongType(key, "a boolean");
    }
    return v.toBool();
}

QDateTime JsonShape::requireTime(const char* key) const
{
    return QDateTime::fromMSecsSinceEpoch(requireInt(key));
}

std::optional<QDateTime> JsonShape::optionalTime(const char* key) const
{
    const auto ms = optionalInt(key);
    if (!ms) {
        return std::nullopt;
    }
    return QDateTime::fromMSecsSinceEpoch(*ms);
}

QString JsonShape::requireBase64(const char* key) const
{
    auto text = requireString(key);
    if (!tryDecodeBase64(QStringView(text))) {
        fail(QStringLiteral("has invalid Base64 in \"%1\"").arg(keyPath(key)));
    }
    return text;
}

QByteArray JsonShape::requireBase64Bytes(const char* key) const
{
    auto bytes = tryDecodeBase64(QStringView(requireString(key)));
    if (!bytes) {
        fail(QStringLiteral("has invalid Base64 in \"%1\"").arg(keyPath(key)));
    }
    return std::move(*bytes);
}

QString JsonShape::requireId(const char* key, bool (*isValid)(const QString&)) const
{
    auto id = requireString(key);
    if (!isValid(id)) {
        fail(QStringLiteral("has an invalid id in \"%1\"").arg(keyPath(key)));
    }
    return id;
}

std::optional<QString> JsonShape::entryId(const char* key, bool (*isValid)(const QString&)) const
{
    auto id = requireString(key);
    if (!isValid(id)) {
        // The id itself stays out of the log: it is whatever the server sent.
        qCWarning(lcSync).noquote()
            << QStringLiteral("%1: skipped the entry %2, whose \"%3\" is not a valid id")
                   .arg(m_operation, m_path, QString::fromUtf8(key));
        return std::nullopt;
    }
    return id;
}

JsonShape JsonShape::requireObject(const char* key) const
{
    const auto v = require(key);
    if (!v.isObject()) {
        wrongType(key, "an object");
    }
    return JsonShape(v.toObject(), m_operation, keyPath(key));
}

std::vector<JsonShape> JsonShape::requireObjectList(const char* key) const
{
    const auto v = require(key);
    if (!v.isArray()) {
        wrongType(key, "a list");
    }
    const QJsonArray list = v.toArray();
    std::vector<JsonShape> items;
    items.reserve(std::size_t(list.size()));
    for (qsizetype i = 0; i < list.size(); ++i) {
        const auto item = list.at(i);
        const auto path = QStringLiteral("%1[%2]").arg(keyPath(key)).arg(i);
        if (!item.isObject()) {
            fail(QStringLiteral("has \"%1\" of the wrong type (expected an object)").arg(path));
        }
        items.push_back(JsonShape(item.toObject(), m_operation, path));
    }
    return items;
}

std::vector<JsonShape> JsonShape::optionalObjectList(const char* key) const
{
    const auto v = find(key);
    if (v.isUndefined() || v.isNull()) {
        return {};
    }
    return requireObjectList(key);
}

} // namespace varnel
