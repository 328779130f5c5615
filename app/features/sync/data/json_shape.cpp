#include "features/sync/data/json_shape.h"

#include "core/utils/exceptions.h"
#include "core/utils/text_codec.h"

#include <QLoggingCategory>

#include <limits>

namespace varnel {

namespace {

Q_LOGGING_CATEGORY(lcSyncResponse, "varnel.sync")

} // namespace

JsonShape::JsonShape(std::shared_ptr<const nlohmann::ordered_json> root,
                     const nlohmann::ordered_json* value, QString operation, QString path)
    : m_root(std::move(root)), m_value(value), m_operation(std::move(operation)),
      m_path(std::move(path))
{}

JsonShape JsonShape::parseObject(QByteArrayView utf8, const QString& operation)
{
    auto parsed = nlohmann::ordered_json::parse(utf8.begin(), utf8.end(), nullptr, false);
    if (parsed.is_discarded()) {
        throw FormatException(
            QStringLiteral("%1: the server's response is not valid JSON").arg(operation));
    }
    if (!parsed.is_object()) {
        throw FormatException(
            QStringLiteral("%1: the server's response is not a JSON object").arg(operation));
    }
    auto root = std::make_shared<const nlohmann::ordered_json>(std::move(parsed));
    const auto* value = root.get();
    return JsonShape(std::move(root), value, operation, {});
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

const nlohmann::ordered_json* JsonShape::find(const char* key) const
{
    const auto it = m_value->find(key);
    return it == m_value->end() ? nullptr : &*it;
}

const nlohmann::ordered_json& JsonShape::require(const char* key) const
{
    const auto* found = find(key);
    if (found == nullptr) {
        fail(QStringLiteral("lacks \"%1\"").arg(keyPath(key)));
    }
    return *found;
}

namespace {

bool fitsInt64(const nlohmann::ordered_json& v)
{
    if (v.is_number_unsigned()) {
        return v.get<std::uint64_t>() <=
               static_cast<std::uint64_t>(std::numeric_limits<qint64>::max());
    }
    return v.is_number_integer();
}

} // namespace

const std::string& JsonShape::requireStdString(const char* key) const
{
    const auto& v = require(key);
    if (!v.is_string()) {
        wrongType(key, "a text");
    }
    return v.get_ref<const std::string&>();
}

QString JsonShape::requireString(const char* key) const
{
    return QString::fromStdString(requireStdString(key));
}

std::optional<QString> JsonShape::optionalString(const char* key) const
{
    const auto* v = find(key);
    if (v == nullptr || v->is_null()) {
        return std::nullopt;
    }
    if (!v->is_string()) {
        wrongType(key, "a text or null");
    }
    return QString::fromStdString(v->get_ref<const std::string&>());
}

qint64 JsonShape::requireInt(const char* key) const
{
    const auto& v = require(key);
    if (!fitsInt64(v)) {
        wrongType(key, "an integer");
    }
    return v.get<qint64>();
}

std::optional<qint64> JsonShape::optionalInt(const char* key) const
{
    const auto* v = find(key);
    if (v == nullptr || v->is_null()) {
        return std::nullopt;
    }
    if (!fitsInt64(*v)) {
        wrongType(key, "an integer or null");
    }
    return v->get<qint64>();
}

bool JsonShape::requireBool(const char* key) const
{
    const auto& v = require(key);
    if (!v.is_boolean()) {
        wrongType(key, "a boolean");
    }
    return v.get<bool>();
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
    (void)requireBase64Bytes(key);
    return requireString(key);
}

QByteArray JsonShape::requireBase64Bytes(const char* key) const
{
    const auto& text = requireStdString(key);
    auto bytes = tryDecodeBase64(QByteArrayView(text.data(), qsizetype(text.size())));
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
        qCWarning(lcSyncResponse).noquote()
            << QStringLiteral("%1: skipped the entry %2, whose \"%3\" is not a valid id")
                   .arg(m_operation, m_path, QString::fromUtf8(key));
        return std::nullopt;
    }
    return id;
}

JsonShape JsonShape::requireObject(const char* key) const
{
    const auto& v = require(key);
    if (!v.is_object()) {
        wrongType(key, "an object");
    }
    return JsonShape(m_root, &v, m_operation, keyPath(key));
}

std::vector<JsonShape> JsonShape::requireObjectList(const char* key) const
{
    const auto& v = require(key);
    if (!v.is_array()) {
        wrongType(key, "a list");
    }
    std::vector<JsonShape> items;
    items.reserve(v.size());
    for (std::size_t i = 0; i < v.size(); ++i) {
        const auto& item = v[i];
        const auto path = QStringLiteral("%1[%2]").arg(keyPath(key)).arg(i);
        if (!item.is_object()) {
            fail(QStringLiteral("has \"%1\" of the wrong type (expected an object)").arg(path));
        }
        items.push_back(JsonShape(m_root, &item, m_operation, path));
    }
    return items;
}

std::vector<JsonShape> JsonShape::optionalObjectList(const char* key) const
{
    const auto* v = find(key);
    if (v == nullptr || v->is_null()) {
        return {};
    }
    return requireObjectList(key);
}

} // namespace varnel
