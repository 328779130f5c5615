#pragma once

#include "scrivlet/core/json.h"

#include <QString>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace scrivlet {

class Delta;

// An insertion-ordered map from text keys to JSON values (text, number, boolean, list, map or
// null). Block attributes and text-run attributes both use it; the order is the stored order.
//
// One entry may hold a text (a Delta) instead of its JSON: set with setDelta, it is written out
// as JSON the first time the entry is read as JSON (find, value, items, toJson), so an edit of a
// long block copies no JSON until something asks for it. Such a read writes into the map like
// Node's parsed text cache does: one map is not read from two threads at once.
class Attributes
{
public:
    Attributes();
    Attributes(std::initializer_list<std::pair<const std::string, Json>> entries);
    // `object` must be a JSON object; anything else throws TypeError.
    static Attributes fromJson(const Json& object);
    static Attributes fromJson(Json&& object);

    [[nodiscard]] const Json& toJson() const
    {
        writeDelta();
        return m_map;
    }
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
    void clear();
    void removeNulls();

    // Iterate with `for (const auto& [key, value] : attrs.items())`.
    [[nodiscard]] auto items() const
    {
        writeDelta();
        return m_map.items();
    }

    // The keys in order, without writing out a text set with setDelta.
    [[nodiscard]] std::vector<std::string> keys() const;

    // Sets `key` to `delta`'s JSON, written out only when read (see the class comment).
    void setDelta(const std::string& key, std::shared_ptr<const Delta> delta);
    // The text set with setDelta under `key` (still its value), or null.
    [[nodiscard]] std::shared_ptr<const Delta> sharedDelta(const std::string& key) const;
    // Writes these entries over `target` as Node updates do: a null deletes the key (or, with
    // keepNulls, is written as null), an existing key keeps its position, a text set with
    // setDelta stays unwritten.
    void composeOnto(Attributes& target, bool keepNulls = false) const;

    // Same keys with equal values; key order does not matter.
    bool operator==(const Attributes& other) const;
    [[nodiscard]] QString toString() const;

private:
    friend Attributes invertAttributes(const Attributes& oldMap, const Attributes& newMap);

    // Takes a map known to be a JSON object.
    explicit Attributes(Json map) : m_map(std::move(map)) {}
    // Puts the JSON of the text set with setDelta into its entry, once.
    void writeDelta() const
    {
        if (m_delta && !m_deltaWritten)
            writeDeltaNow();
    }
    void writeDeltaNow() const;
    [[nodiscard]] bool holdsDelta(const std::string& key) const
    {
        return m_delta && key == m_deltaKey;
    }
    void dropDelta();

    // The entry of a text set with setDelta holds null until written.
    mutable Json m_map;
    std::shared_ptr<const Delta> m_delta;
    std::string m_deltaKey;
    mutable bool m_deltaWritten = false;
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
