/*
 * Turns members of a parsed settings object into plain C++ values, keeping an absent member apart
 * from one of the wrong type. The typed readers share one lookup and one throwing helper; the
 * lenient text reader does its own lookup and treats a wrong type as absent.
 */
#pragma once

#include "core/utils/exceptions.h"

#include <nlohmann/json.hpp>

#include <limits>
#include <optional>
#include <string>

// Typed reads of settings members: a missing or null member is absent, a member of another
// type is a TypeError.
namespace varnel::settings_json {

// The pointer leads into `json` itself, so it holds only while that object lives unchanged. On a
// value that is not an object `find` gives `end()`, hence null.
inline const nlohmann::ordered_json* member(const nlohmann::ordered_json& json, const char* key)
{
    const auto it = json.find(key);
    if (it == json.end() || it->is_null()) {
        return nullptr;
    }
    return &*it;
}

[[noreturn]] inline void typeError(const char* key, const char* expected)
{
    throw TypeError(
        QStringLiteral("\"%1\" is not a %2").arg(QLatin1String(key), QLatin1String(expected)));
}

inline std::optional<int> optInt(const nlohmann::ordered_json& json, const char* key)
{
    const auto* value = member(json, key);
    if (value == nullptr) {
        return std::nullopt;
    }
    // Unsigned numbers go first because `is_number_integer` is true for them too, and one above
    // the int64 range would wrap in the signed read below. 3000000000 exceeds 2147483647 and
    // raises the TypeError.
    if (value->is_number_unsigned()) {
        const auto v = value->get<std::uint64_t>();
        if (v > std::uint64_t(std::numeric_limits<int>::max())) {
            typeError(key, "int");
        }
        return int(v);
    }
    if (!value->is_number_integer()) {
        typeError(key, "int");
    }
    const auto v = value->get<std::int64_t>();
    if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max()) {
        typeError(key, "int");
    }
    return int(v);
}

inline std::optional<double> optDouble(const nlohmann::ordered_json& json, const char* key)
{
    const auto* value = member(json, key);
    if (value == nullptr) {
        return std::nullopt;
    }
    // Integers pass too: 14 is read as 14.0.
    if (!value->is_number()) {
        typeError(key, "num");
    }
    return value->get<double>();
}

inline std::optional<bool> optBool(const nlohmann::ordered_json& json, const char* key)
{
    const auto* value = member(json, key);
    if (value == nullptr) {
        return std::nullopt;
    }
    if (!value->is_boolean()) {
        typeError(key, "bool");
    }
    return value->get<bool>();
}

inline std::optional<std::string> optString(const nlohmann::ordered_json& json, const char* key)
{
    const auto* value = member(json, key);
    if (value == nullptr) {
        return std::nullopt;
    }
    if (!value->is_string()) {
        typeError(key, "String");
    }
    return value->get<std::string>();
}

/// The member as text when it is one; anything else matches no enumeration name.
inline std::optional<std::string> textOrNothing(const nlohmann::ordered_json& json, const char* key)
{
    const auto it = json.find(key);
    if (it == json.end() || !it->is_string()) {
        return std::nullopt;
    }
    return it->get<std::string>();
}

} // namespace varnel::settings_json
