#pragma once

#include "core/json.h"

#include <QString>
#include <initializer_list>
#include <optional>
#include <string>

namespace scrivlet {

// An insertion-ordered map from text keys to JSON values (text, number, boolean, list, map or
// null). Block attributes and text-run attributes both use it; the order is the stored order.
class Attributes
{
public:
    Attributes();
    Attributes(std::initializer_list<std::pair<const std::string, Json>> entries);
    // `object` must be a JSON object; anything else throws TypeError.
    static Attributes fromJson(const Json& object);
    static Attributes fromJson(Json&& object);

    [[nodiscard]] const Json& toJson() const { return m_map; }
    // The stored form: the same map with every null value left out.
    [[nodiscard]] Json toJsonWithoutNulls() const;

    [[nodiscard]] bool isEmpty() const { return m_map.empty(); }
    [[nodiscard]] int size() const { return int(m_map.size()); }
    [[nodiscard]] bool contains(const std::string& key) const;
    // The value under `key`, or null when absent.
    [[nodiscard]] const Json& value(const std::string& key) const;
    [[nodiscard]] const Json* find(const std::string& key) const;
    // Text value, or `fallback` when absent or not text.
    [[nodiscard]] QString string(const std::string& key, const QString& fallback = {}) const;
    // An existing key keeps its position; a new key is appended.
    void set(const std::string& key, Json value);
    bool remove(const std::string& key);
    void clear() { m_map = Json::object(); }
    void removeNulls();

    // Iterate with `for (const auto& [key, value] : attrs.items())`.
    [[nodiscard]] auto items() const { return m_map.items(); }

    // Same keys with equal values; key order does not matter.
    bool operator==(const Attributes& other) const;
    [[nodiscard]] QString toString() const;

private:
    // Takes a map known to be a JSON object.
    explicit Attributes(Json map) : m_map(std::move(map)) {}

    Json m_map;
};

// None and empty maps compare as equal.
[[nodiscard]] bool attributesEqual(const std::optional<Attributes>& a,
                                   const std::optional<Attributes>& b);

// Base with every entry of `other` written over it; nulls removed unless keepNull. An empty
// result is none.
[[nodiscard]] std::optional<Attributes> composeAttributes(const std::optional<Attributes>& base,
                                                          const std::optional<Attributes>& other,
                                                          bool keepNull = false);

// The attributes that undo a change from `oldMap` to `newMap` (a missing key counts as null).
[[nodiscard]] Attributes invertAttributes(const Attributes& oldMap, const Attributes& newMap);
[[nodiscard]] Attributes invertAttributes(const std::optional<Attributes>& oldMap,
                                          const std::optional<Attributes>& newMap);

} // namespace scrivlet
