/*
 * Stores attributes in an ordered JSON object and lets one entry stay a shared Delta until its
 * JSON is needed. setDelta puts null in the map as a placeholder and keeps the text beside it;
 * find, items and toJson fill the placeholder through writeDelta, while composeOnto, removeNulls
 * and invertAttributes walk m_map directly and ask holdsDelta before they take a null at its word.
 * Changing or removing that entry drops the kept text. The free functions compose and invert whole
 * maps, with null meaning that a key is to be removed.
 */
#include "scrivlet/core/attributes.h"

#include "scrivlet/core/delta.h"
#include "scrivlet/core/type_error.h"

#include <algorithm>

namespace scrivlet {

namespace {
const Json& nullJson()
{
    // Static so that value can return a reference for a key that is absent.
    static const Json n;
    return n;
}
} // namespace

Attributes::Attributes() : m_map(Json::object()) {}

Attributes::Attributes(std::initializer_list<std::pair<const std::string, Json>> entries)
    : m_map(Json::object())
{
    m_map.get_ref<Json::object_t&>().reserve(entries.size());
    for (const auto& [k, v] : entries)
        set(k, v);
}

Attributes Attributes::fromJson(const Json& object)
{
    if (!object.is_object())
        throw TypeError(QStringLiteral("attributes must be an object"));
    return Attributes(object);
}

Attributes Attributes::fromJson(Json&& object)
{
    if (!object.is_object())
        throw TypeError(QStringLiteral("attributes must be an object"));
    return Attributes(std::move(object));
}

// Runs in const readers, hence the mutable members. The Delta stays held after its JSON is
// written, so sharedDelta still finds it and later reads skip the conversion.
void Attributes::writeDeltaNow() const
{
    m_map[m_deltaKey] = m_delta->toJson();
    m_deltaWritten = true;
}

void Attributes::dropDelta()
{
    m_delta.reset();
    m_deltaKey.clear();
    m_deltaWritten = false;
}

void Attributes::setDelta(const std::string& key, std::shared_ptr<const Delta> delta)
{
    if (!delta) {
        set(key, nullptr);
        return;
    }
    // An unwritten text lives only in m_delta, so one held under another key must reach the map
    // before m_delta is replaced, or its entry would stay null.
    if (m_delta && m_deltaKey != key)
        writeDelta(); // one unwritten text per map
    m_map[key] = nullptr;
    m_delta = std::move(delta);
    m_deltaKey = key;
    m_deltaWritten = false;
}

std::vector<std::string> Attributes::keys() const
{
    std::vector<std::string> out;
    out.reserve(m_map.size());
    for (const auto& [key, value] : m_map.items())
        out.push_back(key);
    return out;
}

std::shared_ptr<const Delta> Attributes::sharedDelta(const std::string& key) const
{
    return holdsDelta(key) ? m_delta : nullptr;
}

// Hands the Delta over by pointer, so target shares it and no JSON is built for it. The holdsDelta
// test has to come before the null test: an unwritten entry looks null and would otherwise delete
// the key.
void Attributes::composeOnto(Attributes& target, bool keepNulls) const
{
    for (const auto& [key, value] : m_map.items()) {
        if (holdsDelta(key))
            target.setDelta(key, m_delta);
        else if (value.is_null() && !keepNulls)
            target.remove(key);
        else
            target.set(key, value);
    }
    if (!keepNulls)
        target.removeNulls();
}

void Attributes::removeNulls()
{
    for (auto it = m_map.begin(); it != m_map.end();) {
        if (it->is_null() && !holdsDelta(it.key()))
            it = m_map.erase(it);
        else
            ++it;
    }
}

Json Attributes::toJsonWithoutNulls() const
{
    writeDelta();
    Json out = Json::object();
    for (const auto& [k, v] : m_map.items()) {
        if (!v.is_null())
            out[k] = v;
    }
    return out;
}

bool Attributes::contains(const std::string& key) const
{
    return m_map.contains(key);
}

const Json& Attributes::value(const std::string& key) const
{
    const Json* v = find(key);
    return v ? *v : nullJson();
}

// The pointer leads into m_map and is good only until the map is next changed.
const Json* Attributes::find(const std::string& key) const
{
    if (holdsDelta(key))
        writeDelta();
    auto it = m_map.find(key);
    return it == m_map.end() ? nullptr : &*it;
}

QString Attributes::string(const std::string& key, const QString& fallback) const
{
    const Json* v = find(key);
    if (!v || !v->is_string())
        return fallback;
    return QString::fromStdString(v->get_ref<const std::string&>());
}

void Attributes::set(const std::string& key, Json value)
{
    // The held text must go first, or a pending writeDelta would overwrite the new value with the
    // old JSON.
    if (holdsDelta(key))
        dropDelta();
    m_map[key] = std::move(value);
}

bool Attributes::remove(const std::string& key)
{
    if (holdsDelta(key))
        dropDelta();
    return m_map.erase(key) > 0;
}

void Attributes::clear()
{
    dropDelta();
    m_map = Json::object();
}

bool Attributes::operator==(const Attributes& other) const
{
    if (m_map.size() != other.m_map.size())
        return false;
    // Only when both sides hold a text under the same key can the JSON stay unwritten; other
    // pairings fall through to the loop below, which compares JSON.
    if (m_delta && other.m_delta && m_deltaKey == other.m_deltaKey) {
        // Two texts compare as texts: the same ops give the same JSON.
        if (m_delta != other.m_delta && !(*m_delta == *other.m_delta))
            return false;
        for (const auto& [k, v] : m_map.items()) {
            if (k == m_deltaKey)
                continue;
            auto o = other.m_map.find(k);
            if (o == other.m_map.end() || *o != v)
                return false;
        }
        return true;
    }
    writeDelta();
    for (const auto& [k, v] : m_map.items()) {
        const Json* o = other.find(k);
        if (!o || *o != v)
            return false;
    }
    return true;
}

QString Attributes::toString() const
{
    writeDelta();
    return QString::fromStdString(m_map.dump());
}

bool attributesEqual(const std::optional<Attributes>& a, const std::optional<Attributes>& b)
{
    const bool aEmpty = !a || a->isEmpty();
    const bool bEmpty = !b || b->isEmpty();
    if (aEmpty || bEmpty)
        return aEmpty && bEmpty;
    return *a == *b;
}

std::optional<Attributes> composeAttributes(const std::optional<Attributes>& base,
                                            const std::optional<Attributes>& other, bool keepNull)
{
    // Text runs mostly carry no attributes, and a retain mostly changes none: those compose
    // without building a map.
    const bool baseEmpty = !base || base->isEmpty();
    if (!other || other->isEmpty()) {
        if (baseEmpty)
            return std::nullopt;
        // Without changes base itself is the result, unless keepNull is off and it holds a null,
        // which the code further down then strips.
        const Json& map = base->toJson();
        if (keepNull || std::none_of(map.begin(), map.end(),
                                     [](const Json& value) { return value.is_null(); }))
            return base;
    }
    Attributes result = base ? *base : Attributes();
    if (other) {
        for (const auto& [k, v] : other->items())
            result.set(k, v);
    }
    if (!keepNull) {
        Attributes cleaned;
        for (const auto& [k, v] : result.items()) {
            if (!v.is_null())
                cleaned.set(k, v);
        }
        result = std::move(cleaned);
    }
    if (result.isEmpty())
        return std::nullopt;
    return result;
}

Attributes invertAttributes(const std::optional<Attributes>& oldMap,
                            const std::optional<Attributes>& newMap)
{
    static const Attributes empty;
    return invertAttributes(oldMap ? *oldMap : empty, newMap ? *newMap : empty);
}

// Records the old value of each key that differs, and null for a key only newA has: going from {a:
// 1, b: 2} to {b: 2, c: 3} gives {a: 1, c: null}. Composing that over newA brings a back and
// removes c.
Attributes invertAttributes(const Attributes& oldA, const Attributes& newA)
{
    Attributes result;
    for (const auto& [k, v] : oldA.m_map.items()) {
        if (oldA.holdsDelta(k)) {
            // An unwritten text goes back as the same text; it is not compared, a text that did
            // not change coming back changes nothing either.
            if (!newA.holdsDelta(k) || newA.m_delta != oldA.m_delta)
                result.setDelta(k, oldA.m_delta);
        } else if (newA.holdsDelta(k)) {
            result.set(k, v);
        } else if (v != newA.value(k)) {
            result.set(k, v);
        }
    }
    // An unwritten text shows as null in this walk, so holdsDelta is asked as well.
    for (const auto& [k, v] : newA.m_map.items()) {
        if (!oldA.contains(k) && (newA.holdsDelta(k) || !v.is_null()))
            result.set(k, nullptr);
    }
    return result;
}

} // namespace scrivlet
