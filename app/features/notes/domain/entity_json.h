/*
 * Converts between nlohmann JSON and the Qt values that entities hold, and supplies text and hash
 * helpers for optional fields. The readers look a member up with find and hand a mismatch to
 * typeError, which throws. The writers turn an absent optional into JSON null, and the optional
 * readers take a null or missing member as absent, so absence survives a round trip.
 */
#pragma once

#include "core/utils/exceptions.h"
#include "features/notes/domain/entity_date_time.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

// Member reads shared by the entities' fromJson.
namespace varnel::entity_json {

/// The JSON's compact text as UTF-8, as blobs and archive entries store it.
inline QByteArray compactUtf8(const nlohmann::ordered_json& json)
{
    const std::string text = json.dump();
    return QByteArray(text.data(), qsizetype(text.size()));
}

inline QString typeName(const nlohmann::ordered_json& value)
{
    switch (value.type()) {
    case nlohmann::ordered_json::value_t::null:
        return QStringLiteral("Null");
    case nlohmann::ordered_json::value_t::boolean:
        return QStringLiteral("bool");
    case nlohmann::ordered_json::value_t::string:
        return QStringLiteral("String");
    case nlohmann::ordered_json::value_t::number_float:
        return QStringLiteral("double");
    // The parser gives 5 the unsigned kind and -5 the signed one; both count as int.
    case nlohmann::ordered_json::value_t::number_integer:
    case nlohmann::ordered_json::value_t::number_unsigned:
        return QStringLiteral("int");
    case nlohmann::ordered_json::value_t::array:
        return QStringLiteral("List");
    default:
        return QStringLiteral("Map");
    }
}

// A null `value` stands for a missing member and is reported as Null, like an explicit null. For
// {"id": 5}, requiredText ends here with "type 'int' is not a subtype of type 'String' of 'id'".
[[noreturn]] inline void typeError(const char* key, const nlohmann::ordered_json* value,
                                   const char* expected)
{
    const QString actual = value ? typeName(*value) : QStringLiteral("Null");
    throw TypeError(QStringLiteral("type '%1' is not a subtype of type '%2' of '%3'")
                        .arg(actual, QLatin1String(expected), QLatin1String(key)));
}

// The pointer aims into `json`, so it holds only while that object lives and is not added to. A
// missing key, or a `json` that is no object, gives nullptr.
inline const nlohmann::ordered_json* find(const nlohmann::ordered_json& json, const char* key)
{
    const auto it = json.find(key);
    return it == json.end() ? nullptr : &*it;
}

// Callers check is_string first: for another kind get_ref throws the JSON library's own exception,
// not TypeError.
inline QString toQString(const nlohmann::ordered_json& value)
{
    return QString::fromStdString(value.get_ref<const std::string&>());
}

inline QString requiredText(const nlohmann::ordered_json& json, const char* key)
{
    const auto* value = find(json, key);
    if (value == nullptr || !value->is_string()) {
        typeError(key, value, "String");
    }
    return toQString(*value);
}

inline std::optional<QString> optionalText(const nlohmann::ordered_json& json, const char* key)
{
    const auto* value = find(json, key);
    if (value == nullptr || value->is_null()) {
        return std::nullopt;
    }
    if (!value->is_string()) {
        typeError(key, value, "String?");
    }
    return toQString(*value);
}

// Text that is present, even empty, goes to the parser; a missing or null member gives none.
inline std::optional<QDateTime> optionalDateTime(const nlohmann::ordered_json& json,
                                                 const char* key)
{
    const auto text = optionalText(json, key);
    if (!text.has_value()) {
        return std::nullopt;
    }
    return parseIsoDateTime(*text);
}

inline nlohmann::ordered_json textOrNull(const std::optional<QString>& text)
{
    return text ? nlohmann::ordered_json(text->toStdString()) : nlohmann::ordered_json(nullptr);
}

inline nlohmann::ordered_json dateOrNull(const std::optional<QDateTime>& dt)
{
    return dt ? nlohmann::ordered_json(formatIsoDateTime(*dt).toStdString())
              : nlohmann::ordered_json(nullptr);
}

inline QString showText(const std::optional<QString>& text)
{
    return text ? *text : QStringLiteral("null");
}

inline QString showDate(const std::optional<QDateTime>& dt)
{
    return dt ? formatIsoDateTime(*dt) : QStringLiteral("null");
}

inline size_t hashDate(const std::optional<QDateTime>& dt, size_t seed)
{
    // None and an invalid date hash alike, which costs no more than a collision.
    if (!dt || !dt->isValid()) {
        return qHashMulti(seed, 0);
    }
    return qHashMulti(seed, dt->toMSecsSinceEpoch(), dt->timeSpec() == Qt::UTC);
}

} // namespace varnel::entity_json
