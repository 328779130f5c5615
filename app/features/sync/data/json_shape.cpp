#include "features/sync/data/json_shape.h"

#include "core/utils/exceptions.h"
#include "core/utils/text_codec.h"

#include <limits>

namespace varnel {

JsonShape::JsonShape(std::shared_ptr<const nlohmann::ordered_json> root,
                     const nlohmann::ordered_json* value, QString operation, QString path)
    : m_root(std::move(root)), m_value(value), m_operation(std::move(operation)),
      m_path(std::move(path))
{}

JsonShape JsonShape::parseObject(const QString& text, const QString& operation)
{
    auto parsed = nlohmann::ordered_json::parse(text.toStdString(), nullptr, false);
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

QString JsonShape::requireString(const char* key) const
{
    const auto& v = require(key);
    if (!v.is_string()) {
        wrongType(key, "a text");
    }
    return QString::fromStdString(v.get_ref<const std::string&>());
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

QString JsonShape::requireBase64(const char* key) const
{
    auto text = requireString(key);
    try {
        (void)decodeBase64Strict(text);
    } catch (const FormatException&) {
        fail(QStringLiteral("has invalid Base64 in \"%1\"").arg(keyPath(key)));
    }
    return text;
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
