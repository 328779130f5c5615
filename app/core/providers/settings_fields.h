#pragma once

#include "core/providers/settings_json.h"

#include <QString>

#include <nlohmann/json.hpp>

#include <array>
#include <cstddef>
#include <tuple>
#include <type_traits>

// What a settings section derives from one list of its fields: reading it from its JSON object
// and writing it back. A field names its member in the file and in the struct; the struct's own
// initialiser is the default, kept when the member is missing or null. Members are read and
// written in list order, so the first member of a wrong type is the one a TypeError names.
namespace varnel::settingsfields {

/// A number or boolean member, read with the typed read of its type.
template <typename S, typename T> struct Field {
    const char* key;
    T S::*member;
};

/// One value of an enumeration and its name in the file.
template <typename E> struct EnumName {
    E value;
    const char* name;
};

template <typename E, std::size_t N> using EnumNames = std::array<EnumName<E>, N>;

/// How an enumeration member that is not text reads.
enum class NonText { typeError, keepsDefault };

/// An enumeration member stored by name; a name that matches none keeps the default.
template <typename S, typename E, std::size_t N> struct EnumField {
    const char* key;
    E S::*member;
    const EnumNames<E, N>* names;
    NonText nonText;
};

template <typename S, typename T> constexpr Field<S, T> field(const char* key, T S::*member)
{
    return {key, member};
}

template <typename S, typename E, std::size_t N>
constexpr EnumField<S, E, N> enumField(const char* key, E S::*member, const EnumNames<E, N>& names,
                                       NonText nonText)
{
    return {key, member, &names, nonText};
}

/// The name of `value`; a value the list lacks writes as the list's first name.
template <typename E, std::size_t N> QString nameOf(const EnumNames<E, N>& names, E value)
{
    for (const auto& entry : names) {
        if (entry.value == value) {
            return QLatin1String(entry.name);
        }
    }
    return QLatin1String(names.front().name);
}

template <typename S, typename T>
void read(const nlohmann::ordered_json& json, S& settings, const Field<S, T>& f)
{
    std::optional<T> value;
    if constexpr (std::is_same_v<T, bool>)
        value = settings_json::optBool(json, f.key);
    else if constexpr (std::is_same_v<T, int>)
        value = settings_json::optInt(json, f.key);
    else {
        static_assert(std::is_same_v<T, double>, "no settings reader for this type");
        value = settings_json::optDouble(json, f.key);
    }
    if (value) {
        settings.*(f.member) = *value;
    }
}

template <typename S, typename E, std::size_t N>
void read(const nlohmann::ordered_json& json, S& settings, const EnumField<S, E, N>& f)
{
    const auto text = f.nonText == NonText::typeError ? settings_json::optString(json, f.key)
                                                      : settings_json::textOrNothing(json, f.key);
    if (!text) {
        return;
    }
    for (const auto& entry : *f.names) {
        if (*text == entry.name) {
            settings.*(f.member) = entry.value;
        }
    }
}

template <typename S, typename T>
void write(nlohmann::ordered_json& json, const S& settings, const Field<S, T>& f)
{
    json[f.key] = settings.*(f.member);
}

template <typename S, typename E, std::size_t N>
void write(nlohmann::ordered_json& json, const S& settings, const EnumField<S, E, N>& f)
{
    json[f.key] = nameOf(*f.names, settings.*(f.member)).toStdString();
}

/// The section as the fields read it, starting from the defaults.
template <typename S, typename Fields> S fromJson(const nlohmann::ordered_json& json, const Fields& fields)
{
    S settings;
    std::apply([&](const auto&... f) { (read(json, settings, f), ...); }, fields);
    return settings;
}

/// Every field, in list order.
template <typename S, typename Fields> nlohmann::ordered_json toJson(const S& settings, const Fields& fields)
{
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    std::apply([&](const auto&... f) { (write(json, settings, f), ...); }, fields);
    return json;
}

} // namespace varnel::settingsfields
